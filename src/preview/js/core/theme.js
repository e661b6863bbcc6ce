/* Theme App.theme: keeps the chosen mode ("dark", "light", "system") in the
   preference store and puts the effective theme on the root element. Loaded
   in the head before any style sheet, so the first frame is already painted
   in the stored theme. */
(function (root) {
  'use strict';
  var App = root.App || (root.App = {});
  var KEY = 'halvesta_theme';
  var MODES = ['dark', 'light', 'system'];
  var QUERY = '(prefers-color-scheme: dark)';

  function pref() {
    return App.pref || null;
  }

  function mode() {
    var p = pref();
    var stored = p ? p.get(KEY) : '';
    return MODES.indexOf(stored) >= 0 ? stored : 'system';
  }

  function systemQuery() {
    try {
      return typeof root.matchMedia === 'function' ? root.matchMedia(QUERY) : null;
    } catch (e) {
      return null;
    }
  }

  function effective() {
    var m = mode();
    if (m !== 'system') return m;
    var q = systemQuery();
    if (!q || typeof q.matches !== 'boolean') return 'dark';
    return q.matches ? 'dark' : 'light';
  }

  function apply() {
    var theme = effective();
    var doc = root.document;
    if (doc && doc.documentElement) {
      doc.documentElement.setAttribute('data-theme', theme);
      doc.documentElement.style.colorScheme = theme;
      var meta = doc.querySelector('meta[name="color-scheme"]');
      if (meta) meta.setAttribute('content', theme);
    }
    var native = root.Halvesta;
    if (native && typeof native.setTheme === 'function') {
      try { native.setTheme(theme); } catch (e) { /* the native side is optional */ }
    }
  }

  function set(next) {
    if (MODES.indexOf(next) < 0) return false;
    var p = pref();
    if (p) p.set(KEY, next);
    apply();
    return true;
  }

  // An explicit dark or light choice never follows the system setting.
  function watchSystem() {
    var q = systemQuery();
    if (!q) return;
    var onChange = function () { if (mode() === 'system') apply(); };
    try {
      if (typeof q.addEventListener === 'function') q.addEventListener('change', onChange);
      else if (typeof q.addListener === 'function') q.addListener(onChange);
    } catch (e) { /* nothing is watched */ }
  }

  App.theme = { KEY: KEY, modes: MODES.slice(), mode: mode, effective: effective, set: set, apply: apply };
  apply();
  watchSystem();
})(typeof window !== 'undefined' ? window : globalThis);
