// The developer console in the real program: the demo administrator reviews
// a pending submission, and the badge and the audit log follow.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { startProgram, startStandin } from './lib/index.mjs';
import { waitFor } from './lib/webdriver.mjs';
import { DEFAULT_SEED } from '../../tools/standin/server.mjs';

const SEED = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
const ADMIN = SEED.accounts.find((a) => a.toolRole === 'admin');
const PENDING = SEED.submissions.filter((s) => s.status === 'pending').sort((a, b) => b.submittedAt.localeCompare(a.submittedAt));

let standin;
before(async () => { standin = await startStandin(); });
after(() => standin?.stop());

// Waits until a script in the page gives a true value.
const until = (app, script, what, args = []) => waitFor(() => app.eval(script, args), what, 30000);

// A real click (or typing) through the driver, as a user does it.
async function element(app, selector) {
  return Object.values(await app.session.cmd('POST', '/element', { using: 'css selector', value: selector }))[0];
}
const click = async (app, selector) => app.session.cmd('POST', `/element/${await element(app, selector)}/click`, {});
const type = async (app, selector, text) => app.session.cmd('POST', `/element/${await element(app, selector)}/value`, { text });

const badge = (app) => app.eval('return document.querySelector(\'[data-nav="#dev/submissions"] .nav-badge\').textContent');

test('the demo administrator approves a pending submission; the badge drops and the audit log shows it', async () => {
  const app = await startProgram({ edition: 'all' });
  try {
    await until(app, 'return !!(document.getElementById("dev-email") || document.getElementById("logout"))', 'the first page');
    await app.eval('document.getElementById("logout")?.click()');
    await until(app, 'return !!document.getElementById("dev-email")', 'the login page');
    await app.eval(`
      document.getElementById('dev-email').value = arguments[0];
      document.getElementById('dev-password').value = arguments[1];`, [ADMIN.email, ADMIN.password]);
    await click(app, '#login-btn');
    await until(app, 'return document.querySelectorAll("#main [data-act=vendor-email]").length === arguments[0]', 'the vendor page', [SEED.manufacturers.length]);
    await until(app, 'return document.querySelector(\'[data-nav="#dev/submissions"] .nav-badge\').textContent === arguments[0]', 'the badge', [String(PENDING.length)]);

    await click(app, '[data-nav="#dev/submissions"]');
    await until(app, 'return document.querySelectorAll("#sub-body [data-act=approve]").length === arguments[0]', 'the pending list', [PENDING.length]);
    const image = PENDING.find((s) => s.preview?.kind === 'image');
    await click(app, `#sub-body [data-act="preview"][data-id="${image.id}"]`);
    await until(app, 'return document.querySelector(".preview-card img")?.naturalWidth > 0', 'the picture from the server');
    await click(app, '.modal-mask [data-close]');

    const target = PENDING[0];
    await click(app, `#sub-body [data-act="approve"][data-id="${target.id}"]`);
    await until(app, 'return document.activeElement?.classList.contains("modal-input")', 'the note dialog');
    assert.equal(await app.eval('return document.querySelector(".modal-title").textContent'), '通过审批');
    await type(app, '.modal-input', '端到端：可以发布\uE007');
    await until(app, 'return document.getElementById("toast")?.textContent === "已通过并发布"', 'the approval toast');
    await until(app, 'return ![...document.querySelectorAll("#sub-body td.mono")].some((td) => td.textContent === arguments[0])', 'the list without it', [target.id]);
    const approval = (await standin.log()).find((e) => e.method === 'POST' && e.path.endsWith('/approve'));
    assert.deepEqual([approval.path, JSON.parse(approval.body)], [`/api/dev/submissions/${encodeURIComponent(target.id)}/approve`, { note: '端到端：可以发布' }]);

    await click(app, '[data-nav="#dev/audit"]');
    await until(app, 'return document.querySelector(\'[data-nav="#dev/submissions"] .nav-badge\').textContent === arguments[0]', 'the badge to drop', [String(PENDING.length - 1)]);
    assert.equal(await badge(app), String(PENDING.length - 1));
    await until(app, 'return document.querySelector("#audit-body tr")?.children[4].textContent === "通过审批"', 'the approval in the audit log');
    const row = await app.eval('return [...document.querySelector("#audit-body tr").children].map((td) => td.textContent)');
    assert.deepEqual(row.slice(1, 4), ['管理', ADMIN.email, target.modelLabel]);
    assert.ok(row[5].includes(`单号：${target.id}`) && row[5].includes('备注：端到端：可以发布'), row[5]);

    await click(app, '#logout');
    await until(app, 'return !!document.getElementById("dev-email")', 'the login page after logout');
  } finally {
    await app.stop();
  }
});
