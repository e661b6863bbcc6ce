/**
 * Runs the preview runtime's classic scripts in a fresh node:vm context, the
 * way a preview page runs them: one shared global (`window` is the context's
 * own global), scripts executed in the given order, all attaching to `App`.
 *
 *   import { loadPreview } from './load.mjs';
 *   const { App, storage, media, document } = loadPreview(
 *     ['js/core/pref.js', 'js/core/i18n.js', 'js/i18n/en.js'],
 *     { stored: { halvesta_locale: 'en' } });
 *
 * Paths are relative to src/preview/. Options:
 * - `stored`: initial local-storage items (an object of key to text).
 * - `storage`: 'memory' (default), 'none' (no localStorage global) or
 *   'throws' (touching window.localStorage throws, as in privacy modes).
 * - `prefersDark`: true / false for the colour-scheme media query; null
 *   leaves matchMedia out entirely. Default true. `media.setDark(bool)` flips
 *   it later and fires the query's change listeners.
 * - `globals`: extra globals to put on the context before any script runs
 *   (a fake `Halvesta` bridge, a preset `App`, a DOM-ish `document`, …).
 *
 * The context gets a minimal `document` stub unless `globals.document` is
 * given: a root element with attributes, `lang` and inline `style`, a
 * `title`, and `querySelector` that knows only the colour-scheme meta. It is
 * enough for the theme and locale code; anything that builds elements
 * belongs in a page test instead. Timers and `console` are node's own.
 *
 * Returns { App, window, storage, media, document }: `storage` is the
 * memory store (a Map of items, or null), `window` the context global.
 * Objects made inside the context have the context's own prototypes, so
 * compare them through JSON.stringify or by spreading arrays, not with the
 * deepStrictEqual of node:assert/strict.
 */
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

export const PREVIEW_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../../../src/preview');

export function memoryStorage(initial = {}) {
  const items = new Map(Object.entries(initial).map(([k, v]) => [k, String(v)]));
  return {
    items,
    api: {
      getItem: (k) => (items.has(String(k)) ? items.get(String(k)) : null),
      setItem: (k, v) => { items.set(String(k), String(v)); },
      removeItem: (k) => { items.delete(String(k)); },
      clear: () => items.clear(),
      key: (i) => [...items.keys()][i] ?? null,
      get length() { return items.size; },
    },
  };
}

export function documentStub() {
  const attrs = new Map();
  const meta = { attrs: new Map([['name', 'color-scheme'], ['content', 'dark']]) };
  meta.getAttribute = (n) => meta.attrs.get(n) ?? null;
  meta.setAttribute = (n, v) => meta.attrs.set(n, String(v));
  const documentElement = {
    style: { colorScheme: '' },
    getAttribute: (n) => attrs.get(n) ?? null,
    setAttribute: (n, v) => attrs.set(n, String(v)),
    removeAttribute: (n) => attrs.delete(n),
    get lang() { return attrs.get('lang') ?? ''; },
    set lang(v) { attrs.set('lang', String(v)); },
  };
  return {
    title: '',
    documentElement,
    meta,
    querySelector: (sel) => (sel === 'meta[name="color-scheme"]' ? meta : null),
  };
}

function mediaStub(prefersDark) {
  const listeners = [];
  const query = {
    media: '(prefers-color-scheme: dark)',
    matches: Boolean(prefersDark),
    addEventListener: (type, fn) => { if (type === 'change') listeners.push(fn); },
    removeEventListener: () => {},
  };
  return {
    query,
    setDark(dark) {
      query.matches = Boolean(dark);
      for (const fn of listeners) fn({ matches: query.matches, media: query.media });
    },
  };
}

export function loadPreview(scripts, options = {}) {
  const { stored = {}, storage = 'memory', prefersDark = true, globals = {} } = options;
  const sandbox = {
    console, setTimeout, clearTimeout, setInterval, clearInterval, queueMicrotask,
  };
  const memory = storage === 'memory' ? memoryStorage(stored) : null;
  if (memory) sandbox.localStorage = memory.api;
  if (storage === 'throws') {
    Object.defineProperty(sandbox, 'localStorage', {
      get() { throw new Error('SecurityError: storage is disabled'); },
    });
  }
  const media = prefersDark === null ? null : mediaStub(prefersDark);
  if (media) sandbox.matchMedia = () => media.query;
  sandbox.document = documentStub();
  Object.assign(sandbox, globals);
  sandbox.window = sandbox;
  const context = vm.createContext(sandbox);
  for (const rel of scripts) {
    const file = join(PREVIEW_DIR, rel);
    vm.runInContext(readFileSync(file, 'utf8'), context, { filename: file });
  }
  return {
    App: context.App,
    window: context,
    storage: memory ? memory.items : null,
    media,
    document: context.document,
  };
}
