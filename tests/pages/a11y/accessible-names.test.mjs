// Every control of both consoles, their editors and the preview frames
// has a name of its own for assistive technology: each page and editor
// state is walked in one page per role and checked by axe's naming rules,
// plus names given by a tooltip alone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openConsole, shellFixture } from '../developer/lib/console.mjs';
import { editorHash, editTemplate } from '../editor/lib/editor-page.mjs';
import { fixture } from '../preview/fixtures/controls-page.mjs';
import { vendorPage } from '../vendor/lib.mjs';
import { namingFindings } from './naming-check.mjs';

const fx = shellFixture();

const DEVELOPER_PAGES = [
  ['#dev/grants', '#grant-email'],
  ['#dev/vendors', 'tbody tr'],
  ['#dev/models', '[data-act="edit"]'],
  ['#dev/config/acme-oven', '[data-act="edit"]'],
  ['#dev/config/acme-kettle', '[data-act="copy"]'],
  ['#dev/devices', '#dev-pinned'],
  ['#dev/accounts', 'tbody tr'],
  ['#dev/app-release', '.release-live'],
  ['#dev/submissions', '#sub-body tr'],
  ['#dev/audit', '#audit-body tr'],
  ['#dev/flash', '#fl-start'],
];

const VENDOR_PAGES = [
  ['#vendor/models', '#vm-model-body tr'],
  ['#vendor/devices', '#vd-body tr'],
  ['#vendor/model:acme-oven/title', '#vt-submit'],
];

// Walks a page through its states; check(where) records what it finds, each
// element (the title bar's, say) once, on the first page it was seen.
function recorder(page) {
  const findings = new Map();
  return {
    get findings() { return [...findings].map(([what, where]) => `${where}: ${what}`); },
    async check(where) {
      for (const found of await namingFindings(page, where)) if (!findings.has(found.what)) findings.set(found.what, found.where);
    },
    // The router draws every page into a new main element (a copy of the
    // old one, attributes and all); the old one is remembered, so `ready`
    // is looked for on the new page only.
    async open(hash, ready) {
      await page.evaluate((h) => {
        window.__leftMain = document.getElementById('main');
        location.hash = h;
      }, hash);
      await page.waitForFunction((selector) => {
        const main = document.getElementById('main');
        return main !== window.__leftMain && main.querySelector(selector) !== null;
      }, ready);
    },
  };
}

const frameOf = (page, path) => page.frameLocator(`iframe[src="${path}"]`);

async function walkTemplateEditor(page, walk, templateId) {
  await walk.open(editorHash(templateId === 'qx-01' ? 'QX-01' : templateId, templateId), '#tpl-json');
  await frameOf(page, 'preview/index.html').locator('#preview-page .ctl').first().waitFor();
  await walk.check(`template editor ${templateId}`);
}

test('every page and editor of the developer console names its controls', async () => {
  // Started off the first page, so that its opening is a move like every other.
  const page = await openConsole(fx, { as: 'admin', hash: '#dev/none' });
  const walk = recorder(page);
  for (const [hash, ready] of DEVELOPER_PAGES) {
    await walk.open(hash, ready);
    await walk.check(hash);
  }
  await walkTemplateEditor(page, walk, 'qx-01');
  await walkTemplateEditor(page, walk, 'acme-oven');
  // The preview's writable controls of every kind, drawn from the editor's text.
  const { controls } = fixture('controls-writable').template;
  await editTemplate(page, (template) => { template.controls = controls; });
  await frameOf(page, 'preview/index.html').locator('.ctl-textarea').waitFor();
  await walk.check('template editor with every writable control');
  assert.deepEqual(walk.findings, []);
});

async function walkDesigner(page, walk) {
  await walk.open('#vendor/model:acme-oven/detail', '#pd-cards .pd-card-row');
  await frameOf(page, 'preview/product.html').locator('#preview-page .device-head').waitFor();
  await walk.check('designer');
  // One card at a time opens into its editor.
  const rows = await page.$$eval('#pd-cards .pd-card-row', (list) => list.map((r) => r.querySelector('.pd-caret') !== null));
  for (const [i, opens] of rows.entries()) {
    if (!opens) continue;
    const row = `#pd-cards .pd-card-row[data-index="${i}"]`;
    await page.click(`${row} .pd-card-type`);
    await page.waitForSelector(`${row}.is-expanded`);
    await walk.check(`designer, card ${i} open`);
    if (await page.$(`${row} [data-card-act="group"]`)) {
      await page.click(`${row} [data-card-act="group"]`);
      await page.waitForSelector('#pd-modal:not(.hidden)');
      await walk.check('designer, group page');
      await page.click('#pdg-close');
      await page.waitForSelector('#pd-modal.hidden', { state: 'attached' });
    }
  }
  await page.click('[data-mode="json"]');
  await page.waitForSelector('#pd-design-json', { state: 'visible' });
  await walk.check('designer, JSON');
  await page.click('[data-mode="cards"]');
  await page.click('[data-tab="media"]');
  await page.waitForSelector('#pd-media .pd-file-name');
  await walk.check('designer, files');
  await page.click('[data-tab="layout"]');
  await page.click('[data-lang="en"]');
  await page.waitForSelector('#pd-cards .pd-tr-zh');
  await walk.check('designer, English');
}

test('every page and editor of the vendor console and the login page name their controls', async () => {
  const page = await vendorPage(fx, { hash: '#vendor/devices' });
  const walk = recorder(page);
  for (const [hash, ready] of VENDOR_PAGES) {
    await walk.open(hash, ready);
    await walk.check(hash);
  }
  await page.click('[data-lang="en"]');
  await page.waitForSelector('[data-lang="en"].active');
  await walk.check('title screen, English');
  await walk.open('#vendor/model:acme-oven/recipes', '.rec-seg-table input');
  await walk.check('recipe editor');
  await page.click('.rec-lang [data-lang="en"]');
  await page.waitForSelector('.rec-lang [data-lang="en"].active');
  await walk.check('recipe editor, English');
  await walkDesigner(page, walk);
  await page.click('#logout');
  await page.waitForSelector('#login-btn');
  await walk.check('login page');
  assert.deepEqual(walk.findings, []);
});
