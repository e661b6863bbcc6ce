// The changes not safe to repeat, each left in doubt with its input (A: the
// answer and the read-back never came) and then tried with other input (B)
// from the same page: B is a change of its own. Its try first reads A back
// and says what it found of A, by name; then B is sent and said done only
// when made, or, while the server cannot be read, kept as typed and said
// not sent.
//
// A row of the change table gets `other`: { earlier: A's name as the page
// says it, act(page): tries B (its form filled, its confirmation answered),
// retry(page): tries B again from the form that kept it (act by default),
// kept(page): whether the form still holds B, change: B's request when it is
// not A's, audit: B's audit action when not A's, afterA: false when the
// server refuses B once A is made (another end of the same submission, a
// template that exists) }.
import assert from 'node:assert/strict';
import { ANSWER_LIMIT_MS } from '../../../../src/js/api.js';
import {
  CHANGE_STILL_UNKNOWN, CHANGE_UNKNOWN, earlierAbsent, earlierFound, earlierUnknown,
} from '../../../../src/js/views/change-run.js';
import { until } from '../../developer/lib/console.mjs';
import { OVEN, typeJson } from '../../designer/lib.mjs';
import { editTemplate } from '../../editor/lib/editor-page.mjs';
import {
  answerDialog, logged, made, onTheirWay, rowsNamed, runUntilSaid, saidFrom, startUnder, step, toastCount,
} from './change-table.mjs';

const value = (page, selector) => page.inputValue(selector).catch(() => null);
const click = (selector) => (page) => page.click(selector);

// B typed into a form's fields and sent with its button; the form keeps it.
const typedForm = (earlier, fields, button) => ({
  earlier,
  async act(page) {
    for (const [selector, text] of fields) await page.fill(selector, text);
    await page.click(button);
  },
  retry: click(button),
  kept: async (page) => (await value(page, fields[0][0])) === fields[0][1],
});

// Ticks exactly `macs` on the ledger, in that order, and opens the bulk
// dialog with `days` typed.
export async function bulkDialog(page, macs, days) {
  for (const box of await page.$$('[data-check]:checked')) await box.uncheck();
  for (const mac of macs) await page.check(`[data-check="${mac}"]`);
  await page.click('#dev-bulk');
  await page.fill('.modal-mask [data-bulk-days]', String(days));
}

const review = (other, note) => ({
  change: `POST /api/dev/submissions/sub-1/${other}`,
  audit: `submission.${other}`,
  async act(page) {
    await page.click(`#sub-body [data-act="${other}"][data-id="sub-1"]`);
    await answerDialog(page, note);
  },
  // The note typed is offered again.
  async retry(page) {
    await page.click(`#sub-body [data-act="${other}"][data-id="sub-1"]`);
    await page.waitForSelector('.modal-mask .modal-input');
    assert.equal(await page.inputValue('.modal-mask .modal-input'), note);
    await answerDialog(page);
  },
  kept: (page) => page.locator(`#sub-body [data-act="${other}"][data-id="sub-1"]:enabled`).count().then((n) => n === 1),
  afterA: false,
});

const OTHER = {
  通过: { earlier: '通过 sub-1', ...review('reject', '另一条备注') },
  拒绝: { earlier: '拒绝 sub-1', ...review('approve', '另一条备注') },
  授予: typedForm('授予 tolvane@halvesta.test', [['#grant-email', 'nordkok@halvesta.test']], '#grant-btn'),
  批量改时长: {
    earlier: '批量改时长 +10 天：3C-84-27-10-00-01、3C-84-27-10-00-02',
    // Another device, other days, from a dialog of its own.
    async act(page) {
      await bulkDialog(page, ['3C-84-27-10-00-05'], 5);
      await page.click('.modal-mask [data-save]');
    },
    retry: click('.modal-mask [data-save]'),
    kept: async (page) => (await value(page, '.modal-mask [data-bulk-days]')) === '5',
  },
  新建厂商: {
    ...typedForm('新建厂商 brightline', [['#vd-id', 'otherco'], ['#vd-name', 'Otherco']], '[data-act="vendor-create"]'),
    kept: async (page) => (await value(page, '#vd-id')) === 'otherco' && page.isVisible('#vd-form'),
  },
  建模板: {
    earlier: '建模板（复制 acme-oven）',
    async act(page) {
      await page.selectOption('[data-field="source"]', 'QX-01');
      await page.click('[data-act="copy"]');
    },
    retry: click('[data-act="copy"]'),
    kept: async (page) => (await value(page, '[data-field="source"]')) === 'QX-01',
    afterA: false,
  },
  发布模板: {
    earlier: '发布 acme-oven M1.0.4',
    async act(page) {
      await editTemplate(page, (t) => {
        t.controls[0].label = '主电源';
        t.templateVersion = '1.0.5';
      });
      await page.click('#tpl-publish');
      await answerDialog(page);
    },
    async retry(page) {
      await page.click('#tpl-publish');
      await answerDialog(page);
    },
    kept: async (page) => (await value(page, '#tpl-json'))?.includes('主电源'),
  },
  '提交审批 of the product page': {
    earlier: '产品页排版提交',
    async act(page) {
      await page.click('[data-mode="json"]');
      await typeJson(page, JSON.stringify(OVEN.productLayout.map((card, i) => (i === 2 ? { ...card, title: '另一版' } : card)), null, 2));
      await page.click('#pd-submit');
    },
    retry: click('#pd-submit'),
    kept: async (page) => (await value(page, '#pd-design-json'))?.includes('另一版'),
  },
  '提交审批 of the titles': typedForm(`标题提交 ${OVEN.name}`, [['[data-field="summary"]', '另一段简介']], '#vt-submit'),
  '提交审批 of a recipe': typedForm('配方 toast 的修改提交', [['[data-field="name"]', '全麦吐司']], '#rec-submit'),
  新建配方: typedForm('新建配方 pizza', [['#rec-new-id', 'focaccia'], ['#rec-new-name', '佛卡夏']], '#rec-new-submit'),
  新增分类: typedForm('新增分类 汤类', [['[data-field="new-category"]', '甜点']], '[data-act="cat-save"]'),
  新增机型: typedForm('新增机型 acme-grill', [['#vm-new-id', 'acme-fryer'], ['#vm-new-name', '空气炸锅']], '#vm-new-submit'),
};

// Every change of the table not safe to repeat whose form takes other input.
export const OTHER_INPUT_ROWS = rowsNamed(...Object.keys(OTHER)).map((row) => ({ ...row, other: OTHER[row.name] }));

// Runs the page's clock until every request the page has out has ended
// (reads left unanswered end at their limit).
export async function untilIdle(page) {
  for (let s = 0; s <= 3 * ANSWER_LIMIT_MS / 1000 && onTheirWay.get(page).size > 0; s += 1) await page.clock.runFor(1000);
  assert.equal(onTheirWay.get(page).size, 0, "the page's requests ended");
}

// Runs the clock a second at a time until a toast after the first `from`
// reads `text` or starts with it; fails at once on any other end said
// (`ignoring`: failures said meanwhile that are not this change's).
async function lineSaid(page, from, text, { answered, ignoring = () => false }) {
  for (let s = 0; s <= 3 * ANSWER_LIMIT_MS / 1000; s += 1) {
    const said = await saidFrom(page, from);
    const line = said.find(([x]) => x.startsWith(text));
    if (line) return line;
    const other = said.find(([x, kind]) => (kind === 'show ok' || x === CHANGE_STILL_UNKNOWN || (kind === 'show err' && !ignoring(x))));
    if (other) throw new Error(`said "${other[0]}" in place of "${text}…"`);
    await step(page, answered);
  }
  throw new Error(`the page never said "${text}…"; said: ${JSON.stringify(await saidFrom(page, from))}`);
}

// The requests of B sent so far.
const sentOfB = async (fx, row) => (await logged(fx, row.other.change ?? row.change)) - (row.other.change ? 0 : 1);

// 'found': A was made, its answer and read-back never came; B's try finds A
// (said by name), then B is sent and made (or, where the server refuses B
// once A is made, refused and not said done). 'unread': A was lost, and the
// server is still unreadable at B's try: B is not sent, its form is kept,
// and the page says so naming A; once the server answers, B's next try
// finds A not there (said by name) and B is sent and made.
export async function runOtherInputCase(fx, row, scenario) {
  const found = scenario === 'found';
  const { page, before, from } = await startUnder(fx, row, found ? { unanswered: true } : { lost: true });
  await fx.standin.fault({ route: row.readBack, unanswered: true });
  await page.clock.runFor(ANSWER_LIMIT_MS);
  await runUntilSaid(page, from, CHANGE_UNKNOWN, { answered: false });
  const otherBefore = row.other.audit ? await made(fx, row.other.audit) : 0;

  let tried = await toastCount(page);
  if (!found) {
    await row.other.act(page);
    // Reads of the page's own refreshes fail meanwhile too.
    const line = await lineSaid(page, tried, earlierUnknown(row.other.earlier), { answered: false, ignoring: (x) => x !== CHANGE_UNKNOWN });
    assert.equal(line[1], 'show err');
    assert.equal(await sentOfB(fx, row), 0, 'B not sent while the server cannot be read');
    assert.ok(await row.other.kept(page), 'B kept as typed');
  }
  await fx.standin.clearFaults();
  await untilIdle(page);
  tried = await toastCount(page);
  await (found ? row.other.act : row.other.retry ?? row.other.act)(page);
  const earlier = (found ? earlierFound : earlierAbsent)(row.other.earlier);
  const refusedOnceA = found && row.other.afterA === false;
  const [text, kind] = await lineSaid(page, tried, `${earlier}；这一次：`, { answered: true, ignoring: () => refusedOnceA });
  await until(async () => (await sentOfB(fx, row)) === 1, "B's request");
  if (!row.other.change) {
    const bodies = (await fx.standin.log()).filter((e) => `${e.method} ${e.path}` === row.change).map((e) => e.body);
    assert.notEqual(bodies[1], bodies[0], 'B sent with its own input');
  }
  // A made as the fault left it (once, or never); B once, unless refused.
  const madeA = found ? 1 : 0;
  const madeB = refusedOnceA ? 0 : 1;
  if (row.other.audit) {
    assert.equal((await made(fx, row.audit)) - before, madeA, 'A made once, or never');
    assert.equal((await made(fx, row.other.audit)) - otherBefore, madeB, `B made: ${text}`);
  } else assert.equal((await made(fx, row.audit)) - before, madeA + madeB, `A and B made: ${text}`);
  assert.equal(kind, refusedOnceA ? 'show err' : 'show ok', text);
  assert.equal((await saidFrom(page, tried)).some(([, k]) => k === 'show ok'), !refusedOnceA, 'said done only for B made');
}
