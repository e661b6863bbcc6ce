// The pure UI helpers: escaping, the service-state pill and the time format.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { esc, fmtTime, statePill } from '../../../src/js/ui.js';

test('esc escapes the five markup characters once, in one pass', () => {
  const cases = [
    [undefined, ''], [null, ''], [0, '0'], [false, 'false'], [true, 'true'], [12.5, '12.5'],
    ["a<b & 'c'", 'a&lt;b &amp; &#39;c&#39;'], ['"', '&quot;'], ['&amp;', '&amp;amp;'],
    ['<img src=x onerror="alert(1)">', '&lt;img src=x onerror=&quot;alert(1)&quot;&gt;'],
    ['中文 ✓', '中文 ✓'],
  ];
  for (const [input, expected] of cases) assert.equal(esc(input), expected, String(input));
});

test('statePill gives the tone and label of each state', () => {
  const cases = [
    ['active', '<span class="pill ok">正常</span>'],
    ['grace', '<span class="pill warn">宽限期</span>'],
    ['expired', '<span class="pill err">已停机</span>'],
    ['unbound', '<span class="pill dim">未绑定</span>'],
    ['paused', '<span class="pill dim">paused</span>'],
    ['<b>', '<span class="pill dim">&lt;b&gt;</span>'],
    ['toString', '<span class="pill dim">toString</span>'],
    ['', '<span class="pill dim">—</span>'],
    [undefined, '<span class="pill dim">—</span>'],
    [null, '<span class="pill dim">—</span>'],
  ];
  for (const [state, expected] of cases) assert.equal(statePill(state), expected, String(state));
});

test('fmtTime shows date, hours and minutes as the server sent them', () => {
  const cases = [
    ['2026-10-21T08:30:15Z', '2026-10-21 08:30'],
    ['2026-10-21T08:30:15.123Z', '2026-10-21 08:30'],
    ['2026-10-21 08:30:15', '2026-10-21 08:30'],
    ['2026-10-21', '2026-10-21'],
    ['', '—'], [null, '—'], [undefined, '—'], [0, '—'], [false, '—'],
  ];
  for (const [value, expected] of cases) assert.equal(fmtTime(value), expected, String(value));
});
