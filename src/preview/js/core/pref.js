/* Preference store App.pref: string keys and values. Prefers the mobile
   shell's native bridge `Halvesta`, falls back to local storage; a missing
   value reads as "" so callers never see null. Nothing is cached: every call
   probes the stores again, so a write from another frame is seen at once. */
(function (root) {
  'use strict';
  var App = root.App || (root.App = {});

  function bridge() {
    var b = root.Halvesta;
    return b && typeof b.prefGet === 'function' ? b : null;
  }

  // Touching localStorage throws in some privacy modes: treat that as absent.
  function storage() {
    try {
      var s = root.localStorage;
      return s || null;
    } catch (e) {
      return null;
    }
  }

  function get(key) {
    var b = bridge();
    if (b) {
      var v = b.prefGet(key);
      return v === null || v === undefined ? '' : String(v);
    }
    var s = storage();
    if (!s) return '';
    var item = s.getItem(key);
    return item === null || item === undefined ? '' : item;
  }

  function set(key, value) {
    var b = bridge();
    if (b) { b.prefSet(key, String(value)); return; }
    var s = storage();
    if (s) s.setItem(key, String(value));
  }

  function remove(key) {
    var b = bridge();
    if (b) { b.prefRemove(key); return; }
    var s = storage();
    if (s) s.removeItem(key);
  }

  function getJson(key, fallback) {
    var text = get(key);
    if (text === '') return fallback;
    try {
      return JSON.parse(text);
    } catch (e) {
      return fallback;
    }
  }

  function setJson(key, value) {
    set(key, JSON.stringify(value));
  }

  function kind() {
    if (bridge()) return 'native';
    return storage() ? 'localStorage' : 'none';
  }

  App.pref = { get: get, set: set, remove: remove, getJson: getJson, setJson: setJson, kind: kind };
})(typeof window !== 'undefined' ? window : globalThis);
