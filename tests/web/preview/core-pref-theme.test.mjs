// Preference store and theme modes of the preview runtime.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPreview } from './load.mjs';

const KIT = ['js/core/pref.js', 'js/core/theme.js'];

function fakeBridge(values = {}) {
  const calls = [];
  return {
    calls,
    prefGet: (k) => (k in values ? values[k] : null),
    prefSet: (k, v) => { calls.push(['set', k, v]); values[k] = v; },
    prefRemove: (k) => { calls.push(['remove', k]); delete values[k]; },
    setTheme: (t) => { calls.push(['theme', t]); },
  };
}

test('the store reads missing values as empty text and writes text forms', () => {
  const { App, storage } = loadPreview(KIT);
  assert.equal(App.pref.kind(), 'localStorage');
  assert.equal(App.pref.get('never'), '');
  App.pref.set('n', 5);
  assert.equal(storage.get('n'), '5');
  assert.equal(App.pref.get('n'), '5');
  App.pref.remove('n');
  assert.equal(App.pref.get('n'), '');
});

test('getJson gives the fallback for empty and damaged values and round-trips setJson', () => {
  const { App } = loadPreview(KIT, { stored: { bad: '{not json' } });
  const fallback = { x: 1 };
  assert.equal(App.pref.getJson('none', fallback), fallback);
  assert.equal(App.pref.getJson('bad', fallback), fallback);
  App.pref.setJson('ok', { a: [1, 'b'], c: null });
  assert.equal(JSON.stringify(App.pref.getJson('ok', null)), '{"a":[1,"b"],"c":null}');
});

test('without a reachable store reads are empty, writes dropped and the mode is system', () => {
  for (const storage of ['none', 'throws']) {
    const { App } = loadPreview(KIT, { storage });
    assert.equal(App.pref.kind(), 'none', storage);
    App.pref.set('k', 'v');
    assert.equal(App.pref.get('k'), '', storage);
    assert.equal(App.theme.set('light'), true, storage);
    assert.equal(App.theme.mode(), 'system', storage);
  }
});

test('the native bridge wins over local storage and is probed on every call', () => {
  const bridge = fakeBridge({ a: 7, b: undefined });
  const { App, window, storage } = loadPreview(KIT, { globals: { Halvesta: bridge } });
  assert.equal(App.pref.kind(), 'native');
  assert.equal(App.pref.get('a'), '7');
  assert.equal(App.pref.get('b'), '');
  App.pref.set('c', 3);
  App.pref.remove('a');
  assert.deepEqual(bridge.calls.filter((c) => c[0] !== 'theme'), [['set', 'c', '3'], ['remove', 'a']]);
  assert.equal(storage.has('c'), false);
  window.Halvesta = { prefGet: 'not a function' };
  assert.equal(App.pref.kind(), 'localStorage');
});

test('set accepts exactly the three modes', () => {
  const cases = [['Dark', false], ['blue', false], ['', false], [null, false], ['light', true], ['dark', true], ['system', true]];
  for (const [mode, accepted] of cases) {
    const { App, storage } = loadPreview(KIT);
    assert.equal(App.theme.set(mode), accepted, String(mode));
    assert.equal(storage.get('halvesta_theme'), accepted ? mode : undefined, String(mode));
  }
});

test('a stored value outside the modes reads as system', () => {
  const { App } = loadPreview(KIT, { stored: { halvesta_theme: 'blue' } });
  assert.equal(App.theme.mode(), 'system');
  assert.deepEqual([...App.theme.modes], ['dark', 'light', 'system']);
});

test('loading applies the effective theme to attribute, colour scheme and meta', () => {
  const cases = [
    [{ prefersDark: false }, 'light'],
    [{ prefersDark: true }, 'dark'],
    [{ prefersDark: null }, 'dark'],
    [{ prefersDark: true, stored: { halvesta_theme: 'light' } }, 'light'],
  ];
  for (const [options, theme] of cases) {
    const { App, document } = loadPreview(KIT, options);
    assert.equal(App.theme.effective(), theme, JSON.stringify(options));
    assert.equal(document.documentElement.getAttribute('data-theme'), theme);
    assert.equal(document.documentElement.style.colorScheme, theme);
    assert.equal(document.meta.getAttribute('content'), theme);
  }
});

test('only the system mode follows a change of the system setting', () => {
  const { App, document, media } = loadPreview(KIT, { prefersDark: false });
  const theme = () => document.documentElement.getAttribute('data-theme');
  App.theme.set('light');
  media.setDark(true);
  assert.equal(theme(), 'light');
  App.theme.set('system');
  assert.equal(theme(), 'dark');
  media.setDark(false);
  assert.equal(theme(), 'light');
});

test('the native side is told the effective theme and its errors are swallowed', () => {
  const bridge = fakeBridge();
  const { App } = loadPreview(KIT, { prefersDark: false, globals: { Halvesta: bridge } });
  App.theme.set('dark');
  assert.deepEqual(bridge.calls.filter((c) => c[0] === 'theme').map((c) => c[1]), ['light', 'dark']);
  bridge.setTheme = () => { throw new Error('native failure'); };
  assert.equal(App.theme.set('light'), true);
});

test('the system setting is watched by the standard event, else by the older listener; a failing query is swallowed', () => {
  const query = (kind, listeners) => {
    const q = { matches: false };
    if (kind === 'standard') q.addEventListener = (type, fn) => { if (type === 'change') listeners.push(fn); };
    if (kind === 'older') q.addListener = (fn) => listeners.push(fn);
    if (kind === 'refuses') q.addEventListener = () => { throw new Error('not supported'); };
    return q;
  };
  const cases = [['standard', 1, 'light'], ['older', 1, 'light'], ['refuses', 0, 'light'], ['throws', 0, 'dark']];
  for (const [kind, watched, first] of cases) {
    const listeners = [];
    const q = query(kind, listeners);
    const matchMedia = () => { if (kind === 'throws') throw new Error('no media queries'); return q; };
    const { App, document } = loadPreview(KIT, { globals: { matchMedia } });
    assert.equal(document.documentElement.getAttribute('data-theme'), first, kind);
    assert.equal(listeners.length, watched, kind);
    q.matches = true;
    for (const fn of listeners) fn();
    assert.equal(App.theme.effective(), 'dark', kind);
    assert.equal(document.documentElement.getAttribute('data-theme'), watched ? 'dark' : first, kind);
  }
});
