// The sidebar's brand mark: its frame, the two gradients and no text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const svg = readFileSync(new URL('../../../src/img/brand-mark.svg', import.meta.url), 'utf8');
const stops = (id) => {
  const body = new RegExp(`<(radial|linear)Gradient id="${id}"[^>]*>([\\s\\S]*?)</\\1Gradient>`).exec(svg)?.[2] ?? '';
  return [...body.matchAll(/offset="([\d.]+)" stop-color="(#[0-9A-F]{6})"/g)].map((m) => [Number(m[1]), m[2]]);
};

test('the brand mark is square, with the cloud and device gradients and cut-out details', () => {
  const root = /<svg [^>]*>/.exec(svg)[0];
  assert.match(root, /viewBox="23\.02 23\.02 61\.96 61\.96"/);
  assert.match(root, /width="61\.96"/);
  assert.match(root, /height="61\.96"/);
  assert.deepEqual(stops('cloud'), [[0, '#FFFFFF'], [0.55, '#E6EDF3'], [1, '#98A4B2']]);
  assert.match(svg, /<radialGradient id="cloud"[^>]* r="30"/);
  assert.deepEqual(stops('device'), [[0, '#5AA6FF'], [0.5, '#2F7FE0'], [1, '#17489F']]);
  assert.match(svg, /<linearGradient id="device"[^>]* y1="30"[^>]* y2="80"/);
  assert.match(svg, /fill="url\(#device\)" fill-rule="evenodd"/);
  assert.doesNotMatch(svg, /<text|<tspan/);
});
