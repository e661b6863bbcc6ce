// Changes taken by a server that is slow rather than silent: it makes the
// change after the answer's limit. Made while the page still watches for it,
// it is found and said done; made after that, the user's retry reads back
// first, finds it and sends nothing. Made once either way. A change safe to
// repeat is not watched for: not there at its read-back, it is said as not
// there yet, since the server may still make it, never as not done.
import assert from 'node:assert/strict';
import { ANSWER_LIMIT_MS } from '../../../src/js/api.js';
import { CHANGE_ABSENT } from '../../../src/js/views/change-run.js';
import { until } from '../developer/lib/console.mjs';
import {
  changeTableTest, made, rowsNamed, runLateCase, runUntilSaid, saidFrom, startUnder,
} from './lib/change-table.mjs';

const watched = rowsNamed('批量改时长', '通过', '新建厂商', '提交审批 of the product page')
  .map((row) => ({ ...row, name: `${row.name}: made while the page watches`, when: 'watched' }));
const later = rowsNamed('批量改时长', '新建厂商')
  .map((row) => ({ ...row, name: `${row.name}: made after the watch`, when: 'later' }));

changeTableTest('a change made by a slow server is found, and made once', (fx, row) => runLateCase(fx, row, row.when), [...watched, ...later]);

// The server makes the change 5 s (of its own time) after it came, once the
// page has read back and found nothing.
async function runNotYetCase(fx, row) {
  const { page, before, from } = await startUnder(fx, row, { delayMs: 5000 });
  await page.clock.runFor(ANSWER_LIMIT_MS);
  await runUntilSaid(page, from, CHANGE_ABSENT);
  const said = (await saidFrom(page, from)).map(([text]) => text);
  assert.ok(said.every((text) => !text.includes('确认没有完成')), `never said not done: ${JSON.stringify(said)}`);
  assert.match(CHANGE_ABSENT, /还没有这次的修改；它可能稍后才生效/);
  await until(async () => (await made(fx, row.audit)) - before === 1, 'the slow server to make the change');
}

changeTableTest('a change safe to repeat that a slow server makes after its read-back is said as not there yet', runNotYetCase, rowsNamed('改时长', '置顶'));
