// The template preview before and around its first message: the stored or
// system theme at start, and messages it must ignore.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openHarness } from './harness/session.mjs';

const TEMPLATE = { schema: 1, templateId: 't', templateVersion: '0.0.1', controls: [] };
const state = (h) => h.preview().evaluate(() => ({
  theme: document.documentElement.getAttribute('data-theme'),
  title: document.title,
  stored: localStorage.getItem('halvesta_theme'),
  children: document.getElementById('preview-page').children.length,
}));

test('with nothing stored the page follows the system scheme; later it starts in the last sent theme', async () => {
  const h = await openHarness({ beforeLoad: (p) => p.emulateMedia({ colorScheme: 'light' }) });
  try {
    assert.deepEqual(await state(h), { theme: 'light', title: '模板预览', stored: null, children: 0 });
    await h.page.emulateMedia({ colorScheme: 'dark' });
    await h.frame.locator('html[data-theme="dark"]').waitFor({ state: 'attached' });

    await h.send({ type: 'halvesta-preview', template: TEMPLATE, theme: 'light' });
    await h.frame.locator('.device-head').waitFor();
    await h.page.emulateMedia({ colorScheme: 'dark' });
    await h.preview().evaluate(() => location.reload());
    await h.waitFor('halvesta-preview-ready', 2);
    assert.deepEqual(await state(h), { theme: 'light', title: '模板预览', stored: 'light', children: 0 });
  } finally {
    await h.close();
  }
});

test('messages from other windows, of other types or without object data change nothing', async () => {
  const h = await openHarness({ beforeLoad: (p) => p.emulateMedia({ colorScheme: 'light' }) });
  try {
    const draw = { type: 'halvesta-preview', template: TEMPLATE, theme: 'dark', locale: 'en' };
    await h.page.evaluate((m) => {
      window.harness.sendFromOther(m);
      window.harness.sendFromSelf(m);
      window.harness.sendFromOther({ ...m, template: 'bad' });
      window.harness.send({ ...m, type: 'halvesta-product-preview' });
      window.harness.send({ ...m, type: 'halvesta-preview-ready' });
      window.harness.send('halvesta-preview');
      window.harness.send(null);
      window.harness.send(['halvesta-preview']);
      // A message the page does take, and fails on before touching theme or page.
      window.harness.send({ type: 'halvesta-preview', template: null, theme: 'dark' });
    }, draw);
    const reply = await h.waitFor('halvesta-preview-error', 1);
    assert.equal(reply.message, '模板不是对象');
    const received = await h.received();
    assert.deepEqual(received.map((m) => m.type), ['halvesta-preview-ready', 'halvesta-preview-error']);
    const after = await state(h);
    assert.deepEqual([after.theme, after.stored, after.title], ['light', null, '模板预览']);
    assert.equal(await h.preview().evaluate(() => localStorage.getItem('halvesta_locale')), null);
  } finally {
    await h.close();
  }
});
