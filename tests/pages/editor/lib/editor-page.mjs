// Opens the template editor of the real front-end against the test file's
// stand-in, on a paused page clock, and reads what the editor, its preview
// frame and its AI pane show.
import { openConsole } from '../../developer/lib/console.mjs';
import { recordFramePosts } from '../../lib/frame-posts.mjs';
import { replaceText } from '../../lib/text-entry.mjs';

export { dialog, lastToast, openConsole, SEED, sent, settle, shellFixture, toasts, until } from '../../developer/lib/console.mjs';

export const KEY = 'sk-editor-test-9c1e';
export const editorHash = (modelId, templateId) => `#dev/config/${encodeURIComponent(modelId)}/edit/${encodeURIComponent(templateId)}`;
export const PUBLISH = (modelId, templateId) => `POST /api/dev/models/${encodeURIComponent(modelId)}/templates/${encodeURIComponent(templateId)}/versions`;

// The editor of a template, loaded and drawn. key: an AI key already stored;
// beforeLoad(page): routes of the test, set before the app loads.
export async function openEditor(fx, { modelId = 'acme-oven', templateId = 'acme-oven', key = '', clock = true, beforeLoad, as = 'developer' } = {}) {
  const page = await openConsole(fx, {
    as, hash: '#dev/none', clock,
    beforeLoad: async (p) => {
      await recordFramePosts(p, '/preview/index.html');
      if (beforeLoad) await beforeLoad(p);
    },
  });
  if (key) await page.evaluate((k) => window.__fake.store.set('halvesta_deepseek_key', k), key);
  await page.evaluate((h) => { location.hash = h; }, editorHash(modelId, templateId));
  await page.waitForSelector('#tpl-json');
  return page;
}

// What the editor posted to its preview frame, oldest first.
export const previewPosts = (page) => page.evaluate(() => (window.__posts ?? [])
  .filter((p) => p.fromParent && p.data?.type === 'halvesta-preview'));

// Waits for the frame's ready message and the editor's first post after it.
export const previewReady = (page) => page.waitForFunction(() => (window.__posts ?? [])
  .some((p) => p.fromParent && p.data?.type === 'halvesta-preview'));

export const run = (page, ms) => page.clock.runFor(ms);

export const editorText = (page) => page.$eval('#tpl-json', (t) => t.value);
export const textOf = (page, selector) => page.$eval(selector, (e) => e.textContent);
export const statusLine = (page) => page.$eval('#tpl-status', (e) => [e.textContent, e.className]);
export const dirtyMarker = (page) => page.$eval('#tpl-dirty', (e) => [e.textContent, e.className]);
// The highlight layer's added lines.
export const greenLines = (page) => page.$$eval('#json-highlight .diff-add', (spans) => spans.map((s) => s.textContent));

// Replaces the JSON text as typing does (one input event).
export const typeJson = (page, text) => replaceText(page, '#tpl-json', text);

// The JSON text with one change made to the parsed template.
export async function editTemplate(page, change) {
  const template = JSON.parse(await editorText(page));
  change(template);
  await typeJson(page, JSON.stringify(template, null, 2));
  return template;
}

// The proposal layer's diff view: the rows outlined as the focused change,
// how far below the view's top the first of them sits, how far it is scrolled.
export const focusedChange = (page) => page.$eval('#ai-preview-diff', (view) => {
  const rows = [...view.querySelectorAll('.is-focused')];
  return {
    rows: rows.map((r) => Number(r.dataset.index)),
    offset: rows.length ? Math.round(rows[0].getBoundingClientRect().top - view.getBoundingClientRect().top - view.clientTop) : null,
    scrolled: view.scrollTop,
  };
});

// A layer just opened on a paused clock: the positions of the diff view's
// changed rows, and what focusedChange gives at once and, after the view
// has been scrolled back to its top, 60 ms later.
export async function openingFocus(page) {
  const changed = await page.$$eval('#ai-preview-diff .diff-add, #ai-preview-diff .diff-del', (rows) => rows.map((r) => Number(r.dataset.index)));
  const seen = [await focusedChange(page)];
  await page.$eval('#ai-preview-diff', (view) => { view.scrollTop = 0; });
  await page.clock.runFor(60);
  seen.push(await focusedChange(page));
  return { changed, seen };
}

// The chat log as [kind, text] entries, without the typing entry's dots.
export const chat = (page) => page.$$eval('#ai-log .ai-msg', (entries) => entries.map((e) => {
  const kind = ['user', 'assistant', 'error', 'note'].find((k) => e.classList.contains(k));
  return [e.classList.contains('ai-typing') ? 'typing' : kind, e.firstChild?.textContent ?? ''];
}));
