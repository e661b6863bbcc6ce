// The keys typed after files are dropped on the designer's files tab from
// another program, while the cursor is in the AI box: from the release on
// they go to the rename dialogs the drop opens (a clash seen in the list, or
// one the server reports), in order, Enter too, also those typed before the
// dialog opens; none reaches the AI box behind. When the drop opens no
// dialog, they go on into the AI box once the drop's uploads are over, or
// at once when the user presses the pointer meanwhile.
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
    name: 'a clash the server reports: the dialog after the upload gets them',
    files: ['fresh.png'], serverClash: true, keys: 'srv',
    lands: { prompt: 'srv', box: '', focus: 'prompt' }, sent: ['fresh.png'],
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

test('keys typed after a drop that opens no dialog go into the AI box at once when the pointer is pressed while its upload is out', async () => {
  const upload = heldRequests(new RegExp(`${ASSETS_PATH}\\?kind=`));
  const page = await filesTabWithCursorInAiBox();
  await upload.prepare(page);
  await letGo(page);
  await page.keyboard.type('ab');
  await deliver(page, ['fresh.png']);
  await upload.requested;
  assert.equal(await page.$eval('#ai-input', (box) => box.value), '', 'the keys wait while the drop may still ask');
  await page.click('#ai-input');
  await page.keyboard.type('c');
  assert.deepEqual(await keysLanded(page), { prompt: null, box: 'abc', focus: 'box' });
  upload.release();
  await page.close();
});
