// A change belongs to the session it started in: a logout and a new login
// while it waits leave nothing of it in the new session. Its read-back does
// not go out with the new token, its end is not said there, its busy marks
// do not hold the new session's buttons, and what was typed for it is not
// offered to the next user.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { ANSWER_LIMIT_MS } from '../../../src/js/api.js';
import { CHANGE_ABSENT, CHANGE_CHECKING } from '../../../src/js/views/change-run.js';
import { openConsole, until } from '../developer/lib/console.mjs';
import { DEMO_PASSWORD, shellFixture } from './lib/app-page.mjs';

const fx = shellFixture();

const APPROVE = 'POST /api/dev/submissions/sub-1/approve';
const APPROVE_BUTTON = '#sub-body [data-act="approve"][data-id="sub-1"]';
const BLOCK = 'POST /api/dev/accounts/app-1001/block';
const logged = async (route) => (await fx.standin.log()).filter((e) => `${e.method} ${e.path}` === route);

async function answerPrompt(page, value) {
  await page.waitForSelector('.modal-mask [data-ok]');
  if (value !== undefined) await page.fill('.modal-mask .modal-input', value);
  await page.click('.modal-mask [data-ok]');
}

// 退出登录, then the developer dev@ logs in through the login page.
async function nextUser(page) {
  await page.click('#logout');
  await page.waitForSelector('#login-btn');
  await page.fill('#dev-email', 'dev@halvesta.test');
  await page.fill('#dev-password', DEMO_PASSWORD);
  await page.click('#login-btn');
  await page.waitForSelector('#main');
  await page.evaluate(() => { window.__toasts.length = 0; });
}

const approveButton = (page) => page.$eval(APPROVE_BUTTON, (b) => b.disabled);

// The administrator starts the change of `route` on the page at `hash` by
// `button`, typing `typed` into its prompt; the request is lost on its way.
async function lostChange(hash, button, route, typed) {
  const page = await openConsole(fx, { as: 'admin', hash, clock: true });
  await page.waitForSelector(button);
  await fx.standin.fault({ route, lost: true, times: 1 });
  await page.click(button);
  await answerPrompt(page, typed);
  await until(async () => (await logged(route)).length === 1, `${route} sent`);
  return page;
}

const approvalLost = () => lostChange('#dev/submissions', APPROVE_BUTTON, APPROVE, '管理员的备注');

test('a change waiting at 退出登录 holds no button of the next session, reads nothing with its token and says nothing there', async () => {
  const page = await approvalLost();
  assert.equal(await approveButton(page), true, 'busy while it waits');

  await nextUser(page);
  await page.evaluate(() => { location.hash = '#dev/submissions'; });
  await page.waitForSelector('#sub-body [data-id="sub-1"]');
  assert.equal(await approveButton(page), false, 'the old session\'s change holds no button of the new one');

  // Past the old change's answer limit, its read-back and its watch.
  const readsBefore = (await logged('GET /api/dev/submissions')).filter((e) => !e.query.status).length;
  for (let s = 0; s < 3 * ANSWER_LIMIT_MS / 1000; s += 1) await page.clock.runFor(1000);
  const readBacks = (await logged('GET /api/dev/submissions')).filter((e) => !e.query.status);
  assert.equal(readBacks.length, readsBefore, 'no read-back of the old change went out');
  const said = await page.evaluate(() => window.__toasts.map(([text]) => text));
  assert.deepEqual(said.filter((text) => text.includes('回应') || text.includes('审批')), [], 'nothing of the old change said');
  assert.equal(await approveButton(page), false);
  assert.equal((await logged(APPROVE)).length, 1);
});

test('the reason typed for a 封号 that was given back is not offered to the next user', async () => {
  const page = await lostChange('#dev/accounts', '[data-act="block"][data-account="app-1001"]', BLOCK, '管理员写的原因');
  await page.clock.runFor(ANSWER_LIMIT_MS);
  // Given back, with what was typed kept for this user's next try.
  await page.waitForFunction((absent) => window.__toasts.some(([text]) => text === absent), CHANGE_ABSENT);

  await nextUser(page);
  await page.evaluate(() => { location.hash = '#dev/accounts'; });
  await page.click('[data-act="block"][data-account="app-1001"]');
  await page.waitForSelector('.modal-mask .modal-input');
  assert.equal(await page.inputValue('.modal-mask .modal-input'), '开发者工具', 'the next user gets the prompt as new');
});

test('a change watched for at 退出登录 takes its notice with it and reads nothing more', async () => {
  const page = await approvalLost();
  await page.clock.runFor(ANSWER_LIMIT_MS);
  await page.waitForFunction((text) => window.__toasts.some(([t]) => t === text), CHANGE_CHECKING);

  await nextUser(page);
  assert.equal(await page.$eval('#toast', (t) => t.classList.contains('show')), false, 'the notice left with its session');
  const reads = () => logged('GET /api/dev/submissions').then((list) => list.filter((e) => !e.query.status).length);
  const atLogin = await reads();
  for (let s = 0; s < ANSWER_LIMIT_MS / 1000; s += 1) await page.clock.runFor(1000);
  assert.equal(await reads(), atLogin, 'the watch read nothing more');
  assert.deepEqual(await page.evaluate(() => window.__toasts), [], 'nothing said in the new session');
});
