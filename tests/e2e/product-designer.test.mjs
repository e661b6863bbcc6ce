// The product page designer in the real program against the stand-in: a
// refused draft handed over from the model list, a title changed in JSON
// mode and drawn by the preview frame, the English preview, and the
// submission the stand-in holds, which a developer's approval publishes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import {
  DEVELOPER, VENDOR, click, closeProgram, logInAsVendor, logOut, toastIs, until,
} from './lib/page-steps.mjs';
import { startProgram, startStandin } from './lib/index.mjs';
import { DEFAULT_SEED } from '../../tools/standin/server.mjs';

const SEED = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
const OVEN = SEED.models.find((m) => m.id === 'acme-oven');

let standin;
before(async () => { standin = await startStandin(); });
after(() => standin?.stop());

// What the phone in the preview frame shows.
const phoneShows = (app, words, what) => until(app, `
  const page = document.querySelector('#pd-frame')?.contentDocument?.querySelector('#preview-page');
  return !!page && page.textContent.includes(arguments[0]);`, what, [words], 30000);

// Puts a whole text into a field at once, with the input event typing gives
// (a long JSON text typed key by key would take minutes through the driver).
const setValue = (app, selector, value) => app.eval(`
  const field = document.querySelector(arguments[0]);
  field.value = arguments[1];
  field.dispatchEvent(new Event('input', { bubbles: true }));`, [selector, value]);

async function asAccount(kind, account, method, path, body) {
  const login = await fetch(`${standin.origin}/api/${kind}/login`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email: account.email, password: account.password }),
  });
  const { token } = await login.json();
  const res = await fetch(standin.origin + path, {
    method, headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` }, body: body && JSON.stringify(body),
  });
  assert.equal(res.status, 200, `${method} ${path}`);
  return res.json();
}

test('a vendor lays out the demo model\'s product page in JSON, sees it on the phone in both languages, and submits it', async () => {
  const app = await startProgram({ edition: 'vendor' });
  try {
    await logInAsVendor(app);
    await until(app, 'return !!document.querySelector(\'[data-restore="sub-401"]\')', 'the model list');

    // The refused draft comes back into the designer; the hand-over is used up.
    await click(app, '[data-restore="sub-401"]');
    await until(app, 'return document.querySelector(".pd-toolbar .pill")?.textContent === "已还原被拒提交"', 'the restored draft');
    assert.equal(await app.eval('return document.querySelector(".pd-restore").textContent'),
      '被拒原因：赠品活动需要先报备，烤盘图也请换成实拍图 · 编辑区是上次提交的内容，改完重新提交。');
    assert.equal(await app.eval('return sessionStorage.getItem("halvesta_vendor_restore")'), null);
    await phoneShows(app, '新品上市', 'the restored card on the phone');

    // The model's own page again, from the header's screen button.
    await click(app, '[data-vh-screen="title"]');
    await until(app, 'return !!document.querySelector("#vt-submit")', 'the title screen');
    await click(app, '[data-vh-screen="detail"]');
    await until(app, 'return !!document.querySelector("#pd-submit") && !document.querySelector(".pd-restore")', 'the designer');
    await phoneShows(app, '产品介绍', 'the model\'s page on the phone');
    assert.equal(await app.eval('return document.querySelector("#pd-dirty").textContent'), '无改动');

    await click(app, '[data-mode="json"]');
    const layout = JSON.parse(await app.eval('return document.querySelector("#pd-design-json").value'));
    assert.deepEqual(layout, OVEN.productLayout);
    layout[2].title = '产品亮点';
    await setValue(app, '#pd-design-json', JSON.stringify(layout, null, 2));
    await phoneShows(app, '产品亮点', 'the changed title on the phone');
    assert.equal(await app.eval('return document.querySelector("#pd-dirty").textContent'), '有未提交改动');

    // English: the preview draws the translated texts, and a new translation.
    await click(app, '[data-lang="en"]');
    await phoneShows(app, 'Care and cleaning', 'the English page on the phone');
    await click(app, '[data-mode="cards"]');
    await until(app, 'return document.querySelectorAll("#pd-cards .pd-tr-row").length > 0', 'the translation list');
    const field = await app.eval(`return [...document.querySelectorAll('#pd-cards .pd-tr-row')].findIndex((r) => r.firstElementChild.textContent === '产品亮点')`);
    await setValue(app, `#pd-cards [data-tr="${field}"]`, 'Highlights');
    await phoneShows(app, 'Highlights', 'the new translation on the phone');

    await click(app, '#pd-submit');
    await toastIs(app, '产品页排版已提交，等开发者审批');
    await until(app, 'return location.hash === "#vendor/models"', 'the model list after the submission');
    const sent = (await standin.log()).filter((e) => e.method === 'POST' && e.path === '/api/vendor/models/acme-oven/info-submissions');
    assert.deepEqual(sent.map((e) => JSON.parse(e.body)), [{ patch: { productLayout: layout, i18n: { 产品亮点: 'Highlights' } }, baseVersion: 3 }]);

    // The stand-in holds the patch; the developer's approval makes it the model's page.
    const { requests } = await asAccount('tool', DEVELOPER, 'GET', '/api/dev/submissions?status=pending');
    const mine = requests.find((r) => r.kind === 'model_info' && r.payload?.productLayout);
    assert.deepEqual(mine.payload, { productLayout: layout, i18n: { 产品亮点: 'Highlights' } });
    await asAccount('tool', DEVELOPER, 'POST', `/api/dev/submissions/${encodeURIComponent(mine.id)}/approve`, { note: '' });
    const bundle = await asAccount('vendor', VENDOR, 'GET', '/api/vendor/models/acme-oven/bundle');
    assert.deepEqual([bundle.model.productLayout, bundle.baseVersion], [layout, 4]);

    await logOut(app);
  } finally {
    await closeProgram(app);
  }
});
