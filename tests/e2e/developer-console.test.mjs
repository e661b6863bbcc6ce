// The developer console in the real program: the demo administrator reviews
// a pending submission, and the badge and the audit log follow; a
// manufacturer id someone else took keeps the form, and the keys typed into
// it while the list is read again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { startProgram, startStandin } from './lib/index.mjs';
import {
  ADMIN, SEED, click, closeProgram, fill, logInAsDeveloper, logOut, rowTexts, text, toastIs, type, until,
} from './lib/page-steps.mjs';
import { clickInPage, pagePoint, pressKey, xdotool } from './lib/x-pointer.mjs';

const PENDING = SEED.submissions.filter((s) => s.status === 'pending').sort((a, b) => b.submittedAt.localeCompare(a.submittedAt));

let standin;
before(async () => { standin = await startStandin(); });
after(() => standin?.stop());

const BADGE = '[data-nav="#dev/submissions"] .nav-badge';

test('the demo administrator approves a pending submission; the badge drops and the audit log shows it', async () => {
  const app = await startProgram({ edition: 'all' });
  try {
    await logInAsDeveloper(app, ADMIN);
    await until(app, 'return document.querySelectorAll("#main [data-act=vendor-email]").length === arguments[0]', 'the vendor page', [SEED.manufacturers.length]);
    await until(app, 'return document.querySelector(arguments[0]).textContent === arguments[1]', 'the badge', [BADGE, String(PENDING.length)]);

    await click(app, '[data-nav="#dev/submissions"]');
    await until(app, 'return document.querySelectorAll("#sub-body [data-act=approve]").length === arguments[0]', 'the pending list', [PENDING.length]);
    const image = PENDING.find((s) => s.preview?.kind === 'image');
    await click(app, `#sub-body [data-act="preview"][data-id="${image.id}"]`);
    await until(app, 'return document.querySelector(".preview-card img")?.naturalWidth > 0', 'the picture from the server');
    await click(app, '.modal-mask [data-close]');

    const target = PENDING[0];
    await click(app, `#sub-body [data-act="approve"][data-id="${target.id}"]`);
    await until(app, 'return document.activeElement?.classList.contains("modal-input")', 'the note dialog');
    assert.equal(await text(app, '.modal-title'), '通过审批');
    await type(app, '.modal-input', '端到端：可以发布\uE007');
    await toastIs(app, '已通过并发布');
    await until(app, 'return ![...document.querySelectorAll("#sub-body td.mono")].some((td) => td.textContent === arguments[0])', 'the list without it', [target.id]);
    const approval = (await standin.log()).find((e) => e.method === 'POST' && e.path.endsWith('/approve'));
    assert.deepEqual([approval.path, JSON.parse(approval.body)], [`/api/dev/submissions/${encodeURIComponent(target.id)}/approve`, { note: '端到端：可以发布' }]);

    await click(app, '[data-nav="#dev/audit"]');
    await until(app, 'return document.querySelector(arguments[0]).textContent === arguments[1]', 'the badge to drop', [BADGE, String(PENDING.length - 1)]);
    assert.equal(await text(app, BADGE), String(PENDING.length - 1));
    await until(app, 'return document.querySelector("#audit-body tr")?.children[4].textContent === "通过审批"', 'the approval in the audit log');
    const [row] = await rowTexts(app, '#audit-body');
    assert.deepEqual(row.slice(1, 4), ['管理', ADMIN.email, target.modelLabel]);
    assert.ok(row[5].includes(`单号：${target.id}`) && row[5].includes('备注：端到端：可以发布'), row[5]);

    await logOut(app);
  } finally {
    await closeProgram(app);
  }
});

test('新建厂商 of an id that exists: the list is read again and the form kept; real keys typed meanwhile all land in its field, at the caret', async () => {
  const app = await startProgram({ edition: 'all' });
  try {
    await logInAsDeveloper(app, ADMIN);
    await until(app, 'return !!document.querySelector("#main [data-act=vendor-new]")', 'the vendor page');
    await click(app, '[data-act="vendor-new"]');
    await fill(app, '#vd-id', 'acme');
    await fill(app, '#vd-name', 'Nova');
    await app.eval('document.querySelector("#main tbody").dataset.drawn = "before"');
    // The read just before the send and the read after the refusal are slow.
    await standin.fault({ route: 'GET /api/dev/manufacturers', delayMs: 8000, times: 2 });
    await click(app, '[data-act="vendor-create"]');
    await toastIs(app, '厂商 id acme 已存在', 'err');
    await clickInPage(app, await pagePoint(app, '#vd-name', 0.9));
    await pressKey('End');
    await xdotool('type', '--delay', 40, ' L');
    await until(app, 'return document.querySelector("#vd-name").value === "Nova L"', 'the first keys');
    assert.equal(await app.eval('return !!document.querySelector("#main tbody[data-drawn]")'), true, 'typed while the list is read again');
    // The caret back before the L.
    await pressKey('Left');
    await until(app, 'return document.querySelector("#vd-name").selectionStart === 5', 'the caret moved');
    await until(app, 'return !document.querySelector("#main tbody[data-drawn]")', 'the list drawn again', [], 30000);
    await xdotool('type', '--delay', 40, 'ab');
    await until(app, 'return document.querySelector("#vd-name").value === "Nova abL"', 'every key in the field, at the caret');
    assert.deepEqual(await app.eval('return [document.querySelector("#vd-id").value, document.activeElement.id]'), ['acme', 'vd-name']);
  } finally {
    await standin.clearFaults();
    await closeProgram(app);
  }
});
