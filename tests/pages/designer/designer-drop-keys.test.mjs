// The keys typed after files are dropped on the designer's files tab from
// another program, while the cursor is in the AI box. While a rename dialog
// of the drop may still open from what the page knows (until the files are
// in and the tab's list says whether a name clashes), they wait: a clash
// seen in the list opens a dialog that gets them in order, Enter too, and
// none reaches the AI box behind. Otherwise, and never later than that, they
// go on into the AI box as typed, also while the upload is out: a clash the
// server reports later gets only the keys typed once its dialog is open. A
// key the replay cannot redo (an arrow, a shortcut, Tab, an input method's,
// a letter typed onto a list) or a press of the pointer hands on the keys
// waiting at once and ends the wait.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openDesigner, run, shellFixture } from './lib.mjs';
import { until } from '../developer/lib/console.mjs';
import { heldRequests } from '../lib/held-requests.mjs';

const fx = shellFixture();
const ASSETS_PATH = '/api/vendor/models/acme-oven/assets';
const uploads = async () => (await fx.standin.log())
  .filter((e) => e.method === 'POST' && e.path === ASSETS_PATH).map((e) => e.query.filename);

async function filesTabWithCursorInAiBox() {
  const page = await openDesigner(fx);
  await page.click('[data-tab="media"]');
  await page.waitForFunction(() => document.querySelector('#pd-file-count')?.textContent === '（4）');
  await page.focus('#ai-input');
  return page;
}

// As the bridge hands a drop from another program to the page: the release
// announced on the zone, then, once its files are read, the drop (or the
// host's refusal, for no files).
const letGo = (page) => page.$eval('#pd-media .pd-drop', (zone) => zone.dispatchEvent(new CustomEvent('halvesta:dropping', { bubbles: true })));
const deliver = (page, names) => page.$eval('#pd-media .pd-drop', (zone, list) => {
  if (!list) {
    window.dispatchEvent(new CustomEvent('halvesta:drop-refused', { detail: { message: '不能拖入文件夹：photos' } }));
    return;
  }
  const transfer = new DataTransfer();
  for (const [i, name] of list.entries()) transfer.items.add(new File([new Uint8Array(300 + i)], name, { type: 'image/png' }));
  zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
}, names);

// The rename dialog's field (null while the dialog is closed), the AI box,
// and whether the focus is in the one or the other.
const keysLanded = (page) => page.evaluate(() => {
  const field = document.querySelector('#pd-rename:not(.hidden) input');
  const box = document.querySelector('#ai-input');
  const el = document.activeElement;
  return { prompt: field?.value ?? null, box: box.value, focus: el === field ? 'prompt' : el === box ? 'box' : el.id || el.localName };
});

// The files dropped (null: the host refuses the drop), the keys typed
// between the release and the drop's files (as while they are read),
// whether the server reports every name as taken, and then: where the keys
// landed, once the page is there, and the uploads sent.
const ROWS = [
  {
    name: 'a name on the tab: the dialog gets the keys typed before it opened',
    files: ['oven-cover.png'], keys: 'qrs',
    lands: { prompt: 'qrs', box: '', focus: 'prompt' }, sent: [],
  },
  {
    name: 'two names on the tab: each dialog gets its name and Enter, in order',
    files: ['oven-cover.png', 'oven-detail.png'], keys: 'one\nTwo\n',
    lands: { prompt: null, box: '', focus: 'box' }, sent: ['one.png', 'Two.png'],
  },
  {
    name: 'a clash the server reports: they go on into the AI box, the dialog after the upload opens as it is',
    files: ['fresh.png'], serverClash: true, keys: 'srv',
    lands: { prompt: 'fresh2', box: 'srv', focus: 'prompt' }, sent: ['fresh.png'],
  },
  {
    name: 'no clash: they go on into the AI box',
    files: ['fresh.png'], keys: 'abc',
    lands: { prompt: null, box: 'abc', focus: 'box' }, sent: ['fresh.png'],
  },
  {
    name: 'a drop the host refuses: they go on into the AI box',
    files: null, keys: 'xyz',
    lands: { prompt: null, box: 'xyz', focus: 'box' }, sent: [],
  },
];

for (const row of ROWS) {
  test(`keys typed after a drop on the files tab: ${row.name}`, async () => {
    if (row.serverClash) {
      await fx.standin.fault({ route: `POST ${ASSETS_PATH}`, status: 409, body: { error: '文件名已存在', code: 'duplicate_file' } });
    }
    const page = await filesTabWithCursorInAiBox();
    await letGo(page);
    await page.keyboard.type(row.keys);
    await deliver(page, row.files);
    await until(async () => (await uploads()).length === row.sent.length).catch(() => {});
    await page.waitForFunction((lands) => {
      const field = document.querySelector('#pd-rename:not(.hidden) input');
      return (field?.value ?? null) === lands.prompt && document.querySelector('#ai-input').value === lands.box;
    }, row.lands).catch(() => {});
    // The focus goes back one task after a dialog closes.
    await run(page, 1);
    assert.deepEqual(await keysLanded(page), row.lands);
    assert.deepEqual(await uploads(), row.sent);
    await page.close();
  });
}

test('keys typed after a drop whose later file clashes wait through the earlier upload, and go into the AI box at once when the pointer is pressed', async () => {
  const upload = heldRequests(new RegExp(`${ASSETS_PATH}\\?kind=`));
  const page = await filesTabWithCursorInAiBox();
  await upload.prepare(page);
  await letGo(page);
  await page.keyboard.type('ab');
  await deliver(page, ['fresh.png', 'oven-cover.png']);
  await upload.requested;
  assert.equal(await page.$eval('#ai-input', (box) => box.value), '', 'the keys wait for the dialog the second name opens');
  await page.click('#ai-input');
  await page.keyboard.type('c');
  assert.deepEqual(await keysLanded(page), { prompt: null, box: 'abc', focus: 'box' });
  upload.release();
  await page.waitForSelector('#pd-rename:not(.hidden) input');
  assert.deepEqual(await keysLanded(page), { prompt: 'oven-cover2', box: 'abc', focus: 'prompt' });
  await page.close();
});


// The drop's last dialog left without a name (Escape, or 取消 clicked): no
// dialog of it can open any more, so the keys typed next go into the AI box
// as typed while the run reads the list again (held at the server).
const WAYS_OUT = [
  { name: 'Escape', leave: (page) => page.keyboard.press('Escape') },
  { name: '取消', leave: (page) => page.click('#pd-rename [data-rn="cancel"]') },
];
for (const files of [['oven-cover.png'], ['fresh.png', 'oven-cover.png']]) {
  for (const way of WAYS_OUT) {
    test(`keys typed once the dialog of a drop of ${files.join(' and ')} is left by ${way.name} go into the AI box while the list is read again`, async () => {
      const page = await filesTabWithCursorInAiBox();
      await letGo(page);
      await deliver(page, files);
      await page.waitForSelector('#pd-rename:not(.hidden) input');
      const reread = heldRequests(new RegExp(`${ASSETS_PATH}$`));
      await reread.prepare(page);
      await way.leave(page);
      await reread.requested;
      // The focus goes back one task after the dialog closes.
      await run(page, 1);
      await page.keyboard.type('yz');
      assert.deepEqual(await keysLanded(page), { prompt: null, box: 'yz', focus: 'box' }, 'while the list is read again');
      reread.release();
      await until(async () => (await uploads()).length === files.length - 1);
      assert.deepEqual(await keysLanded(page), { prompt: null, box: 'yz', focus: 'box' });
      await page.close();
    });
  }
}
// Where the focus goes from the AI box with Tab, found by pressing it.
async function afterTab(page) {
  await page.keyboard.press('Tab');
  const next = await page.evaluate(() => document.activeElement.id || document.activeElement.localName);
  await page.focus('#ai-input');
  return next;
}

// A row's keys: a text typed, a key pressed by name, or a key of an input
// method's composition (as the web view reports one).
const press = (key) => ({ press: key });
const COMPOSING = { composing: true };
async function typeStep(page, step) {
  if (typeof step === 'string') await page.keyboard.type(step);
  else if (step.press) await page.keyboard.press(step.press);
  else {
    await page.$eval('#ai-input', (box) => box.dispatchEvent(new KeyboardEvent('keydown', {
      key: 'Process', code: 'KeyA', keyCode: 229, isComposing: true, bubbles: true, cancelable: true,
    })));
  }
}

// Keys of each kind typed after a picture that clashes with nothing is
// dropped, while the files are still read or once its upload is out (held
// at the server): the AI box shows them as typed before the upload ends;
// Tab moves the focus on, and a key after it goes where the focus is.
const KEYS = [
  { name: 'letters', steps: ['hello'], box: 'hello' },
  { name: 'an arrow', steps: ['ac', press('ArrowLeft'), 'b'], box: 'abc' },
  { name: 'Ctrl+A', steps: ['xx', press('Control+A'), 'z'], box: 'z' },
  { name: 'Tab', steps: ['ab', press('Tab'), 'c'], box: 'ab', tabbed: true },
  { name: 'an input method\'s key', steps: ['ab', COMPOSING, 'c'], box: 'abc' },
];

for (const row of KEYS) {
  for (const when of ['while the files are read', 'while the upload is out']) {
    test(`keys typed after a drop with no name clash, ${when}, act as typed before the upload ends: ${row.name}`, async () => {
      const upload = heldRequests(new RegExp(`${ASSETS_PATH}\\?kind=`));
      const page = await filesTabWithCursorInAiBox();
      const next = await afterTab(page);
      await upload.prepare(page);
      await letGo(page);
      const typeAll = async () => {
        for (const step of row.steps) await typeStep(page, step);
      };
      if (when === 'while the files are read') await typeAll();
      await deliver(page, ['fresh.png']);
      await upload.requested;
      if (when === 'while the upload is out') await typeAll();
      const lands = { prompt: null, box: row.box, focus: row.tabbed ? next : 'box' };
      assert.deepEqual(await keysLanded(page), lands);
      assert.deepEqual(await uploads(), [], 'the upload is still out');
      upload.release();
      await until(async () => (await uploads()).length === 1);
      assert.deepEqual(await keysLanded(page), lands);
      await page.close();
    });
  }
  // A key the replay cannot redo, while a dialog for a name on the tab may
  // still open: the keys before it go into the AI box with it, and the wait
  // is over; the dialog opens as it is.
  if (row.steps.every((step) => typeof step === 'string')) continue;
  test(`keys typed while a dropped file whose name is on the tab is read, with a key the replay cannot redo, act as typed: ${row.name}`, async () => {
    const page = await filesTabWithCursorInAiBox();
    const next = await afterTab(page);
    await letGo(page);
    for (const step of row.steps) await typeStep(page, step);
    assert.deepEqual(await keysLanded(page), { prompt: null, box: row.box, focus: row.tabbed ? next : 'box' });
    await deliver(page, ['oven-cover.png']);
    await page.waitForSelector('#pd-rename:not(.hidden) input');
    assert.deepEqual(await keysLanded(page), { prompt: 'oven-cover2', box: row.box, focus: 'prompt' });
    await page.close();
  });
}

test('a letter typed onto a list after a drop picks its option at once, as the platform does', async () => {
  const page = await filesTabWithCursorInAiBox();
  await page.focus('#pd-locale');
  await letGo(page);
  await page.keyboard.type('e');
  assert.equal(await page.$eval('#pd-locale', (s) => s.value), 'en', 'while the files are read');
  await deliver(page, ['fresh.png']);
  await until(async () => (await uploads()).length === 1);
  assert.equal(await page.$eval('#pd-locale', (s) => s.value), 'en');
  await page.close();
});
