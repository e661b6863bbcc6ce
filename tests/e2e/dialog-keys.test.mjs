// Every in-page dialog under real keys (X input through the X server, as a
// user types): it has the focus once open, Tab and Shift+Tab go round its
// own controls (a video player too) however many times they are pressed,
// and Enter is the dialog's; the page behind neither moves nor changes,
// nothing there is pressed or focused, and the focus goes back to the
// button that opened the dialog. On the pages a confirm or a prompt guards,
// Return or Space on a focused button does what the button says. A file
// dropped from another program, whose window had the keyboard, into the
// firmware dialog leaves the keys with the dialog, at its first field left
// to fill, from the release on: the keys typed while a large file is read,
// or while the other program is slow to list it, land there in order. A
// picture dropped on the designer's files tab whose name is there already
// opens the rename dialog, which gets every key typed after the release,
// none of them the AI box the cursor was in; one that clashes with nothing
// leaves the keys with the AI box, as typed, while its upload is out.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { rm, truncate, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

import { buildDragSource } from './lib/drag-source.mjs';
import { programForFile } from './lib/file-program.mjs';
import {
  ADMIN, DEVELOPER, VENDOR, apiAs, click, element, logIn, logInAsDeveloper, logInAsVendor, toastIs, until,
} from './lib/page-steps.mjs';
import { waitFor } from './lib/webdriver.mjs';
import { clickInPage, pagePoint, pressKey, xdotool } from './lib/x-pointer.mjs';

// Through the slow proxy, which holds a designer upload while keys are typed.
const run = programForFile({ edition: 'all', prefix: 'halvesta-dialog-e2e-', slowProxy: true });
let source;
after(() => source?.close());

const LAYERS = '.modal-mask, .pd-modal:not(.hidden)';
const LEAVE = '.modal-mask [data-cancel], .modal-mask [data-close], #pdg-close, #pd-rename [data-rn="cancel"]';
const KEY_WAIT_MS = 10000;

// What the page sees from now on: every key (at the window, before any
// handler), and any focus, press or key that lands behind the open dialog.
const watchPage = (app) => app.eval(`
  window.__seen = { keys: [], behind: [] };
  if (window.__watching) return;
  window.__watching = true;
  const top = () => [...document.querySelectorAll(arguments[0])].at(-1);
  for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, (e) => window.__seen.keys.push(
      { type, key: e.key, code: e.code, shift: e.shiftKey, inside: !!top()?.contains(e.target), typed: e.isTrusted }), true);
  }
  for (const type of ['focusin', 'mousedown', 'click', 'keydown']) {
    document.addEventListener(type, (e) => {
      const layer = top();
      if (layer && !layer.contains(e.target)) window.__seen.behind.push([type, e.target.id || e.target.className || e.target.localName]);
    }, true);
  }`, [LAYERS]);

// The top-most dialog and the page behind it: where the focus is (its
// position among the dialog's elements), the dialog's controls, and a
// digest of the page behind (its markup without dialogs and toast, and
// where it is scrolled).
const pageState = (app) => app.eval(`
  const layers = [...document.querySelectorAll(arguments[0])];
  const layer = layers.at(-1);
  const all = layer ? [...layer.querySelectorAll('*')] : [];
  const el = document.activeElement;
  const controls = all.filter((c) => c.matches('a[href], button, input, select, textarea, video[controls], audio[controls]')
    && !c.disabled && c.getClientRects().length > 0);
  const page = document.body.cloneNode(true);
  page.querySelectorAll(arguments[0] + ', .pd-modal, #toast').forEach((n) => n.remove());
  const scrolled = [document.scrollingElement, ...document.querySelectorAll('#main *')]
    .filter((n) => n.scrollTop && !layer?.contains(n)).map((n) => n.scrollTop);
  let digest = 0;
  for (const ch of page.innerHTML + scrolled.join()) digest = (digest * 31 + ch.charCodeAt(0)) | 0;
  return {
    dialogs: layers.length, inside: !!layer?.contains(el), at: all.indexOf(el),
    controls: controls.map((c) => all.indexOf(c)), hash: location.hash, behind: digest,
  };`, [LAYERS]);

const seen = (app) => app.eval('return window.__seen');

// A case that failed may have left its dialog open: its own way out closes
// it, so the next case starts from the page alone.
const closeLeftDialogs = (app) => app.eval('document.querySelectorAll(arguments[0]).forEach((b) => b.click())', [LEAVE]);
const dialogsAre = (app, count, what) => until(app, 'return document.querySelectorAll(arguments[0]).length === arguments[1]', what, [LAYERS, count]);

// A key pressed through X, once the page has seen it let go.
const CODES = { Tab: 'Tab', 'shift+Tab': 'Tab', Return: 'Enter', space: 'Space' };
async function press(app, key) {
  const count = 'return window.__seen.keys.filter((k) => k.type === "keyup" && k.code === arguments[0]).length';
  const before = await app.eval(count, [CODES[key]]);
  await pressKey(key);
  await until(app, `${count} > arguments[1]`, `${key} let go in the page`, [CODES[key], before], KEY_WAIT_MS);
}

// A model's upload dialog from the catalogue, its group opened if shut.
async function catalogueDialog(app, act) {
  const group = '[data-vendor="—"]';
  await app.eval('location.hash = "#dev/models"');
  await until(app, 'return !!document.querySelector(arguments[0])', 'the catalogue', [group]);
  if (!(await app.eval('return !!document.querySelector(arguments[0]).closest(".vendor-group.is-open")', [group]))) await click(app, group);
  await click(app, `[data-act="${act}"][data-model="QX-01"]`);
}

async function devicesPage(app) {
  await app.eval('location.hash = "#dev/devices"');
  await until(app, 'return !!document.querySelector("[data-service]")', 'the ledger');
}

// A shared dialog opened by the page's own module, its answer kept.
const uiDialog = (app, name, options) => app.eval(`
  window.__answer = 'open';
  import('/js/ui.js').then((ui) => ui[arguments[0]](arguments[1])).then((answer) => { window.__answer = answer; });`, [name, options]);
const answerIs = (app, answer) => until(app, 'return window.__answer === arguments[0]', `the answer ${JSON.stringify(answer)}`, [answer]);

async function designer(app, tab) {
  if (await app.eval('return location.hash') !== '#vendor/model:acme-oven/detail') {
    await app.eval('location.hash = "#vendor/model:acme-oven/detail"');
  }
  await click(app, `[data-tab="${tab}"]`);
}

const DEVICE = '3C-84-27-10-00-03';

// Each kind: who opens it and how, the button that opened it (where the
// focus goes back), what is typed first, and what its Enter does: nothing
// (`close` then shuts it) or its own answer.
const KINDS = [
  {
    name: 'firmware upload', role: 'developer', opener: '[data-act="firmware"][data-model="QX-01"]',
    open: (app) => catalogueDialog(app, 'firmware'), close: '.modal-mask [data-cancel]',
  },
  {
    name: 'package upload', role: 'developer', opener: '[data-act="package"][data-model="QX-01"]',
    open: (app) => catalogueDialog(app, 'package'), close: '.modal-mask [data-cancel]',
  },
  {
    name: 'submission preview', role: 'developer', opener: '#sub-body [data-act="preview"][data-id="sub-1305"]',
    open: async (app) => {
      await app.eval('location.hash = "#dev/submissions"');
      await click(app, '#sub-body [data-act="preview"][data-id="sub-1305"]');
    },
    enter: async () => {},
  },
  {
    name: 'a video\'s submission preview', role: 'developer', opener: '#sub-body [data-act="preview"][data-id="sub-1304"]',
    open: async (app) => {
      await app.eval('location.hash = "#dev/submissions"');
      await click(app, '#sub-body [data-act="preview"][data-id="sub-1304"]');
      await until(app, 'return !!document.querySelector(".preview-card video[controls]")', 'the video player');
    },
    enter: async () => {},
  },
  {
    name: '改时长', role: 'developer', opener: `[data-service="${DEVICE}"]`,
    open: async (app) => {
      await devicesPage(app);
      await click(app, `[data-service="${DEVICE}"]`);
    },
    close: '.modal-mask [data-cancel]',
  },
  {
    name: '批量改时长', role: 'developer', opener: '#dev-bulk',
    open: async (app) => {
      await devicesPage(app);
      for (const mac of ['3C-84-27-10-00-02', '3C-84-27-10-00-05']) await click(app, `[data-check="${mac}"]`);
      await click(app, '#dev-bulk');
    },
    close: '.modal-mask [data-cancel]',
  },
  {
    name: 'a confirm', role: 'developer',
    open: (app) => uiDialog(app, 'confirmDialog', { title: '确认', message: '键盘留在这里' }),
    enter: (app) => answerIs(app, true),
  },
  {
    name: 'a prompt', role: 'developer', typed: 'typed here',
    open: (app) => uiDialog(app, 'promptDialog', { title: '输入', value: 'old' }),
    enter: (app) => answerIs(app, 'typed here'),
  },
  {
    name: 'the group page editor', role: 'vendor',
    open: async (app) => {
      await designer(app, 'layout');
      await click(app, '[data-add="group"]');
    },
    close: '#pdg-close',
  },
  {
    name: 'the rename dialog', role: 'vendor',
    open: async (app) => {
      await designer(app, 'media');
      const path = join(run.work, 'oven-cover.png');
      await writeFile(path, Buffer.alloc(900, 7));
      await app.session.sendKeys(await element(app, '#pd-file-input'), path);
    },
    enter: (app) => toastIs(app, '已上传 1 个文件（草稿），提交审批后发布', 'ok'),
  },
];

// Opens the kind's dialog, walks it with real keys and presses Enter;
// gives the keys Shift+Tab came with.
async function checkKind(app, kind) {
  await watchPage(app);
  await kind.open(app);
  await dialogsAre(app, 1, `the ${kind.name} open`);
  const start = await pageState(app);
  assert.ok(start.inside, 'the dialog has the focus once open');
  if (kind.typed) {
    await xdotool('type', '--delay', 40, kind.typed);
    await until(app, 'return document.activeElement.value === arguments[0]', 'the text typed', [kind.typed], KEY_WAIT_MS);
  }
  const walked = new Set();
  const rounds = start.controls.length + 2;
  for (const key of [...Array(rounds).fill('Tab'), ...Array(rounds).fill('shift+Tab')]) {
    await press(app, key);
    const now = await pageState(app);
    assert.deepEqual([now.dialogs, now.inside, now.hash, now.behind], [1, true, start.hash, start.behind], `after ${key}`);
    walked.add(now.at);
  }
  assert.deepEqual([...walked].sort((a, b) => a - b), start.controls, 'Tab went to every control of the dialog');
  assert.equal((await pageState(app)).at, start.at, 'as many Shift+Tabs as Tabs come back to the start');

  await press(app, 'Return');
  if (kind.enter) {
    await kind.enter(app);
    await dialogsAre(app, 0, `the ${kind.name} closed by its Enter`);
  } else {
    const now = await pageState(app);
    assert.deepEqual([now.dialogs, now.inside, now.behind], [1, true, start.behind], 'Enter left the dialog as it was');
    await click(app, kind.close);
    await dialogsAre(app, 0, `the ${kind.name} closed`);
  }
  assert.equal((await pageState(app)).hash, start.hash);
  if (kind.opener) {
    await until(app, 'return document.activeElement === document.querySelector(arguments[0])', 'the focus back on the button that opened it',
      [kind.opener], KEY_WAIT_MS);
  }
  const { keys, behind } = await seen(app);
  assert.deepEqual(behind, [], 'nothing behind the dialog was focused, pressed or sent a key');
  assert.deepEqual(keys.filter((k) => k.type === 'keydown' && !k.inside), [], 'every key went to the dialog');
  return keys.filter((k) => k.type === 'keydown' && k.shift && k.code === 'Tab').map((k) => k.key);
}

test('every dialog keeps Tab, Shift+Tab and Enter to itself, and the page behind stays as it was', async (t) => {
  const { app } = run;
  const logins = { developer: logInAsDeveloper, vendor: logInAsVendor };
  let role = null;
  const shiftTabs = [];
  for (const kind of KINDS) {
    await t.test(kind.name, async () => {
      if (role !== kind.role) {
        await logins[kind.role](app);
        // A real click gives the program's window the keyboard.
        if (!role) await clickInPage(app, await pagePoint(app, '.titlebar-title'));
        role = kind.role;
      }
      try {
        shiftTabs.push(...await checkKind(app, kind));
      } finally {
        await closeLeftDialogs(app);
      }
    });
  }
  // Shift+Tab through X: its key as the web view names it (WebKitGTK may
  // say "Unidentified"); the trap goes by its code as well.
  t.diagnostic(`Shift+Tab arrived as key ${JSON.stringify([...new Set(shiftTabs)])}, code "Tab"`);
  assert.ok(shiftTabs.length > 0 && shiftTabs.every((key) => key === 'Tab' || key === 'Unidentified'));
});

// Pages whose action waits on a confirm or a prompt: who opens it, on which
// page and with which button (gone once its action is done), what the action
// sends, the data it changes as the stand-in holds it, and the toast that
// says it is done.
const OVEN_ASSETS = '/api/vendor/models/acme-oven/assets';
const GUARDED = [
  {
    name: '开发授权 → 撤销 ops@halvesta.test', account: ADMIN, role: 'developer',
    go: (app) => app.eval('location.hash = "#dev/grants"'),
    opener: '[data-act="revoke"][data-account="u-ops"]',
    sends: 'POST /api/dev/tool-users/revoke',
    data: async (standin) => (await apiAs(standin, ADMIN, 'GET', '/api/dev/tool-users')).users.map((u) => `${u.email} ${u.role}`),
    toast: '已撤销开发权限',
  },
  {
    name: '文件 → 删除 oven-detail.png', account: VENDOR, role: 'vendor',
    go: (app) => designer(app, 'media'),
    opener: '.pd-file-tile:has([title="oven-detail.png"]) [data-fact="del"]',
    sends: `DELETE ${OVEN_ASSETS}/as-oven-detail`,
    data: async (standin) => (await apiAs(standin, VENDOR, 'GET', OVEN_ASSETS)).assets.map((a) => a.filename),
    toast: '已删除',
  },
  {
    name: '待审批 → 拒绝 sub-1302, its note asked', account: DEVELOPER, role: 'developer',
    go: (app) => app.eval('location.hash = "#dev/submissions"'),
    opener: '#sub-body [data-act="reject"][data-id="sub-1302"]',
    sends: 'POST /api/dev/submissions/sub-1302/reject',
    data: async (standin) => (await apiAs(standin, DEVELOPER, 'GET', '/api/dev/submissions?status=pending')).requests.map((r) => r.id),
    toast: '已拒绝',
  },
];

// The shared dialog's button that has the focus ("cancel", "ok"), else what has it.
const focusedButton = (app) => app.eval(`
  const el = document.activeElement;
  if (!el.closest('.modal-mask')) return 'behind';
  return el.matches('[data-cancel]') ? 'cancel' : el.matches('[data-ok]') ? 'ok' : el.localName;`);

// Whether what has the focus shows the ring of a control reached by keys.
const ringed = (app) => app.eval(`
  const el = document.activeElement;
  const style = getComputedStyle(el);
  return el.matches(':focus-visible') && style.outlineStyle === 'solid' && style.outlineWidth === '2px';`);

async function tabTo(app, button) {
  for (let tabs = 0; tabs < 4; tabs += 1) {
    await press(app, 'Tab');
    if (await focusedButton(app) === button) {
      assert.ok(await ringed(app), `the ${button} button reached by Tab shows its ring`);
      return;
    }
  }
  assert.fail(`Tab never reached the dialog's ${button} button`);
}

// What the page sent since `from` (a count of the stand-in's log), reads left out.
const sentSince = async (standin, from) => (await standin.log()).slice(from)
  .filter((r) => r.method !== 'GET').map((r) => `${r.method} ${r.path}`);

// Opens the row's dialog three times: Return, then Space, on 取消, then
// Return on its action.
async function checkGuarded(app, standin, row) {
  await clickInPage(app, await pagePoint(app, '.titlebar-title'));
  await watchPage(app);
  const start = (await standin.log()).length;
  const held = await row.data(standin);
  const open = async (what) => {
    await row.go(app);
    await click(app, row.opener);
    await dialogsAre(app, 1, what);
  };
  for (const key of ['Return', 'space']) {
    await open('the dialog open');
    await tabTo(app, 'cancel');
    const from = (await standin.log()).length;
    await press(app, key);
    await dialogsAre(app, 0, `the dialog closed by ${key} on 取消`);
    assert.deepEqual(await sentSince(standin, from), [], `${key} on 取消 sent nothing`);
    assert.deepEqual(await row.data(standin), held, `${key} on 取消 changed nothing`);
    await until(app, 'return document.activeElement === document.querySelector(arguments[0])', 'the focus back on the button that opened it',
      [row.opener], KEY_WAIT_MS);
    assert.ok(await ringed(app), 'the button the focus went back to after a key shows its ring');
  }
  await open('the dialog open again');
  await tabTo(app, 'ok');
  await press(app, 'Return');
  await toastIs(app, row.toast, 'ok');
  await until(app, 'return !document.querySelector(arguments[0])', 'the button gone with what it acted on', [row.opener]);
  const action = row.sends.split(' ')[1];
  assert.deepEqual((await sentSince(standin, start)).filter((r) => r.endsWith(` ${action}`)), [row.sends],
    'only Return on the action sent it');
  assert.notDeepEqual(await row.data(standin), held);
  const { keys, behind } = await seen(app);
  assert.deepEqual(behind, []);
  assert.deepEqual(keys.filter((k) => k.type === 'keydown' && !k.inside), []);
}

test('on pages a confirm or a prompt guards, Return or Space on a focused 取消 cancels and sends nothing; Return on the action does it', async (t) => {
  const { app, standin } = run;
  let account = null;
  try {
    for (const row of GUARDED) {
      await t.test(row.name, async () => {
        if (account !== row.account) {
          await logIn(app, row.role, row.account);
          account = row.account;
        }
        try {
          await checkGuarded(app, standin, row);
        } finally {
          await closeLeftDialogs(app);
        }
      });
    }
  } finally {
    // ops keeps its grant, the file and the submission are there again, for
    // whatever runs next.
    await standin.reset();
  }
});

// Where the files of a drop go: the account, how the place is opened, its
// zone (with the class it has while the drag is over it), the file dropped
// (by the row's number), what shows the drop taken, and the field that then
// has the keys typed after the release. In the firmware dialog: its notes,
// the first field left to fill. On the designer's files tab, with the cursor
// in the AI box (which must get none of them): a picture whose name is
// there, which opens the rename dialog.
const NOTES = '.modal-mask [data-field=notes]';
const versionOf = (i) => `1.0.${88 + i}`;
const FIRMWARE_DIALOG = {
  role: 'developer',
  open: async (app) => {
    await catalogueDialog(app, 'firmware');
    await dialogsAre(app, 1, 'the firmware dialog');
  },
  zone: '.modal-mask .file-drop', over: 'is-over',
  file: (i) => `TVQ_QX_V${versionOf(i)}.bin`,
  taken: (app, i) => until(app, 'return document.querySelector(".modal-mask [data-field=version]")?.value === arguments[0]', 'the parsed version',
    [versionOf(i)], 120000),
  keysTo: NOTES,
};
const FILES_TAB = {
  role: 'vendor',
  open: async (app) => {
    await designer(app, 'media');
    await until(app, 'return !!document.querySelector(\'#pd-file-grid [title="oven-cover.png"]\')', 'the files tab');
    await app.eval('document.querySelector("#ai-input").focus()');
  },
  zone: '#pd-media', over: 'dragover',
  file: () => 'oven-cover.png',
  taken: (app) => until(app, 'return !!document.querySelector("#pd-rename:not(.hidden) input")', 'the rename dialog'),
  keysTo: '#pd-rename input', untouched: '#ai-input',
};

// Files dropped from another program, whose window had the keyboard, and
// keys typed after the release: where they are dropped, the file's size,
// the text typed and when. `atOnce`: as soon as the program has the
// keyboard back, a key every `every` ms, while the file is still read; with
// `hold` the drag source lists its files only after the keys are in, as a
// busy file manager does. Otherwise once the file is in.
const MIB = 1048576;
const DROPS = [
  { name: 'a small file, typed once it is in', place: FIRMWARE_DIALOG, size: 4096, typed: 'after the drop' },
  { name: 'a 60 MiB file, typed at once', place: FIRMWARE_DIALOG, size: 60 * MIB, typed: '60MiB slow', atOnce: true, every: 20 },
  { name: 'a 60 MiB file, one key every 0.3 s for 4 s', place: FIRMWARE_DIALOG, size: 60 * MIB, typed: 'thirteen keys', atOnce: true, every: 300 },
  {
    name: 'a small file its source is slow to list, typed meanwhile',
    place: FIRMWARE_DIALOG, size: 4096, typed: 'abcdefghij', atOnce: true, every: 20, hold: true,
  },
  {
    name: 'a picture already on the files tab, typed at once while its source lists it',
    place: FILES_TAB, size: 4096, typed: 'qrs', atOnce: true, every: 20, hold: true,
  },
  {
    name: 'a picture already on the files tab, one key every 0.3 s while its source lists it',
    place: FILES_TAB, size: 4096, typed: 'abcde', atOnce: true, every: 300, hold: true,
  },
];

// How many character keys the page has seen go down or up as typed (not
// typed again by the page).
const characters = (type) => `window.__seen.keys.filter((k) => k.type === '${type}' && k.typed && k.key.length === 1).length`;
// Typed through X, once the page has seen every key let go (which, while a
// file is read, may take a while on a loaded machine). xdotool types a key
// in half its delay.
async function typeKeys(app, { typed, every = 20 }) {
  await xdotool('type', '--delay', 2 * every, typed);
  await until(app, `return ${characters('keyup')} >= arguments[0]`, `${typed.length} keys let go in the page`, [typed.length]);
}

// How many keys went down in the page before the drop's files were in.
const countKeysBeforeFiles = (app) => app.eval(`
  window.__keysBeforeFiles = null;
  if (window.__countingKeysBeforeFiles) return;
  window.__countingKeysBeforeFiles = true;
  document.addEventListener('drop', () => { window.__keysBeforeFiles = ${characters('keydown')}; }, true);`);

const valueOf = (app, selector) => app.eval('return document.querySelector(arguments[0]).value', [selector]);

async function checkDrop(app, row, i) {
  const { place } = row;
  await watchPage(app);
  await countKeysBeforeFiles(app);
  await place.open(app);
  const start = await pageState(app);
  const untouched = place.untouched && await valueOf(app, place.untouched);
  const file = join(run.work, place.file(i));
  await writeFile(file, '');
  await truncate(file, row.size);
  try {
    // The file manager's window has the keyboard when the drag starts; the
    // program takes it back with the drop.
    const typeAtOnce = async () => {
      await until(app, 'return document.hasFocus()', 'the keyboard with the program', [], KEY_WAIT_MS);
      await typeKeys(app, row);
    };
    await source.drag([file], await pagePoint(app, place.zone),
      () => app.eval('return document.querySelector(arguments[0]).classList.contains(arguments[1])', [place.zone, place.over]), 'the zone marked',
      { left: async () => !(await app.eval('return document.hasFocus()')), released: row.atOnce ? typeAtOnce : undefined, hold: row.hold });
    await place.taken(app, i);
    const focused = () => app.eval('return document.activeElement.matches(arguments[0])', [place.keysTo]);
    if (!row.atOnce) {
      assert.ok(await focused(), 'the focus on the field for the keys after the drop');
      await typeKeys(app, row);
    }
    const before = await app.eval('return window.__keysBeforeFiles');
    if (row.hold) assert.equal(before, row.typed.length, 'every key reached the page before the files');
    assert.equal(await valueOf(app, place.keysTo), row.typed,
      `the keys typed after the release, in order, in the field for them (${before} of them before the files were in)`);
    const now = await pageState(app);
    assert.deepEqual([await focused(), now.hash, now.behind], [true, start.hash, start.behind]);
    const { keys, behind } = await seen(app);
    assert.deepEqual(behind, []);
    // Keys typed before the drop's dialog opens have no dialog to be in:
    // the field they were typed in tells they went nowhere else.
    if (place.untouched) assert.equal(await valueOf(app, place.untouched), untouched, 'none of the keys in the field behind');
    else assert.deepEqual(keys.filter((k) => k.type === 'keydown' && !k.inside), []);
    return before;
  } finally {
    await rm(file, { force: true });
    await closeLeftDialogs(app);
    await dialogsAre(app, 0, 'the dialog closed');
  }
}

test('after a file is dropped from another program, the keys typed after the release go where the drop leads, however long the file is read: the firmware dialog\'s notes, or the rename dialog a name on the files tab opens', async (t) => {
  const { app } = run;
  source = await buildDragSource(run.work);
  const logins = { developer: logInAsDeveloper, vendor: logInAsVendor };
  let role = null;
  for (const [i, row] of DROPS.entries()) {
    await t.test(row.name, async (st) => {
      if (role !== row.place.role) {
        await logins[row.place.role](app);
        if (!role) await clickInPage(app, await pagePoint(app, '.titlebar-title'));
        role = row.place.role;
      }
      const before = await checkDrop(app, row, i);
      st.diagnostic(`${before} of ${row.typed.length} keys reached the page before its files`);
    });
  }
});

// A new picture (no name on the files tab) dropped with the cursor in the AI
// box, its upload held at the server, and keys typed after the release: the
// text typed, keys pressed by their X names ("Left", "ctrl+a", "Tab") and
// when: once the upload is out, or while the drag source is slow to list
// the file (the keys before the files wait, as a name might clash). What the
// AI box shows while the upload is still out, and, after Tab, where the
// focus is: as the keys were typed.
const AI_BOX = '#ai-input';
const NO_CLASH = [
  { name: 'letters, one key every 0.3 s, while the upload is out', steps: ['hello'], every: 300, box: 'hello' },
  { name: 'an arrow, while the upload is out', steps: ['ac', 'Left', 'b'], box: 'abc' },
  { name: 'Ctrl+A, while the upload is out', steps: ['xx', 'ctrl+a', 'z'], box: 'z' },
  { name: 'Tab, while the upload is out', steps: ['ab', 'Tab', 'c'], box: 'ab', tabbed: true },
  { name: 'an arrow, while the source lists the file', steps: ['ac', 'Left', 'b'], box: 'abc', listing: true },
  { name: 'Ctrl+A, while the source lists the file', steps: ['xx', 'ctrl+a', 'z'], box: 'z', listing: true },
];
const KEY_NAMES = /^(Left|Tab|ctrl\+a)$/;
const uploaded = async (standin, name) => (await standin.log()).some((r) => r.method === 'POST' && r.query.filename === name);

async function typeSteps(app, { steps, every = 20 }) {
  await until(app, 'return document.hasFocus()', 'the keyboard with the program', [], KEY_WAIT_MS);
  for (const step of steps) {
    if (KEY_NAMES.test(step)) await xdotool('key', step);
    else await xdotool('type', '--delay', 2 * every, step);
  }
}

// What the AI box holds and where the focus is: the box, or the id of what
// has it.
const LANDED = `const el = document.activeElement;
  const landed = { box: document.querySelector(arguments[0]).value, focus: el.matches(arguments[0]) ? 'box' : el.id || el.localName };`;
const landed = (app) => app.eval(`${LANDED} return landed;`, [AI_BOX]);

async function checkNoClashDrop(app, standin, proxy, row, i) {
  await watchPage(app);
  await countKeysBeforeFiles(app);
  await FILES_TAB.open(app);
  await press(app, 'Tab');
  const next = (await landed(app)).focus;
  await app.eval('const box = document.querySelector(arguments[0]); box.value = ""; box.focus();', [AI_BOX]);
  const name = `fresh-${i}.png`;
  const file = join(run.work, name);
  await writeFile(file, Buffer.alloc(4096, 9));
  const upload = proxy.holdBody('/api/vendor/models/acme-oven/assets', Infinity);
  try {
    await source.drag([file], await pagePoint(app, FILES_TAB.zone),
      () => app.eval('return document.querySelector(arguments[0]).classList.contains(arguments[1])', [FILES_TAB.zone, FILES_TAB.over]),
      'the zone marked', {
        left: async () => !(await app.eval('return document.hasFocus()')),
        released: row.listing ? () => typeSteps(app, row) : undefined,
        hold: row.listing,
      });
    await waitFor(() => upload.met, 'the upload out');
    if (row.listing) {
      assert.equal(await app.eval('return window.__keysBeforeFiles'), await app.eval(`return ${characters('keydown')}`),
        'every key reached the page before the files');
    } else await typeSteps(app, row);
    const lands = { box: row.box, focus: row.tabbed ? next : 'box' };
    await until(app, `${LANDED} return landed.box === arguments[1].box && landed.focus === arguments[1].focus;`, 'the keys as typed',
      [AI_BOX, lands], KEY_WAIT_MS).catch(async () => assert.deepEqual(await landed(app), lands, 'while the upload is out'));
    assert.equal(await uploaded(standin, name), false, 'the upload still out');
    assert.equal(await app.eval('return !!document.querySelector("#pd-rename:not(.hidden)")'), false, 'no rename dialog');
    upload.release();
    await toastIs(app, '已上传 1 个文件（草稿），提交审批后发布', 'ok');
    assert.deepEqual(await landed(app), lands, 'after the upload');
    assert.deepEqual((await seen(app)).behind, []);
  } finally {
    upload.release();
    await rm(file, { force: true });
  }
}

test('after a picture whose name is not on the files tab is dropped from another program, the keys typed go on into the AI box as typed while its upload is out: letters, an arrow, Ctrl+A, Tab', async (t) => {
  const { app, standin, proxy } = run;
  source ??= await buildDragSource(run.work);
  await logInAsVendor(app);
  await clickInPage(app, await pagePoint(app, '.titlebar-title'));
  for (const [i, row] of NO_CLASH.entries()) {
    await t.test(row.name, () => checkNoClashDrop(app, standin, proxy, row, i));
  }
});
