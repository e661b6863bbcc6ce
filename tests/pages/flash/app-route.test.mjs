// The flashing page inside the program's own front-end: reached after a
// developer login through the router, kept across page changes, and its
// retry timer still running after a logout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  flashRig, fileQueue, inFile, registrations, flashRows, flashOnce, toastShown, MAC, MAC_HOST, PORT,
} from './harness.mjs';
import { RETRY_EVERY_MS } from '../../../src/js/views/flash-queue.js';

const rig = flashRig();

// The flashing page drawn by the router, once it has read the model's
// package and listed the ports: the router shows 开始烧录 before, and a press
// then is refused.
async function openRouted(options = {}) {
  const opened = await rig.open({ ports: [PORT], flashMac: MAC_HOST }, { app: true, ...options });
  await opened.page.waitForFunction((port) => document.getElementById('fl-port').value === port, PORT.path);
  return opened;
}

test('flash from the routed page; the records stay when the user comes back', async () => {
  const { page } = await openRouted();
  await flashOnce(page);
  await toastShown(page, '已全部上传', 'ok');
  await page.evaluate(() => { location.hash = '#dev/vendors'; });
  await page.waitForFunction(() => !document.getElementById('fl-start'));
  await page.evaluate(() => { location.hash = '#dev/flash'; });
  await page.waitForSelector('#fl-start');
  await page.waitForFunction(() => document.querySelectorAll('#fl-body .pill').length === 1);
  assert.deepEqual(await flashRows(page), [[MAC, '已入库']]);
  assert.equal(await page.locator('#fl-log').textContent(), '', 'the log starts empty on a new page');
  await page.close();
});

test('after a logout the timer keeps the entry queued without sending it', async () => {
  const { page } = await openRouted({ clock: true, faults: [{ route: 'POST /api/dev/devices', status: 503 }] });
  await flashOnce(page);
  await page.click('#logout');
  await page.waitForSelector('#login-btn');
  await rig.standin.clearFaults();
  await page.clock.runFor(RETRY_EVERY_MS);
  await inFile(page, MAC, { error: '未登录' });
  const [entry, ...others] = await fileQueue(page);
  assert.deepEqual([entry.status, others], [0, []]);
  assert.equal((await registrations(rig.standin)).length, 1, 'only the refused upload before the logout');
  await page.close();
});
