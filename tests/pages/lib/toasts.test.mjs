// The shared toast wait reads what the page recorded: a toast that came
// and went before the wait began is found, and each wait takes one toast.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openApp, shellFixture } from '../shell/lib/app-page.mjs';
import { recordToasts, toastShown, toasts } from './toasts.mjs';

const fx = shellFixture();

test('a toast gone before the wait is found, and two waits need two toasts', async () => {
  const page = await openApp(fx.browser, fx.standin, { clock: true });
  await page.waitForSelector('#login-btn');
  page.setDefaultTimeout(2000);
  await page.evaluate(async () => { window.ui = await import('./js/ui.js'); });
  await page.evaluate(recordToasts);
  for (const [text, kind] of [['已上传', 'ok'], ['失败', 'err'], ['已上传', 'ok']]) {
    await page.evaluate(([t, k]) => window.ui.toast(t, k), [text, kind]);
    await page.clock.runFor(2000);
  }
  assert.equal(await page.$eval('#toast', (t) => t.className), '', 'every toast has hidden again');
  await toastShown(page, '已上传', 'ok');
  await toastShown(page, '已上传', 'ok');
  await assert.rejects(toastShown(page, '失败', 'err'), /no toast "失败" \(err\) after the last one waited for/);
  assert.deepEqual(await toasts(page), [['已上传', 'show ok'], ['失败', 'show err'], ['已上传', 'show ok']]);
  await page.close();
});
