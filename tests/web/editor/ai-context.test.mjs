// The AI panes' conversation history and context budget: the meter's text
// and warning, when a request is refused or the history trimmed, and the
// 8-entry cap.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ChatHistory, HISTORY_LIMIT, budgetVerdict, formatTokens, meterReading } from '../../../src/js/ai-context.js';

test('amounts read as the number, thousands or millions', () => {
  const cases = [[0, '0'], [999, '999'], [1000, '1k'], [1499, '1k'], [1500, '2k'], [131072, '131k'], [999_999, '1000k'],
    [1_000_000, '1.0M'], [1_240_000, '1.2M'], [1_048_576, '1.0M']];
  for (const [n, text] of cases) assert.equal(formatTokens(n), text, String(n));
});

test('the meter shows the limit once known and warns above 90 percent of it', () => {
  const cases = [
    [1234, 0, '上下文 ≈ 1k', false],
    [5_000_000, 0, '上下文 ≈ 5.0M', false],
    [90_000, 100_000, '上下文 ≈ 90k / 100k', false],
    [90_001, 100_000, '上下文 ≈ 90k / 100k', true],
    [800, 131072, '上下文 ≈ 800 / 131k', false],
  ];
  for (const [used, limit, text, warn] of cases) assert.deepEqual(meterReading(used, limit), { text, warn }, `${used}/${limit}`);
});

test('a request is refused when the document nearly fills the window and trims the history when all of it comes close', () => {
  const cases = [
    [98_500, 0, 100_000, 'refuse'],
    [98_000, 0, 100_000, 'trim'],
    [60_000, 40_000, 100_000, 'trim'],
    [60_000, 35_000, 100_000, 'ok'],
    [60_000, 35_001, 100_000, 'trim'],
    // Without a known limit nothing is refused or trimmed.
    [10_000_000, 10_000_000, 0, 'ok'],
  ];
  for (const [documentTokens, conversationTokens, limit, verdict] of cases) {
    assert.equal(budgetVerdict({ documentTokens, conversationTokens, limit }), verdict, `${documentTokens}+${conversationTokens}/${limit}`);
  }
});

test('the history keeps its last 8 entries and says when it dropped some', () => {
  const history = new ChatHistory();
  assert.equal(HISTORY_LIMIT, 8);
  const dropped = [];
  for (let i = 1; i <= 10; i += 1) dropped.push(history.push(i % 2 ? 'user' : 'assistant', `m${i}`));
  assert.deepEqual(dropped, [false, false, false, false, false, false, false, false, true, true]);
  assert.deepEqual(history.entries.map((m) => m.content), ['m3', 'm4', 'm5', 'm6', 'm7', 'm8', 'm9', 'm10']);
  assert.equal(history.text(), 'm3\nm4\nm5\nm6\nm7\nm8\nm9\nm10');
  history.entries[0].content = 'changed';
  assert.equal(history.entries[0].content, 'm3', 'callers get copies');
  history.keepLast(2);
  assert.deepEqual(history.entries, [{ role: 'user', content: 'm9' }, { role: 'assistant', content: 'm10' }]);
  history.clear();
  assert.deepEqual([history.length, history.text()], [0, '']);
});
