/* Template preview page: draws the device UI template of every message from
   the editor (its parent window) as the phone would, with host services that
   publish nothing: a tap on a writable control shows the topic and payload in
   a toast instead of sending them. */
(function (root) {
  'use strict';
  var App = root.App;
  var MSG_DRAW = 'halvesta-preview';
  var MSG_READY = 'halvesta-preview-ready';
  var MSG_ERROR = 'halvesta-preview-error';
  var DEMO_MAC = '28-84-85-27-16-F4';
  var DEMO_NAME = '演示设备';
  var DEMO_BASE = ['tolvane/', 'MODEL', '/' + DEMO_MAC].join('');

  var page = root.document.getElementById('preview-page');
  var controller = null;

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function present(value) {
    return value !== null && value !== undefined && value !== '';
  }

  function textOr(value, fallback) {
    return present(value) ? String(value) : fallback;
  }

  // ---- host services the control renderer expects from the app ----
  App.store = { topicBase: function () { return DEMO_BASE; } };
  App.bridge = {
    isAvailable: function () { return true; },
    mqttStatus: function () { return 'connected'; },
    mqttPublish: function (topic, payload) {
      var text = String(topic);
      var last = text.slice(text.lastIndexOf('/') + 1);
      App.ui.toast('预览发送：' + last + ' ← ' + String(payload), 'ok');
    },
  };
  App.mqtt = { watch: function () {}, unwatch: function () {} };
  App.api = { deviceState: function () { return Promise.reject(new Error('preview')); } };

  // ---- English copy of a template, from the model's translation table ----
  function translator(table) {
    function tr(value) {
      return typeof value === 'string' && Object.hasOwn(table, value) && typeof table[value] === 'string'
        ? table[value] : value;
    }
    // defineProperty, so that an own "__proto__" key stays a plain property.
    function field(obj, key) {
      if (!isObject(obj) || !Object.hasOwn(obj, key)) return;
      var next = tr(obj[key]);
      if (next !== obj[key]) Object.defineProperty(obj, key, { value: next, writable: true, enumerable: true, configurable: true });
    }
    function fields(obj, keys) {
      keys.forEach(function (key) { field(obj, key); });
    }
    function values(map) {
      if (isObject(map)) Object.keys(map).forEach(function (key) { field(map, key); });
    }
    function each(list, fn) {
      if (Array.isArray(list)) list.forEach(function (item, i) { fn(item, i, list); });
    }
    function labels(list) {
      each(list, function (item) { field(item, 'label'); });
    }
    return { tr: tr, field: field, fields: fields, values: values, each: each, labels: labels };
  }

  var CONTROL_TEXTS = ['label', 'text', 'inputLabel', 'buttonLabel', 'startLabel', 'stopLabel', 'defaultText', 'group', 'default'];

  function translateTemplate(template, table) {
    var copy = root.structuredClone(template);
    var x = translator(table);
    x.fields(copy, ['title', 'shortName']);
    if (isObject(copy.notifications)) {
      Object.keys(copy.notifications).forEach(function (key) { x.fields(copy.notifications[key], ['title', 'body']); });
    }
    var recipe = copy.recipe;
    if (isObject(recipe)) {
      x.field(recipe, 'slotLabel');
      if (isObject(recipe.variant)) {
        x.field(recipe.variant, 'label');
        x.values(recipe.variant.options);
      }
      x.labels(recipe.header);
      if (isObject(recipe.segments)) {
        x.field(recipe.segments, 'label');
        x.each(recipe.segments.fields, function (f) {
          x.field(f, 'label');
          if (isObject(f)) x.labels(f.options);
        });
      }
    }
    var history = copy.history;
    if (isObject(history)) {
      x.each(history.columns, function (col, i, list) { list[i] = x.tr(col); });
      if (isObject(history.delete)) {
        x.field(history.delete, 'defaultText');
        x.values(history.delete.texts);
      }
    }
    x.each(copy.controls, function (control) {
      if (!isObject(control)) return;
      x.fields(control, CONTROL_TEXTS);
      x.values(control.texts);
      if (Array.isArray(control.fields)) {
        x.each(control.fields, function (f) {
          if (!isObject(f)) return;
          x.fields(f, ['label', 'default']);
          x.values(f.values);
          x.each(f.stack, function (cell) {
            x.field(cell, 'label');
            if (isObject(cell)) x.values(cell.values);
          });
        });
      } else {
        x.values(control.fields);
      }
      x.labels(control.options);
      if (isObject(control.action)) {
        x.field(control.action, 'label');
        x.fields(control.action.confirm, ['title', 'text', 'cancelText', 'okText']);
      }
    });
    return copy;
  }

  // ---- drawing ----
  function deviceHead(template, device) {
    var el = App.ui.el;
    var line = [device.manufacturer, device.modelLabel, device.mac]
      .filter(present).map(String)
      .concat('M' + textOr(template.templateVersion, '?'));
    return el('div', { class: 'device-head' }, [
      el('div', { class: 'dev-icon' }, App.ui.icon(template.icon, 30)),
      el('div', null, [
        el('div', { class: 'dev-title', text: textOr(device.name, DEMO_NAME) }),
        el('div', { class: 'dev-sub', text: line.join(' · ') }),
      ]),
      el('span', { class: 'dev-badges' }, el('span', { class: 'badge role-badge badge-ok', text: App.i18n.t('管理员') })),
    ]);
  }

  function dropController() {
    var old = controller;
    controller = null;
    if (!old) return;
    try { old.destroy(); } catch (e) { /* a broken page must not block the next one */ }
  }

  function draw(message) {
    var template = message.template;
    if (!isObject(template)) throw new Error('模板不是对象');
    App.theme.set(message.theme === 'light' ? 'light' : 'dark');
    var english = message.locale === 'en';
    App.i18n.setLocale(english ? 'en' : 'zh-CN');
    var i18n = message.i18n;
    var table = isObject(i18n) && Object.hasOwn(i18n, 'en') && isObject(i18n.en) ? i18n.en : {};
    var shown = english && Object.keys(table).length > 0 ? translateTemplate(template, table) : template;
    var device = isObject(message.device) ? message.device : {};

    dropController();
    App.ui.clear(page);
    page.appendChild(deviceHead(shown, device));
    controller = App.controls.create(shown, {
      deviceId: textOr(device.mac, DEMO_MAC),
      modelId: textOr(template.templateId, ''),
      name: textOr(device.name, DEMO_NAME),
    });
    page.appendChild(controller.el);
    controller.start();
    controller.applyState(isObject(message.state) ? message.state : {});
  }

  function post(message) {
    root.parent.postMessage(message, root.location.origin);
  }

  function showFailure(err) {
    var text = err && err.message ? String(err.message) : String(err);
    console.error('[preview] 渲染失败', err);
    try {
      var el = App.ui.el;
      App.ui.clear(page);
      page.appendChild(el('div', { class: 'empty' }, [
        el('div', { class: 'big', text: '⚠' }),
        el('div', { text: '预览渲染失败：' + text }),
      ]));
    } finally {
      post({ type: MSG_ERROR, message: text });
    }
  }

  root.addEventListener('message', function (event) {
    if (event.source !== root.parent) return;
    var data = event.data;
    if (!isObject(data) || data.type !== MSG_DRAW) return;
    try {
      draw(data);
    } catch (err) {
      showFailure(err);
    }
  });

  post({ type: MSG_READY });
})(window);
