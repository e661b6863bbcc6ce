/* UI kit App.ui: element builder, container clearer, toast queue, bottom
   sheet, line icons and the device rejection text. Every text may come from
   a template sent over the network, so nothing here ever parses markup.
   Feedback lives in the layer host (#layer), which page redraws never touch,
   so toasts and sheets outlive a re-render. */
(function (root) {
  'use strict';
  var App = root.App || (root.App = {});
  var SVG_NS = 'http://www.w3.org/2000/svg';

  var TOAST_LIFE_MS = 1200;
  var TOAST_FADE_MS = 200;
  var TOAST_SWITCH_FADE_MS = 120;
  var TOAST_GAP_MS = 200;
  // A removed toast leaves the page a little after its fade has finished.
  var REMOVE_AFTER_FADE_MS = 30;

  var ICON_PATHS = {
    devices: ['M3 10.5 L12 3 L21 10.5 V20 H3 Z', 'M9 20 V14 H15 V20'],
    products: ['M3 7.5 L12 3 L21 7.5 V16.5 L12 21 L3 16.5 Z', 'M3 7.5 L12 12 L21 7.5', 'M12 12 V21'],
    user: ['M12 12 a4 4 0 1 0 0-8 a4 4 0 0 0 0 8', 'M5 20.5 c0-3.5 3-5.5 7-5.5 s7 2 7 5.5'],
    camera: ['M3 8 h4 l2-3 h6 l2 3 h4 v11 H3 Z', 'M12 16.5 a3.5 3.5 0 1 0 0-7 a3.5 3.5 0 0 0 0 7'],
    search: ['M10.5 4.5 a6.5 6.5 0 1 0 0 13 a6.5 6.5 0 0 0 0-13', 'M15.4 15.4 L20.5 20.5'],
    plus: ['M12 5.5 V18.5', 'M5.5 12 H18.5'],
    trash: ['M4 6.5 h16', 'M9 6.5 V4 h6 v2.5', 'M6.5 6.5 l1 13 h9 l1-13'],
    freezedryer: ['M12 2.5 V21.5', 'M4 7.2 L20 16.8', 'M20 7.2 L4 16.8'],
    envmonitor: ['M12 3 a2 2 0 0 0-2 2 v9.5 a3.5 3.5 0 1 0 4 0 V5 a2 2 0 0 0-2-2 Z', 'M12 9 V17'],
  };

  function textOf(value) {
    return value === null || value === undefined ? '' : String(value);
  }

  function tr(text) {
    return App.i18n ? App.i18n.t(text) : text;
  }

  function appendChildren(node, children) {
    if (children === null || children === undefined || children === false) return;
    if (Array.isArray(children)) {
      for (var i = 0; i < children.length; i++) appendChildren(node, children[i]);
      return;
    }
    if (children instanceof root.Node) node.appendChild(children);
    else node.appendChild(root.document.createTextNode(String(children)));
  }

  function el(tag, attrs, children) {
    var node = root.document.createElement(tag);
    var keys = attrs ? Object.keys(attrs) : [];
    for (var i = 0; i < keys.length; i++) {
      var key = keys[i];
      var value = attrs[key];
      if (value === null || value === undefined || value === false) continue;
      if (key === 'class') node.className = String(value);
      else if (key === 'text') node.textContent = String(value);
      else if (key === 'style' && typeof value === 'object') Object.assign(node.style, value);
      else if (key === 'style') node.setAttribute('style', String(value));
      else if (key.slice(0, 2) === 'on' && typeof value === 'function') node.addEventListener(key.slice(2).toLowerCase(), value);
      else node.setAttribute(key, String(value));
    }
    appendChildren(node, children);
    return node;
  }

  function clear(node) {
    while (node.firstChild) node.removeChild(node.firstChild);
  }

  function layerHost() {
    return root.document.getElementById('layer') || root.document.body;
  }

  // ---- toast queue: one message on screen, the latest one waiting ----
  var toastBox = null;
  var shown = null;
  var lifeTimer = null;
  var switchTimer = null;
  var pending = null;

  function box() {
    if (!toastBox || !toastBox.isConnected) {
      toastBox = el('div', { class: 'toast-layer' });
      layerHost().appendChild(toastBox);
    }
    return toastBox;
  }

  function fadeOut(node, ms) {
    if (node.getAttribute('data-leaving') === '1') return;
    node.setAttribute('data-leaving', '1');
    node.style.transition = 'opacity ' + ms / 1000 + 's';
    node.style.opacity = '0';
    setTimeout(function () { node.remove(); }, ms + REMOVE_AFTER_FADE_MS);
  }

  function putOnScreen(item) {
    var host = box();
    clear(host);
    var node = el('div', { class: ['toast', item.type, 'toast-in'].filter(Boolean).join(' '), text: item.text });
    host.appendChild(node);
    shown = node;
    lifeTimer = setTimeout(function () {
      lifeTimer = null;
      if (shown === node) shown = null;
      fadeOut(node, TOAST_FADE_MS);
    }, TOAST_LIFE_MS);
  }

  function scheduleSwitch() {
    if (switchTimer) return;
    switchTimer = setTimeout(function () {
      switchTimer = null;
      var item = pending;
      pending = null;
      if (item) putOnScreen(item);
    }, TOAST_SWITCH_FADE_MS + TOAST_GAP_MS);
  }

  function toast(message, type) {
    var item = { text: textOf(message), type: textOf(type) };
    if (shown) {
      pending = item;
      clearTimeout(lifeTimer);
      lifeTimer = null;
      var old = shown;
      shown = null;
      fadeOut(old, TOAST_SWITCH_FADE_MS);
      scheduleSwitch();
    } else if (switchTimer) {
      pending = item;
    } else if (toastBox && toastBox.querySelector('[data-leaving="1"]')) {
      pending = item;
      scheduleSwitch();
    } else {
      putOnScreen(item);
    }
  }

  // ---- bottom sheet ----
  // undefined or "" take the translated default, null leaves the button out.
  function buttonText(value, fallback) {
    if (value === null) return null;
    return value === undefined || value === '' ? tr(fallback) : String(value);
  }

  function sheet(options) {
    var opts = options || {};
    var confirmed = false;
    var closed = false;
    var settle;
    var answer = new Promise(function (resolve) { settle = resolve; });
    var backdrop = el('div', { class: 'sheet-layer' });

    function close() {
      if (closed) return;
      closed = true;
      backdrop.remove();
      settle(confirmed);
    }

    var cancelText = buttonText(opts.cancelText, '取消');
    var okText = buttonText(opts.okText, '确定');
    var buttons = [];
    if (cancelText !== null) {
      buttons.push(el('button', { type: 'button', class: 'btn btn-block', text: cancelText, onClick: close }));
    }
    if (okText !== null) {
      buttons.push(el('button', {
        type: 'button',
        class: 'btn btn-primary btn-block' + (opts.danger === true ? ' btn-danger' : ''),
        text: okText,
        onClick: function () { confirmed = true; close(); },
      }));
    }
    var panel = el('div', { class: 'sheet' }, [
      opts.title ? el('h3', { text: opts.title }) : null,
      opts.text ? el('div', { class: 'sheet-text', text: opts.text }) : null,
      opts.content,
      el('div', { class: 'scan-actions' + (buttons.length === 1 ? ' single' : '') }, buttons),
    ]);
    backdrop.appendChild(panel);
    backdrop.addEventListener('click', function (event) {
      if (event.target === backdrop) close();
    });
    layerHost().appendChild(backdrop);
    if (typeof opts.onReady === 'function') opts.onReady(close);
    return answer;
  }

  // ---- icons ----
  function icon(name, size) {
    var px = typeof size === 'number' && size > 0 ? size : 22;
    var paths = typeof name === 'string' && Object.hasOwn(ICON_PATHS, name) ? ICON_PATHS[name] : ICON_PATHS.products;
    var svg = root.document.createElementNS(SVG_NS, 'svg');
    var attrs = {
      class: 'icon', viewBox: '0 0 24 24', width: px, height: px, fill: 'none',
      stroke: 'currentColor', 'stroke-width': '1.7', 'stroke-linecap': 'round',
      'stroke-linejoin': 'round', 'aria-hidden': 'true',
    };
    Object.keys(attrs).forEach(function (key) { svg.setAttribute(key, String(attrs[key])); });
    paths.forEach(function (d) {
      var path = root.document.createElementNS(SVG_NS, 'path');
      path.setAttribute('d', d);
      svg.appendChild(path);
    });
    return svg;
  }

  // ---- device rejection text from a template's toast control ----
  function ownEntry(map, key) {
    return map && typeof map === 'object' && Object.hasOwn(map, key) ? map[key] : undefined;
  }

  function present(value) {
    return value !== null && value !== undefined && value !== '';
  }

  function rejectTextOf(spec, reason, field) {
    if (!spec) return '';
    var text = ownEntry(spec.texts, textOf(reason));
    if (text === null || text === undefined) text = spec.defaultText;
    if (text === null || text === undefined) return '';
    text = String(text);
    var name = field === null || field === undefined ? undefined : ownEntry(spec.fields, String(field));
    var suffix = spec.fieldSuffix;
    if (present(text) && present(name) && present(suffix)) {
      text += String(suffix).replace('{field}', function () { return String(name); });
    }
    return text;
  }

  App.ui = {
    el: el, clear: clear, toast: toast, sheet: sheet, icon: icon, rejectTextOf: rejectTextOf,
    ICON_PATHS: ICON_PATHS,
    TOAST_LIFE_MS: TOAST_LIFE_MS, TOAST_FADE_MS: TOAST_FADE_MS,
    TOAST_SWITCH_FADE_MS: TOAST_SWITCH_FADE_MS, TOAST_GAP_MS: TOAST_GAP_MS,
  };
})(typeof window !== 'undefined' ? window : globalThis);
