/* Localisation App.i18n. The Chinese source text is the lookup key: in
   Chinese nothing is looked up, in English a text without a row falls back to
   its source. The locale lives in the preference store and is read on every
   call, so a change in any frame of the origin shows at the next lookup. */
(function (root) {
  'use strict';
  var App = root.App || (root.App = {});
  var SOURCE = 'zh-CN';
  var KEY = 'halvesta_locale';
  var tables = {};
  var PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

  function normalize(tag) {
    var text = (tag === null || tag === undefined ? '' : String(tag)).trim().toLowerCase();
    if (text === '') return null;
    if (text.indexOf('zh') === 0) return 'zh-CN';
    if (text.indexOf('en') === 0) return 'en';
    return null;
  }

  function locale() {
    var p = App.pref;
    return (p && normalize(p.get(KEY))) || SOURCE;
  }

  function add(code, table) {
    var tag = normalize(code);
    if (!tag || !table) return;
    tables[tag] = table;
  }

  function fill(text, values) {
    if (values === null || values === undefined) return text;
    return text.replace(PLACEHOLDER, function (whole, name) {
      return Object.hasOwn(values, name) ? String(values[name]) : whole;
    });
  }

  function t(text, values) {
    var source = text === null || text === undefined ? '' : String(text);
    var tag = locale();
    if (tag === SOURCE) return fill(source, values);
    var table = Object.hasOwn(tables, tag) ? tables[tag] : {};
    var row = Object.hasOwn(table, source) ? String(table[source]) : source;
    return fill(row, values);
  }

  // Devices report active alarms as fixed names joined by ASCII commas.
  function alarmText(text) {
    var source = text === null || text === undefined ? '' : String(text);
    if (source.trim() === '') return source;
    return source.split(',').map(function (item) {
      var name = item.trim();
      return name === '' ? '' : t(name);
    }).join(', ');
  }

  function applyShell() {
    var doc = root.document;
    if (!doc) return;
    if (doc.documentElement) doc.documentElement.setAttribute('lang', locale());
    doc.title = t('Halvesta');
  }

  function setLocale(tag) {
    var next = normalize(tag);
    if (!next) return false;
    if (App.pref) App.pref.set(KEY, next);
    applyShell();
    return true;
  }

  App.i18n = {
    SOURCE: SOURCE, supported: [SOURCE, 'en'], KEY: KEY,
    normalize: normalize, locale: locale, add: add, t: t,
    alarmText: alarmText, setLocale: setLocale, applyShell: applyShell,
  };
})(typeof window !== 'undefined' ? window : globalThis);
