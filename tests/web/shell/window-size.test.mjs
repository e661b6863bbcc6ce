// The work window's size for the screen's available area.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LOGIN_H, LOGIN_W, workSize } from '../../../src/js/window-size.js';

test('the work mode is fitted to the screen within its floors and ceilings', () => {
  const cases = [
    [1920, 1040, [1680, 960, 1280, 760]],
    [2560, 1400, [1680, 960, 1280, 760]],
    [1440, 860, [1400, 820, 1280, 760]],
    [1366, 728, [1326, 688, 1280, 688]],
    [1280, 680, [1240, 680, 1240, 680]],
    [1024, 728, [1000, 688, 1000, 688]],
    [800, 600, [1000, 680, 1000, 680]],
    [0, 0, [1640, 920, 1280, 760]],
    [undefined, undefined, [1640, 920, 1280, 760]],
  ];
  for (const [w, h, expected] of cases) {
    const s = workSize(w, h);
    assert.deepEqual([s.width, s.height, s.minWidth, s.minHeight], expected, `${w} x ${h}`);
  }
});

test('the login mode is the configured start size', () => {
  assert.deepEqual([LOGIN_W, LOGIN_H], [460, 660]);
});
