// The README's list of what `make run` shows gives counts of the demo seed;
// they are read back from the seed here so the two cannot drift apart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { POLL_MS } from '../../../src/js/badges.js';

const readme = readFileSync(new URL('../../../README.md', import.meta.url), 'utf8').replace(/\s+/g, ' ');
const seed = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));

// Small counts are written out as words.
const NUMBER_WORDS = ['no', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine'];

// The number the README gives right before `words`, or a failure naming them.
function countBefore(words) {
  const match = new RegExp(String.raw`(\d+|\b(?:${NUMBER_WORDS.join('|')})) ${words}`).exec(readme);
  assert.ok(match, `README gives no count of "${words}"`);
  return /\d/.test(match[1]) ? Number(match[1]) : NUMBER_WORDS.indexOf(match[1]);
}

test('the demo counts in the README are those of the seed', () => {
  const withoutLogin = seed.manufacturers.filter((m) => !m.loginEmail);
  const deviceMakers = new Set(seed.devices.map((d) => d.manufacturerId).filter(Boolean));
  const cases = [
    ['pending vendor submissions', seed.submissions.filter((s) => s.status === 'pending').length],
    ['manufacturers,', seed.manufacturers.length],
    ['without a vendor login', withoutLogin.length],
    ['manufacturers and 未归属厂商', deviceMakers.size],
    ['draft picture', seed.modelAssets.filter((a) => a.modelId === 'acme-oven' && a.kind === 'image' && a.status === 'pending').length],
  ];
  for (const [words, count] of cases) assert.equal(countBefore(words), count, words);
  assert.ok(seed.devices.some((d) => !d.manufacturerId), 'a device under 未归属厂商');
});

// A review changes the badge only at the badges' own next refresh.
test('the README gives the sidebar badge its own refresh time', () => {
  const match = /the sidebar badge follows on its own refresh \(every (\d+) s\b/.exec(readme);
  assert.ok(match, 'README says when the sidebar badge follows a review');
  assert.equal(Number(match[1]) * 1000, POLL_MS);
});
