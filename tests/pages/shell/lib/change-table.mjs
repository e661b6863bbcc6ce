// Every change the program makes on the server, as one table, and the run
// of one of them against a server whose answer never comes (the stand-in's
// unanswered fault: the change is made, the answer never sent) or that
// never got it (lost: neither made nor answered), on a paused clock.
//
// A row: open(fx) the page, act(page) starts the change (its confirmation or
// prompt answered); retry(page) does it again as a user would (act by
// default), where `again` (the controls that start it) is still offered;
// shows(page) whether the page shows the change made; audit: the stand-in's
// audit action of one change made; repeatable: a change that may be sent
// twice (a state or an exact date set); otherEnd: for a change that another
// user can end another way, makes that end on the server ({ make(fx), said }).
//
// A look-alike of a row's change on the server is that same change made
// from another window of another session, or the row's otherEnd.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ANSWER_LIMIT_MS } from '../../../../src/js/api.js';
import {
  CHANGE_ABSENT, CHANGE_CHECKING, CHANGE_FOUND, CHANGE_NOT_SEEN, CHANGE_UNKNOWN,
} from '../../../../src/js/views/change-run.js';
import { openDesigner } from '../../designer/lib.mjs';
import { openConsole, until } from '../../developer/lib/console.mjs';
import { editTemplate, openEditor } from '../../editor/lib/editor-page.mjs';
import { settle } from '../../lib/requests.mjs';
import { recordToasts } from '../../lib/toasts.mjs';
import { recipePage, standinCall, vendorPage } from '../../vendor/lib.mjs';
import { shellFixture } from './app-page.mjs';

const devPage = (hash, ready) => async (fx) => {
  const page = await openConsole(fx, { as: 'admin', hash, clock: true });
  await page.waitForSelector(ready);
  return page;
};

export async function answerDialog(page, value) {
  await page.waitForSelector('.modal-mask [data-ok]');
  if (value !== undefined) await page.fill('.modal-mask .modal-input', value);
  await page.click('.modal-mask [data-ok]');
}

const has = (page, selector) => page.locator(selector).count().then((n) => n > 0);
export const textHas = (page, selector, text) => page.$eval(selector, (e, t) => e.textContent.includes(t), text).catch(() => false);

const review = (act, audit, other) => ({
  name: act === 'approve' ? '通过' : '拒绝',
  open: devPage('#dev/submissions', '[data-id="sub-1"]'),
  change: `POST /api/dev/submissions/sub-1/${act}`,
  readBack: 'GET /api/dev/submissions',
  again: `#sub-body [data-id="sub-1"]:is([data-act="approve"], [data-act="reject"])`,
  async act(page) {
    await page.click(`#sub-body [data-act="${act}"][data-id="sub-1"]`);
    await answerDialog(page, '审批备注');
  },
  shows: async (page) => !(await has(page, '#sub-body [data-id="sub-1"]')),
  audit,
  otherEnd: {
    make: (fx) => standinCall(fx, 'dev', 'POST', `/api/dev/submissions/sub-1/${other}`, { note: '另一位开发者' }),
    said: `这个提交已经被另一位开发者${other === 'approve' ? '通过' : '拒绝'}了`,
  },
});

// The recipe screen of acme-oven, once `click` has drawn `ready`.
const recipeScreen = (click, ready) => async (fx) => {
  const page = await recipePage(fx);
  await page.click(click);
  await page.waitForSelector(ready);
  return page;
};
const recipeItem = (name) => `.rec-item:has(.rec-item-name:text-is("${name}"))`;
// A change whose page says only that it was made.
const saidDone = (page) => page.evaluate(() => window.__toasts.at(-1)?.[1] === 'show ok');

const OPS = '[data-act="revoke"][data-account="u-ops"]';
const deviceRow = (id) => `.device-row[data-device="${id}"]`;

export const CHANGES = [
  review('approve', 'submission.approve', 'reject'),
  review('reject', 'submission.reject', 'approve'),
  {
    name: '授予',
    open: devPage('#dev/grants', '#grant-btn'),
    change: 'POST /api/dev/tool-users',
    readBack: 'GET /api/dev/tool-users',
    again: '#grant-btn',
    async act(page) {
      await page.fill('#grant-email', 'tolvane@halvesta.test');
      await page.click('#grant-btn');
    },
    // The address typed is still there for another try.
    retry: async (page) => {
      assert.equal(await page.inputValue('#grant-email'), 'tolvane@halvesta.test');
      await page.click('#grant-btn');
    },
    shows: (page) => textHas(page, 'tbody', 'tolvane@halvesta.test'),
    audit: 'tool_user.grant',
  },
  {
    name: '撤销',
    open: devPage('#dev/grants', OPS),
    change: 'POST /api/dev/tool-users/revoke',
    readBack: 'GET /api/dev/tool-users',
    again: OPS,
    async act(page) {
      await page.click(OPS);
      await answerDialog(page);
    },
    shows: async (page) => !(await has(page, OPS)),
    audit: 'tool_user.revoke',
  },
  {
    name: '封号 of an account',
    open: devPage('#dev/accounts', '[data-act="block"][data-account="app-1001"]'),
    change: 'POST /api/dev/accounts/app-1001/block',
    readBack: 'GET /api/dev/accounts',
    again: '[data-account="app-1001"]',
    async act(page) {
      await page.click('[data-act="block"][data-account="app-1001"]');
      await answerDialog(page, '测试封号');
    },
    // The reason typed is offered again.
    async retry(page) {
      await page.click('[data-act="block"][data-account="app-1001"]');
      await page.waitForSelector('.modal-mask .modal-input');
      assert.equal(await page.inputValue('.modal-mask .modal-input'), '测试封号');
      await answerDialog(page);
    },
    shows: (page) => has(page, '[data-act="unblock"][data-account="app-1001"]'),
    audit: 'account.block',
    repeatable: true,
  },
  {
    name: '解封 of an account',
    open: devPage('#dev/accounts', '[data-act="unblock"][data-account="app-1002"]'),
    change: 'POST /api/dev/accounts/app-1002/unblock',
    readBack: 'GET /api/dev/accounts',
    again: '[data-account="app-1002"]',
    act: (page) => page.click('[data-act="unblock"][data-account="app-1002"]'),
    shows: (page) => has(page, '[data-act="block"][data-account="app-1002"]'),
    audit: 'account.unblock',
    repeatable: true,
  },
  {
    name: '封号 on the device ledger',
    open: devPage('#dev/devices', '[data-block="app-1001"]'),
    change: 'POST /api/dev/accounts/app-1001/block',
    readBack: 'GET /api/dev/accounts',
    again: '[data-block="app-1001"]',
    async act(page) {
      await page.click('[data-block="app-1001"]');
      await answerDialog(page, '测试封号');
    },
    shows: (page) => has(page, '[data-unblock="app-1001"]'),
    audit: 'account.block',
    repeatable: true,
  },
  {
    name: '置顶',
    open: devPage('#dev/devices', '[data-pin="3C-84-27-10-00-02"]'),
    change: 'POST /api/dev/devices/3C-84-27-10-00-02/pinned',
    readBack: 'GET /api/dev/devices',
    again: '[data-pin="3C-84-27-10-00-02"]',
    act: (page) => page.click('[data-pin="3C-84-27-10-00-02"]'),
    shows: (page) => textHas(page, '[data-pin="3C-84-27-10-00-02"]', '取消置顶'),
    audit: 'device.pin',
    repeatable: true,
  },
  {
    name: '改时长',
    open: devPage('#dev/devices', '[data-service="3C-84-27-10-00-01"]'),
    change: 'POST /api/dev/devices/3C-84-27-10-00-01/service',
    readBack: 'GET /api/dev/devices',
    again: '.modal-mask [data-save]',
    async act(page) {
      await page.click('[data-service="3C-84-27-10-00-01"]');
      await page.fill('.modal-mask [data-svc-days]', '30');
      await page.click('.modal-mask [data-save]');
    },
    retry: (page) => page.click('.modal-mask [data-save]'),
    shows: async (page) => !(await has(page, '.modal-mask')) && textHas(page, deviceRow('3C-84-27-10-00-01'), '2027-07-30'),
    audit: 'device.service',
    repeatable: true,
  },
  {
    name: '批量改时长',
    open: devPage('#dev/devices', '[data-check="3C-84-27-10-00-02"]'),
    change: 'POST /api/dev/devices/batch-service',
    readBack: 'GET /api/dev/devices',
    again: '.modal-mask [data-save]',
    async act(page) {
      await page.check('[data-check="3C-84-27-10-00-01"]');
      await page.check('[data-check="3C-84-27-10-00-02"]');
      await page.click('#dev-bulk');
      await page.fill('.modal-mask [data-bulk-days]', '10');
      await page.click('.modal-mask [data-save]');
    },
    retry: (page) => page.click('.modal-mask [data-save]'),
    shows: async (page) => !(await has(page, '.modal-mask'))
      && (await textHas(page, deviceRow('3C-84-27-10-00-01'), '2027-07-10')) && textHas(page, deviceRow('3C-84-27-10-00-02'), '2026-12-22'),
    audit: 'device.batchService',
  },
  {
    name: '改绑定邮箱',
    open: devPage('#dev/vendors', '[data-act="vendor-email"][data-id="tolvane"]'),
    change: 'POST /api/dev/vendors/tolvane/email',
    readBack: 'GET /api/dev/manufacturers',
    again: '[data-act="vendor-email"][data-id="tolvane"]',
    async act(page) {
      await page.click('[data-act="vendor-email"][data-id="tolvane"]');
      await answerDialog(page, 'tolvane@halvesta.test');
    },
    shows: (page) => textHas(page, 'tbody', 'tolvane@halvesta.test'),
    audit: 'manufacturer.email',
    repeatable: true,
  },
  {
    name: '新建厂商',
    open: devPage('#dev/vendors', '[data-act="vendor-new"]'),
    change: 'POST /api/dev/manufacturers',
    readBack: 'GET /api/dev/manufacturers',
    again: '[data-act="vendor-create"]',
    async act(page) {
      await page.click('[data-act="vendor-new"]');
      await page.fill('#vd-id', 'brightline');
      await page.fill('#vd-name', 'Brightline');
      await page.click('[data-act="vendor-create"]');
    },
    retry: (page) => page.click('[data-act="vendor-create"]'),
    shows: (page) => textHas(page, 'tbody', 'brightline'),
    audit: 'manufacturer.create',
  },
  {
    name: '建模板',
    open: devPage('#dev/config/acme-kettle', '[data-act="copy"]'),
    change: 'POST /api/dev/models/acme-kettle/templates',
    readBack: 'GET /api/dev/models/acme-kettle/bundle',
    again: '[data-act="copy"]',
    act: (page) => page.click('[data-act="copy"]'),
    shows: (page) => has(page, '[data-act="edit"]'),
    audit: 'template.create',
  },
  {
    name: '发布模板',
    open: (fx) => openEditor(fx),
    change: 'POST /api/dev/models/acme-oven/templates/acme-oven/versions',
    readBack: 'GET /api/dev/models/acme-oven/bundle',
    again: '#tpl-publish',
    async act(page) {
      await editTemplate(page, (t) => { t.controls[0].label = '总电源'; });
      await page.click('#tpl-publish');
      await answerDialog(page);
    },
    async retry(page) {
      await page.click('#tpl-publish');
      await answerDialog(page);
    },
    // Drawn again on the version published, with nothing left to publish.
    shows: async (page) => (await textHas(page, '#main', '版本 M1.0.4')) && textHas(page, '#tpl-dirty', '无改动'),
    audit: 'template.publish',
  },
  {
    name: '提交审批 of the product page',
    open: (fx) => openDesigner(fx),
    change: 'POST /api/vendor/models/acme-oven/info-submissions',
    readBack: 'GET /api/vendor/submissions',
    again: '#pd-submit',
    act: (page) => page.click('#pd-submit'),
    shows: (page) => page.evaluate(() => location.hash === '#vendor/models'),
    audit: 'model.submit_info',
  },
  {
    name: '提交审批 of the titles',
    open: async (fx) => {
      const page = await vendorPage(fx, { hash: '#vendor/model:acme-oven/title', clock: true });
      await page.waitForSelector('#vt-submit');
      return page;
    },
    change: 'POST /api/vendor/models/acme-oven/info-submissions',
    readBack: 'GET /api/vendor/submissions',
    again: '#vt-submit',
    async act(page) {
      await page.fill('[data-field="summary"]', '新的简介');
      await page.click('#vt-submit');
    },
    retry: (page) => page.click('#vt-submit'),
    shows: saidDone,
    audit: 'model.submit_info',
  },
  {
    name: '提交审批 of a recipe',
    open: recipeScreen(recipeItem('吐司面包'), '#rec-submit'),
    change: 'POST /api/vendor/models/acme-oven/recipes/toast/submissions',
    readBack: 'GET /api/vendor/submissions',
    again: '#rec-submit',
    act: (page) => page.click('#rec-submit'),
    shows: saidDone,
    audit: 'recipe.submit',
  },
  {
    name: '新建配方',
    open: recipeScreen('[data-act="new"]', '#rec-new-submit'),
    change: 'POST /api/vendor/models/acme-oven/recipe-submissions',
    readBack: 'GET /api/vendor/submissions',
    again: '#rec-new-submit',
    async act(page) {
      await page.fill('#rec-new-id', 'pizza');
      await page.fill('#rec-new-name', '披萨');
      await page.dispatchEvent('#rec-new-name', 'input');
      await page.click('#rec-new-submit');
    },
    retry: (page) => page.click('#rec-new-submit'),
    shows: (page) => page.evaluate(() => location.hash === '#vendor/models'),
    audit: 'recipe.request',
  },
  {
    name: '新增分类',
    open: recipeScreen(recipeItem('吐司面包'), '[data-act="cat-open"]'),
    change: 'POST /api/vendor/models/acme-oven/recipe-categories',
    readBack: 'GET /api/vendor/models/acme-oven/bundle',
    again: '[data-act="cat-save"]',
    async act(page) {
      await page.click('[data-act="cat-open"]');
      await page.fill('[data-field="new-category"]', '汤类');
      await page.click('[data-act="cat-save"]');
    },
    retry: (page) => page.click('[data-act="cat-save"]'),
    shows: (page) => page.$$eval('[data-field="category"] option', (options) => options.some((o) => o.selected && o.textContent === '汤类')),
    audit: 'recipe_category.create',
  },
  {
    name: '删除分类',
    // A category without recipes, chosen for one.
    open: async (fx) => {
      const page = await recipeScreen(recipeItem('烤土豆'), '[data-field="category"]')(fx);
      await page.selectOption('[data-field="category"]', 'cat-veg');
      return page;
    },
    change: 'DELETE /api/vendor/models/acme-oven/recipe-categories/cat-veg',
    readBack: 'GET /api/vendor/models/acme-oven/bundle',
    again: '[data-act="cat-delete"]',
    async act(page) {
      await page.click('[data-act="cat-delete"]');
      await answerDialog(page);
    },
    shows: async (page) => !(await has(page, '[data-field="category"] option[value="cat-veg"]')),
    audit: 'recipe_category.delete',
  },
  {
    name: '新增机型',
    open: async (fx) => {
      const page = await vendorPage(fx, { clock: true });
      await page.waitForSelector('#vm-new-open');
      return page;
    },
    change: 'POST /api/vendor/model-submissions',
    readBack: 'GET /api/vendor/submissions',
    again: '#vm-new-submit',
    async act(page) {
      await page.click('#vm-new-open');
      await page.fill('#vm-new-id', 'acme-grill');
      await page.fill('#vm-new-name', '烤架');
      await page.click('#vm-new-submit');
    },
    retry: (page) => page.click('#vm-new-submit'),
    shows: (page) => textHas(page, '#main', 'acme-grill'),
    audit: 'model.request',
  },
  {
    name: '删除文件',
    open: async (fx) => {
      const page = await openDesigner(fx);
      await page.click('[data-tab="media"]');
      await page.waitForSelector('.pd-file-tile:has-text("oven-tray.png") [data-fact="del"]');
      return page;
    },
    change: 'DELETE /api/vendor/models/acme-oven/assets/as-oven-tray',
    readBack: 'GET /api/vendor/models/acme-oven/assets',
    again: '.pd-file-tile:has-text("oven-tray.png") [data-fact="del"]',
    async act(page) {
      await page.click('.pd-file-tile:has-text("oven-tray.png") [data-fact="del"]');
      await answerDialog(page);
    },
    shows: async (page) => !(await has(page, '.pd-file-tile:has-text("oven-tray.png")')),
    audit: 'asset.delete',
  },
];

// How many changes of `action` the stand-in has made, by its audit trail.
export async function made(fx, action) {
  const { audit } = await standinCall(fx, 'dev', 'GET', '/api/dev/audit?limit=200');
  return audit.filter((entry) => entry.action === action).length;
}

export const logged = async (fx, route) => (await fx.standin.log()).filter((e) => `${e.method} ${e.path}` === route).length;
export const toastCount = (page) => page.evaluate(() => window.__toasts.length);

// The page's API requests still on their way, as the test sees them.
export const onTheirWay = new WeakMap();
function watchRequests(page) {
  const open = new Set();
  const api = (request) => new URL(request.url()).pathname.startsWith('/api/');
  page.on('request', (request) => { if (api(request)) open.add(request); });
  for (const end of ['requestfinished', 'requestfailed']) page.on(end, (request) => open.delete(request));
  onTheirWay.set(page, open);
}

// One second of the page's clock. `answered`: every request of the page is
// answered first, so that a read is never timed out by the test's clock.
export async function step(page, answered) {
  if (answered) await until(() => onTheirWay.get(page).size === 0, "the page's requests to be answered");
  await page.clock.runFor(1000);
}

// Waits until `shows(page)`, the clock running (answered) when `clock`;
// fails at once on a failure said after the first `from` instead.
async function ended(page, from, { shows, clock = false }) {
  const said = () => page.evaluate((n) => window.__toasts.slice(n), from);
  let other = null;
  await until(async () => {
    other = (await said()).find(([, kind]) => kind === 'show err');
    if (other || (await shows(page))) return true;
    if (clock) await step(page, true);
    return false;
  }, 'the page to show the change').catch(async (error) => {
    throw new Error(`${error.message}; said: ${JSON.stringify(await said())}`);
  });
  if (other) throw new Error(`said "${other[0]}" in place of the change shown`);
}

// The controls that start the change again: offered (present and usable), or
// all busy.
export const controls = (page, selector) => page.$$eval(selector, (els) => els.map((e) => !e.disabled));

// Runs the clock a second at a time until a toast after the first `from`
// reads `text` (a read-back goes out at some point after the change's end,
// a late change is watched for one more limit, and each read has its own
// limit from its start); fails at once on a failure said instead.
export async function runUntilSaid(page, from, text, { answered = true } = {}) {
  const said = () => page.evaluate((n) => window.__toasts.slice(n), from);
  for (let s = 0; s <= 3 * ANSWER_LIMIT_MS / 1000; s += 1) {
    const toasts = await said();
    if (toasts.some(([x]) => x === text)) return;
    const other = toasts.find(([x, kind]) => kind === 'show err' && x !== text);
    if (other) throw new Error(`said "${other[0]}" in place of "${text}"`);
    await step(page, answered);
  }
  throw new Error(`the page never said "${text}"; said: ${JSON.stringify(await said())}`);
}

export const saidFrom = (page, from) => page.evaluate((n) => window.__toasts.slice(n), from);
const saidDoneFrom = async (page, from) => (await saidFrom(page, from)).some(([, kind]) => kind === 'show ok');

// How a change the server does not hold ends: given back at once when it is
// safe to repeat, else only after it was watched for in vain.
const notHeld = (row) => (row.repeatable ? CHANGE_ABSENT : CHANGE_NOT_SEEN);

// The request of the row's change sent so far, and a wait for one more.
async function sentOnce(fx, row, before) {
  await until(async () => (await logged(fx, row.change)) === before + 1, `the request ${row.change}`);
}

// Opens the row's page on a fresh server and starts its change under
// `fault`: gives the page, the changes made before and the toasts said before.
export async function startUnder(fx, row, fault) {
  await fx.standin.reset();
  const before = await made(fx, row.audit);
  const page = await row.open(fx);
  watchRequests(page);
  await page.evaluate(recordToasts);
  await fx.standin.fault({ route: row.change, ...fault, times: 1 });
  const from = await toastCount(page);
  await row.act(page);
  await sentOnce(fx, row, 0);
  return { page, before, from };
}

// One row in one scenario: 'found' (the answer never comes, the read-back
// finds the change), 'absent' (the request is lost, the read-back finds
// nothing), 'unknown' (neither the answer nor the read-back comes). Then the
// user's retry where the page still offers it: the change is made once.
export async function runChangeCase(fx, row, scenario) {
  const { page, before, from } = await startUnder(fx, row, scenario === 'absent' ? { lost: true } : { unanswered: true });
  assert.deepEqual(new Set(await controls(page, row.again)), new Set([false]), 'every way to start it again is busy while it waits');

  if (scenario === 'unknown') {
    await fx.standin.fault({ route: row.readBack, unanswered: true });
    await page.clock.runFor(ANSWER_LIMIT_MS);
    await runUntilSaid(page, from, CHANGE_UNKNOWN, { answered: false });
    await fx.standin.clearFaults();
  } else if (scenario === 'absent') {
    await page.clock.runFor(ANSWER_LIMIT_MS);
    if (!row.repeatable) {
      // Not there yet, it may still arrive: watched for, still busy.
      await runUntilSaid(page, from, CHANGE_CHECKING);
      assert.deepEqual(new Set(await controls(page, row.again)), new Set([false]), 'still busy while it is watched for');
    }
    await runUntilSaid(page, from, notHeld(row));
    assert.equal(await row.shows(page), false, 'the page shows no change made');
  } else {
    await page.clock.runFor(ANSWER_LIMIT_MS);
    // Its end is the toast: a page that reads itself again (the ledger) may
    // show the change before its read-back has said so.
    const isFound = ([text]) => text.endsWith(CHANGE_FOUND) || text.includes(`（${CHANGE_FOUND}）`);
    await until(async () => (await saidFrom(page, from)).some((t) => isFound(t) || t[1] === 'show err'), 'the read-back to say its end');
    await ended(page, from, { shows: row.shows });
    const last = (await saidFrom(page, from)).at(-1);
    assert.ok(isFound(last), `said that it was done: ${last[0]}`);
    assert.equal(last[1], 'show ok');
  }

  // A change made is done with; what its form offers next is a new one.
  const offered = scenario !== 'found' && (await controls(page, row.again)).some(Boolean);
  if (offered) {
    const sent = await logged(fx, row.change);
    const retried = await toastCount(page);
    await (row.retry ?? row.act)(page);
    // Sent again only where the server was known not to hold it, or it does no harm.
    if (scenario === 'absent' || row.repeatable) await sentOnce(fx, row, sent);
    await ended(page, retried, { shows: row.shows });
    if (scenario === 'unknown' && !row.repeatable) assert.equal(await logged(fx, row.change), sent, 'nothing sent again blind');
  }
  if (scenario === 'unknown' && !offered && !(await row.shows(page))) {
    // Not offered again from the same form: the next read of the page shows it.
    const next = await row.open(fx);
    await until(() => row.shows(next), 'the next read of the page to show the change');
  }
  const times = (await made(fx, row.audit)) - before;
  if (row.repeatable && scenario !== 'found') assert.ok(times >= 1 && times <= 2, `made ${times} times`);
  else assert.equal(times, 1, 'made exactly once');
}

// Makes a look-alike of the row's change on the server while the row's page
// is drawn: its other end, or the same change from another window.
async function makeLookAlike(fx, row) {
  if (row.otherEnd) {
    await row.otherEnd.make(fx);
    return;
  }
  const before = await made(fx, row.audit);
  const other = await row.open(fx);
  await other.evaluate(recordToasts);
  await row.act(other);
  await until(async () => (await made(fx, row.audit)) === before + 1, 'the look-alike made from another window');
  await other.close();
}

// Ends the user's retry, where it is offered (what the page offers then, which
// a refresh may have drawn anew): made once at most, and said done only when
// made.
async function retryEnds(fx, page, row, madeBefore) {
  if (!(await controls(page, row.again)).some(Boolean)) return;
  const retried = await toastCount(page);
  const sent = await logged(fx, row.change);
  await (row.retry ?? row.act)(page);
  // Its end is said, or it went out and the page took in what followed
  // (a change whose page says nothing of it: the ledger's).
  await until(async () => (await toastCount(page)) > retried
    || ((await logged(fx, row.change)) > sent && onTheirWay.get(page).size === 0), 'the retry to end');
  // A toast may follow another (a refusal, then the list drawn).
  await settle(page);
  const times = (await made(fx, row.audit)) - madeBefore;
  assert.ok(times <= 1, `made ${times} times`);
  if (await saidDoneFrom(page, retried)) assert.equal(times, 1, 'said done for a change made');
}

// The row's change lost on its way to a server that already holds a
// look-alike of it: never said done; said as not there (or as the other end
// held); the user's retry makes it once at most. A row with `meanwhile(fx)`
// has that look-alike made while its change is out, after the read before it.
export async function runLookAlikeCase(fx, row) {
  await fx.standin.reset();
  const page = await row.open(fx);
  watchRequests(page);
  await page.evaluate(recordToasts);
  if (!row.meanwhile) await makeLookAlike(fx, row);
  const sent = await logged(fx, row.change);
  await fx.standin.fault({ route: row.change, lost: true, times: 1 });
  const from = await toastCount(page);
  await row.act(page);
  await sentOnce(fx, row, sent);
  await row.meanwhile?.(fx);
  const before = await made(fx, row.audit);
  await page.clock.runFor(ANSWER_LIMIT_MS);
  await runUntilSaid(page, from, row.otherEnd?.said ?? notHeld(row));
  assert.equal(await saidDoneFrom(page, from), false, `never said done: ${JSON.stringify(await saidFrom(page, from))}`);
  assert.equal((await made(fx, row.audit)) - before, 0, 'not made');
  await retryEnds(fx, page, row, before);
}

// Holds the page's reads of the row's read-back route made once its change
// was answered (the list read again), until release().
async function holdReadsAfterChange(page, row) {
  const [method, path] = row.change.split(' ');
  const [readMethod, readPath] = row.readBack.split(' ');
  let answered = false;
  let asked;
  let release;
  const reading = new Promise((ok) => { asked = ok; });
  const held = new Promise((ok) => { release = ok; });
  await page.route((url) => url.pathname === path || url.pathname === readPath, async (route) => {
    const request = route.request();
    const { pathname } = new URL(request.url());
    if (request.method() === method && pathname === path) {
      const response = await route.fetch();
      answered = true;
      await route.fulfill({ response });
      return;
    }
    if (answered && request.method() === readMethod && pathname === readPath) {
      asked();
      await held;
    }
    await route.continue().catch(() => {});
  });
  return { reading, release };
}

// The row's change sent from a page drawn before a look-alike was made: the
// server refuses it as holding that state already, and the page reads its
// list again and shows what the server holds; a row with `keeps(page)` keeps
// its form as typed meanwhile. A row with `typesOn` ({ field, keys }) has the
// user typing `keys` at the end of that field of the form while the list is
// read again, half of them once it is drawn: the field takes them all. A row
// with `retried(page)` is then tried again from the form as it stands.
export async function runHeldRefusalCase(fx, row) {
  await fx.standin.reset();
  const page = await row.open(fx);
  await page.evaluate(recordToasts);
  await makeLookAlike(fx, row);
  const reads = row.typesOn && await holdReadsAfterChange(page, row);
  const from = await toastCount(page);
  await row.act(page);
  await until(async () => (await saidFrom(page, from)).some(([, kind]) => kind === 'show err'), 'the refusal');
  let typed;
  if (reads) {
    const { field, keys } = row.typesOn;
    await reads.reading;
    await page.click(field);
    await page.keyboard.press('End');
    typed = (await page.inputValue(field)) + keys;
    await page.keyboard.type(keys.slice(0, keys.length / 2));
    reads.release();
  }
  await until(() => row.shows(page), 'the page to show what the server holds');
  if (row.keeps) assert.equal(await row.keeps(page), true, 'the form kept as typed');
  if (reads) {
    const { field, keys } = row.typesOn;
    await page.keyboard.type(keys.slice(keys.length / 2));
    assert.equal(await page.inputValue(field), typed, 'every key typed while the list was read again is in the field');
  }
  await row.retried?.(page);
}

// The row's change made by a server that is slow, not silent: it takes the
// change `delayMs` after the request, past the answer's limit. 'watched':
// made while the page watches for it, which finds it; 'later': made after
// the watch, so the user's retry reads back first, finds it and sends
// nothing. Either way made exactly once, and said done.
export async function runLateCase(fx, row, when) {
  const { page, before, from } = await startUnder(fx, row, { delayMs: when === 'watched' ? 3000 : 20000 });
  await page.clock.runFor(ANSWER_LIMIT_MS);
  const madeLate = () => until(async () => (await made(fx, row.audit)) === before + 1, 'the slow server to make the change');
  if (when === 'watched') {
    await madeLate();
    await ended(page, from, { shows: row.shows, clock: true });
  } else {
    await runUntilSaid(page, from, CHANGE_NOT_SEEN);
    assert.equal(await saidDoneFrom(page, from), false, 'not said done before it was made');
    await madeLate();
    const retried = await toastCount(page);
    await (row.retry ?? row.act)(page);
    await ended(page, retried, { shows: row.shows, clock: true });
    assert.equal(await logged(fx, row.change), 1, 'the retry read back first and sent nothing');
  }
  assert.ok(await saidDoneFrom(page, from), 'said done');
  assert.equal((await made(fx, row.audit)) - before, 1, 'made exactly once');
}

// The table as one test of a file: run(fx, row) for each of `rows` (the
// table's, or rows made from them).
export function changeTableTest(title, run, rows = CHANGES) {
  const fx = shellFixture();
  test(title, async (t) => {
    for (const row of rows) {
      await t.test(row.name, async () => {
        try {
          await run(fx, row);
        } finally {
          await fx.browser.closePages();
        }
      });
    }
  });
}

export const rowsNamed = (...names) => names.map((name) => {
  const row = CHANGES.find((r) => r.name === name);
  if (!row) throw new Error(`no row ${name}`);
  return row;
});
