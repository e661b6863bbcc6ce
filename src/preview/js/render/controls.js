/* Control renderer App.controls: turns a device UI template into the device
   page of one device. Controls are laid out in cards, shown or hidden by their
   `when` conditions, fed the merged device state and publish their commands
   through the host services on App. Nothing here is global beyond App.controls,
   so several device pages can live side by side. Every template text is set as
   text; values from the template reach styles only as validated numbers. */
(function (root) {
  'use strict';
  const App = root.App || (root.App = {});

  /* ---------- value helpers ---------- */

  const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const isBlank = (v) => v === undefined || v === null || v === '';
  // Data keys come from the template or the device: only own members count,
  // so "constructor" or "__proto__" behave like any unknown key.
  const own = (obj, key) =>
    (obj !== null && typeof obj === 'object' && Object.hasOwn(obj, key) ? obj[key] : undefined);

  function textOf(v) {
    if (typeof v === 'string') return v;
    if (v === undefined) return '';
    if (v === null) return 'null';
    if (typeof v === 'number' || typeof v === 'boolean') return String(v);
    if (Array.isArray(v)) return v.map(textOf).join(',');
    try { return JSON.stringify(v); } catch (e) { return String(v); }
  }

  // A number from the template: numbers and numeric texts, nothing else.
  function toNum(v) {
    if (typeof v === 'number') return v;
    if (typeof v === 'string' && v.trim() !== '') return Number(v);
    return NaN;
  }
  function numOr(v, fallback) {
    const n = toNum(v);
    return Number.isFinite(n) ? n : fallback;
  }

  const isOn = (v) => v === 1 || v === '1' || v === true || v === 'true';

  // Class names built from template words: a word that is not a plain name
  // gives no class rather than smuggling in others.
  const CLASS_WORD = /^[A-Za-z0-9_-]+$/;
  const classWord = (prefix, word) =>
    (typeof word === 'string' && CLASS_WORD.test(word) ? ' ' + prefix + word : '');

  // Payloads that are numbers, booleans or texts go out as they are; anything
  // else as its JSON text.
  const payloadOf = (v) => (v === null || typeof v === 'object' ? JSON.stringify(v) : v);

  const t = (text, values) => App.i18n.t(text, values);
  const el = (tag, attrs, children) => App.ui.el(tag, attrs, children);
  const errorToast = (text) => App.ui.toast(text, 'error');

  /* ---------- number text ---------- */

  // Fixed-point text with exactly `precision` decimals, rounded half away from
  // zero on the number's shortest decimal form (so 2.675 gives "2.68", as a
  // reader of the decimal expects, not the binary neighbour's "2.67").
  function formatNumber(value, precision) {
    const n = Number(value);
    if (!Number.isFinite(n)) return textOf(value);
    let p = Number(precision);
    p = Number.isFinite(p) && p > 0 ? Math.min(Math.trunc(p), 100) : 0;
    const [mantissa, exponent] = Math.abs(n).toExponential().split('e');
    const digits = mantissa.replace('.', '');
    const keep = Number(exponent) + 1 + p;
    let scaled;
    if (keep < 0) scaled = 0n;
    else if (keep >= digits.length) scaled = BigInt(digits + '0'.repeat(keep - digits.length));
    else scaled = BigInt(digits.slice(0, keep) || '0') + (digits[keep] >= '5' ? 1n : 0n);
    const text = scaled.toString().padStart(p + 1, '0');
    const whole = text.slice(0, text.length - p);
    const sign = n < 0 && scaled !== 0n ? '-' : '';
    return sign + (p ? whole + '.' + text.slice(text.length - p) : whole);
  }

  /* ---------- topics ---------- */

  function buildTopic(raw, base, deviceId) {
    return textOf(raw === null ? undefined : raw)
      .split('{base}').join(textOf(base))
      .split('{deviceId}').join(textOf(deviceId));
  }

  function isTopicAllowed(topic, base) {
    return typeof topic === 'string' && topic !== '' && !/[#+]/.test(topic) &&
      topic.startsWith(textOf(base) + '/');
  }

  /* ---------- state and conditions ---------- */

  // Copies the update's own members into the snapshot (a null-prototype
  // object, so a "__proto__" key is stored like any other).
  function mergeState(snapshot, update) {
    for (const key of Object.keys(update)) snapshot[key] = update[key];
    return snapshot;
  }
  const emptyState = () => Object.create(null);

  function conditionHolds(cond, state) {
    if (Array.isArray(cond)) return cond.every((c) => conditionHolds(c, state));
    if (!isObj(cond) || cond.key === undefined || cond.key === null) return true;
    const value = own(state, textOf(cond.key));
    if (value === undefined || value === null) return cond.default === true;
    if (!Object.hasOwn(cond, 'equals')) return false;
    return textOf(value) === textOf(cond.equals);
  }

  /* ---------- status field formatting ---------- */

  const twoDigits = (v) => {
    const n = Math.floor(Number(v));
    const whole = Number.isFinite(n) ? n : 0;
    return (whole >= 0 && whole < 10 ? '0' : '') + String(whole);
  };
  const fieldOf = (field) => (isObj(field) ? field : {});

  function isSentinel(field, value) {
    const list = fieldOf(field).sentinels;
    if (!Array.isArray(list) || list.length === 0 || Array.isArray(value) || isBlank(value)) return false;
    const n = Number(value);
    return Number.isFinite(n) && list.some((s) => Number(s) === n);
  }

  function isAlarmValue(field, value) {
    return fieldOf(field).format === 'alarm' && value !== null && textOf(value) !== '';
  }

  function formatStatus(rawField, value) {
    const field = fieldOf(rawField);
    const format = field.format;
    const hasEmpty = field.emptyText !== undefined && field.emptyText !== null;
    const unit = textOf(field.unit);
    const list = Array.isArray(value) ? value : null;
    if (isBlank(value)) {
      if (format === 'alarm') return t(hasEmpty ? field.emptyText : '无');
      return hasEmpty ? textOf(field.emptyText) : '-';
    }
    if (isSentinel(field, value)) return hasEmpty ? textOf(field.emptyText) : '—';
    switch (format) {
      case 'alarm': return App.i18n.alarmText(textOf(value));
      case 'duration': {
        const total = Math.max(0, Math.floor(Number(value)) || 0);
        return [Math.floor(total / 3600), Math.floor((total % 3600) / 60), total % 60].map(twoDigits).join(':');
      }
      case 'hm': return list ? list.slice(0, 2).map(twoDigits).join(':') : textOf(value);
      case 'hms': return list ? list.slice(0, 3).map(twoDigits).join(':') : textOf(value);
      case 'onoff': return isOn(value)
        ? t(isBlank(field.onText) ? '运行中' : field.onText)
        : t(isBlank(field.offText) ? '停止' : field.offText);
      case 'ratio': return list ? textOf(list[0]) + '/' + textOf(list[1]) : textOf(value);
      case 'range': return list ? textOf(list[0]) + '~' + textOf(list[1]) + unit : textOf(value) + unit;
      default: return textOf(value) + unit;
    }
  }

  /* ---------- seven-segment digits ---------- */

  const LED_SEGMENTS = Object.freeze({
    '0': 'abcdef', '1': 'bc', '2': 'abdeg', '3': 'abcdg', '4': 'bcfg',
    '5': 'acdfg', '6': 'acdefg', '7': 'abc', '8': 'abcdefg', '9': 'abcdfg',
    '-': 'g', '_': 'd', ' ': '',
  });

  function renderLed(text) {
    const parts = Array.from(textOf(text), (ch) => {
      if (ch === '.') return el('span', { class: 'led-dot' });
      if (!Object.hasOwn(LED_SEGMENTS, ch)) return el('span', { class: 'led-plain', text: ch });
      const lit = LED_SEGMENTS[ch];
      return el('span', { class: 'led' }, Array.from('abcdefg', (s) =>
        el('span', { class: 'seg ' + s + (lit.includes(s) ? ' on' : '') })));
    });
    return el('span', { class: 'led-text' }, parts);
  }

  /* ---------- input controls ---------- */

  function setDisabled(nodes, disabled) {
    for (const node of nodes) node.disabled = disabled;
  }

  // The control's label text; its form field carries it as its accessible
  // name too, since the label drawn above the field is not tied to it.
  const nameOf = (c) => textOf(c.label !== undefined ? c.label : c.id);

  function renderSwitch(c, ctx) {
    const onValue = c.on === undefined || c.on === null ? '1' : c.on;
    const offValue = c.off === undefined || c.off === null ? '0' : c.off;
    const box = el('input', {
      type: 'checkbox', 'aria-label': nameOf(c),
      onChange: () => ctx.publish(c, payloadOf(box.checked ? onValue : offValue)),
    });
    const node = el('label', { class: 'switch' }, [box, el('span', { class: 'track' }, el('span', { class: 'knob' }))]);
    return {
      el: node,
      set(v) {
        box.checked = v !== undefined && (textOf(v) === textOf(onValue) || v === true || v === 'true');
      },
      setEnabled(on) { box.disabled = !on; },
    };
  }

  // Option lists of enum and select: a bare value stands for {value}.
  function optionsOf(c) {
    if (!Array.isArray(c.options)) return [];
    return c.options.filter((o) => o !== null && o !== undefined)
      .map((o) => (isObj(o) ? o : { value: o }))
      .map((o) => ({ value: o.value, label: textOf(o.label === undefined ? o.value : o.label) }));
  }

  function renderEnum(c, ctx) {
    const options = optionsOf(c);
    const mark = (value) => {
      options.forEach((o, i) => {
        buttons[i].classList.toggle('active', value !== undefined && textOf(o.value) === textOf(value));
      });
    };
    const buttons = options.map((o) => el('button', {
      type: 'button', text: o.label,
      onClick: () => { mark(o.value); ctx.publish(c, payloadOf(o.value)); },
    }));
    return {
      el: el('div', { class: 'segment' }, buttons),
      set(v) { mark(v); },
      setEnabled(on) { setDisabled(buttons, !on); },
    };
  }

  // Aligns v to anchor + k × step (k rounded halves upward), within limits.
  function alignToStep(v, lo, hi, step) {
    const clamp = (x) => Math.min(hi, Math.max(lo, x));
    const anchor = Number.isFinite(lo) ? lo : 0;
    return clamp(anchor + Math.floor((v - anchor) / step + 0.5) * step);
  }
  const stepOf = (c) => { const s = numOr(c.step, 0); return s > 0 ? s : 1; };

  function renderNumber(c, ctx) {
    const lo = numOr(c.min, -Infinity);
    const hi = numOr(c.max, Infinity);
    const step = stepOf(c);
    const precision = numOr(c.precision, 0);
    const start = numOr(c.default, 0);
    let value = start;
    let enabled = true;
    const limit = (v) => (v < lo ? lo : v > hi ? hi : alignToStep(v, lo, hi, step));
    const val = el('span', { class: 'val' });
    const paint = () => {
      val.textContent = formatNumber(value, precision);
      minus.disabled = !enabled || value <= lo;
      plus.disabled = !enabled || value >= hi;
    };
    const move = (delta) => {
      value = limit(value + delta);
      paint();
      ctx.publish(c, formatNumber(value, precision));
    };
    const minus = el('button', { type: 'button', text: '−', onClick: () => move(-step) });
    const plus = el('button', { type: 'button', text: '+', onClick: () => move(step) });
    const node = el('div', { class: 'stepper' }, [
      minus, el('div', { class: 'val' }, [val, el('span', { class: 'unit', text: textOf(c.unit) })]), plus,
    ]);
    paint();
    return {
      el: node,
      set(v) {
        const n = isBlank(v) ? toNum(c.default) : toNum(v);
        if (!Number.isFinite(n)) return;
        value = limit(n);
        paint();
      },
      setEnabled(on) { enabled = on; paint(); },
    };
  }

  // Slider and progress limits: max not above min runs min to min + 100.
  function rangeOf(c) {
    const lo = numOr(c.min, 0);
    const rawMax = c.max === undefined ? 100 : toNum(c.max);
    return { lo, hi: Number.isFinite(rawMax) && rawMax > lo ? rawMax : lo + 100 };
  }

  function renderSlider(c, ctx) {
    const { lo, hi } = rangeOf(c);
    const step = stepOf(c);
    const precision = numOr(c.precision, 0);
    const limit = (v) => (Number.isFinite(v) ? alignToStep(v, lo, hi, step) : lo);
    const startOf = () => limit(c.default === undefined ? lo : toNum(c.default));
    let value = startOf();
    let dragging = false;
    const input = el('input', { type: 'range', min: String(lo), max: String(hi), step: String(step), 'aria-label': nameOf(c) });
    const val = el('span', { class: 'val' });
    const show = () => { val.textContent = formatNumber(value, precision); };
    const take = () => { value = limit(Number(input.value)); show(); };
    input.value = String(value);
    input.addEventListener('pointerdown', () => { dragging = true; });
    input.addEventListener('pointerup', () => { dragging = false; });
    input.addEventListener('pointercancel', () => { dragging = false; });
    input.addEventListener('input', () => {
      take();
      if (c.live === true) ctx.publish(c, formatNumber(value, precision));
    });
    input.addEventListener('change', () => {
      dragging = false;
      take();
      ctx.publish(c, formatNumber(value, precision));
    });
    show();
    return {
      el: el('div', { class: 'slider' }, [input, el('div', { class: 'slider-value' }, [val, el('span', { class: 'unit', text: textOf(c.unit) })])]),
      set(v) {
        if (dragging) return;
        const n = isBlank(v) ? (c.default === undefined ? lo : toNum(c.default)) : toNum(v);
        if (!Number.isFinite(n)) return;
        value = limit(n);
        input.value = String(value);
        show();
      },
      setEnabled(on) { input.disabled = !on; },
    };
  }

  function renderSelect(c, ctx) {
    const options = optionsOf(c);
    const select = el('select', { class: 'ctl-select', 'aria-label': nameOf(c) },
      options.map((o) => el('option', { value: textOf(o.value), text: o.label })));
    const choose = (v) => {
      const i = options.findIndex((o) => textOf(o.value) === textOf(v));
      if (i >= 0) select.selectedIndex = i;
      return i >= 0;
    };
    if (options.length && !choose(c.default === undefined ? options[0].value : c.default)) select.selectedIndex = 0;
    select.addEventListener('change', () => {
      const hit = options.find((o) => textOf(o.value) === select.value);
      ctx.publish(c, hit ? payloadOf(hit.value) : select.value);
    });
    return {
      el: select,
      set(v) { if (!isBlank(v)) choose(v); },
      setEnabled(on) { select.disabled = !on; },
    };
  }

  function renderTextField(multiline) {
    return (c, ctx) => {
      const defaultText = textOf(c.default);
      const field = multiline
        ? el('textarea', { class: 'ctl-input ctl-textarea', 'aria-label': nameOf(c) })
        : el('input', { class: 'ctl-input', type: c.password === true ? 'password' : 'text', 'aria-label': nameOf(c) });
      field.placeholder = textOf(c.placeholder);
      const max = numOr(c.maxLength, 0);
      if (max > 0) field.maxLength = Math.floor(max);
      field.value = defaultText;
      let lastSent = defaultText;
      let composing = false;
      const send = () => {
        if (field.value === lastSent) return;
        lastSent = field.value;
        ctx.publish(c, lastSent);
      };
      field.addEventListener('compositionstart', () => { composing = true; });
      field.addEventListener('compositionend', () => { composing = false; });
      field.addEventListener('blur', () => { if (!composing) send(); });
      if (!multiline) {
        field.addEventListener('keydown', (e) => {
          if (e.key !== 'Enter' || e.isComposing || e.keyCode === 229 || composing) return;
          e.preventDefault();
          send();
          field.blur();
        });
      }
      return {
        el: field,
        set(v) {
          if (field.ownerDocument.activeElement === field) return;
          const text = v === undefined || v === null ? defaultText : textOf(v);
          if (field.value !== text) field.value = text;
          lastSent = text;
        },
        setEnabled(on) { field.disabled = !on; },
      };
    };
  }

  // Absent, null, false, 0 and the empty text all mean "nothing given".
  const given = (v) => v !== undefined && v !== null && v !== false && v !== 0 && v !== '';

  function renderAction(c, ctx) {
    const send = () => ctx.publish(c, given(c.payload) ? JSON.stringify(c.payload) : '{}');
    const ask = () => {
      const confirm = isObj(c.confirm) ? c.confirm : {};
      return App.ui.sheet({
        title: textOf(confirm.title),
        text: textOf(confirm.text),
        cancelText: isBlank(confirm.cancelText) ? t('取消') : textOf(confirm.cancelText),
        okText: isBlank(confirm.okText) ? t('确定') : textOf(confirm.okText),
      });
    };
    const button = el('button', {
      type: 'button',
      class: 'btn btn-block' + classWord('btn-', c.tone),
      text: textOf(c.text !== undefined ? c.text : c.label),
      onClick: () => {
        if (!given(c.confirm)) { send(); return; }
        ask().then((ok) => { if (ok) send(); });
      },
    });
    return { el: button, set() {}, setEnabled(on) { button.disabled = !on; } };
  }

  const TONE_CLASSES = Object.freeze({
    start: 'btn-start', success: 'btn-start', green: 'btn-start',
    stop: 'btn-stop', red: 'btn-stop',
    danger: 'btn-danger',
    primary: 'btn-primary', blue: 'btn-primary',
  });
  const toneClass = (tone, fallback) =>
    (typeof tone === 'string' && Object.hasOwn(TONE_CLASSES, tone) ? TONE_CLASSES[tone] : fallback);

  function renderRunControl(c, ctx) {
    const start = c.start === undefined ? '{"event":"start"}' : payloadOf(c.start);
    const stop = c.stop === undefined ? '{"event":"stop"}' : payloadOf(c.stop);
    let running = false;
    const button = el('button', {
      type: 'button',
      onClick: () => ctx.publish(c, running ? stop : start),
    });
    const paint = () => {
      button.className = 'btn btn-block ' + (running ? toneClass(c.stopTone, 'btn-stop') : toneClass(c.startTone, 'btn-start'));
      button.textContent = running
        ? t(isBlank(c.stopLabel) ? '停止' : c.stopLabel)
        : t(isBlank(c.startLabel) ? '启动' : c.startLabel);
    };
    paint();
    return {
      el: button,
      set(v) {
        const next = isOn(v);
        if (next !== running) { running = next; paint(); }
      },
      setEnabled(on) { button.disabled = !on; },
    };
  }

  function renderStageJump(c, ctx) {
    const min = numOr(c.min, 1);
    const maxKey = isBlank(c.maxKey) ? 'totalStages' : textOf(c.maxKey);
    const currentKey = isBlank(c.currentKey) ? 'currentStage' : textOf(c.currentKey);
    const runningKey = isBlank(c.runningKey) ? 'running' : textOf(c.runningKey);
    const event = c.event === undefined ? 'jump' : c.event;
    const indent = numOr(c.indent, 0);
    const labelText = t(isBlank(c.inputLabel) ? '目标段' : c.inputLabel);
    const margin = indent ? { marginLeft: indent + 'px' } : null;
    let highest = 0;
    let running = false;
    let online = false;
    let edited = false;
    const input = el('input', {
      class: 'input stage-jump-input', type: 'number', inputmode: 'numeric',
      min: String(min), step: '1', 'aria-label': labelText, style: margin,
      onInput: () => { edited = true; },
    });
    const button = el('button', {
      type: 'button', class: 'btn btn-primary stage-jump-btn',
      text: t(isBlank(c.buttonLabel) ? '跳段' : c.buttonLabel),
      onClick: () => {
        const stage = parseInt(input.value, 10);
        if (!Number.isFinite(stage) || stage < min || stage > highest) {
          errorToast(t('段号要在 {min} ~ {max} 之间', { min, max: highest }));
          return;
        }
        ctx.publish(c, JSON.stringify({ event, stage }));
      },
    });
    const paint = () => { setDisabled([input, button], !(highest >= min && running && online)); };
    paint();
    return {
      el: el('div', { class: 'stage-jump' }, [
        el('label', { class: 'stage-jump-label', text: labelText, style: margin }), input, button,
      ]),
      set(state) {
        if (!isObj(state)) {
          highest = 0; running = false; edited = false; input.value = '';
        } else {
          const count = toNum(own(state, maxKey));
          if (Number.isFinite(count) && count > 0) {
            highest = Math.max(min, Math.floor(count));
            input.max = String(highest);
          }
          const current = toNum(own(state, currentKey));
          if (Number.isFinite(current) && current >= min && !edited) input.value = String(Math.floor(current));
          running = isOn(own(state, runningKey));
        }
        paint();
      },
      setEnabled(on) { online = on; paint(); },
    };
  }

  /* ---------- display controls ---------- */

  function renderProgress(c) {
    const { lo, hi } = rangeOf(c);
    const precision = numOr(c.precision, 0);
    const fill = el('div', { class: 'progress-fill' });
    const text = c.showValue === false ? null : el('span', { class: 'progress-text' });
    const emptyText = isBlank(c.default) ? '-' : textOf(c.default);
    return {
      el: el('div', { class: 'progress' }, [el('div', { class: 'progress-track' }, fill), text]),
      set(v) {
        const n = isBlank(v) ? NaN : toNum(v);
        if (!Number.isFinite(n)) {
          fill.style.width = '0%';
          if (text) text.textContent = emptyText;
          return;
        }
        const ratio = Math.min(1, Math.max(0, (n - lo) / (hi - lo))) || 0;
        fill.style.width = (ratio * 100).toFixed(1) + '%';
        if (text) text.textContent = formatNumber(n, precision) + (isBlank(c.unit) ? '' : ' ' + textOf(c.unit));
      },
    };
  }

  const PALETTE = ['#3b82f6', '#f59e0b', '#22c55e', '#ef4444', '#a855f7'];
  // Series colours go to the canvas and a legend dot: only colour notations
  // are taken, so a template cannot put other style text there.
  const COLOUR = /^(#[0-9a-f]{3,8}|(rgb|hsl)a?\([0-9.,%\s/-]+\)|[a-z]+)$/i;

  function seriesOf(c) {
    const fallback = isBlank(c.statePath) ? [] : [{ key: c.statePath }];
    const keys = Array.isArray(c.keys) && c.keys.length ? c.keys : fallback;
    return keys.map((k) => (isObj(k) ? k : { key: k })).map((k, i) => ({
      key: textOf(k.key),
      label: textOf(k.label === undefined ? k.key : k.label),
      color: typeof k.color === 'string' && COLOUR.test(k.color.trim()) ? k.color.trim() : PALETTE[i % PALETTE.length],
      samples: [],
    }));
  }

  function renderTrend(c) {
    const series = seriesOf(c);
    const wanted = numOr(c.window, 0);
    const windowSize = wanted === 0 ? 60 : Math.min(600, Math.max(2, Math.floor(wanted)));
    const rawHeight = numOr(c.height, 0);
    const height = rawHeight > 0 ? Math.floor(rawHeight) : 120;
    // A scale limit that is given but not a number leaves no scale to draw.
    const limitOf = (v) => (v === undefined || v === null ? null : toNum(v));
    const fixedMin = limitOf(c.min);
    const fixedMax = limitOf(c.max);
    const canvas = el('canvas', { class: 'trend-canvas', height: String(height) });
    const legend = el('div', { class: 'trend-legend' }, series.map((s) => el('span', { class: 'trend-key' }, [
      el('span', { class: 'trend-dot', style: { backgroundColor: s.color } }), s.label,
    ])));
    const view = root.window || root;
    let pending = 0;

    function draw() {
      pending = 0;
      const w = canvas.clientWidth;
      const h = canvas.clientHeight || height;
      if (!w) return;
      const ratio = view.devicePixelRatio || 1;
      const pw = Math.round(w * ratio);
      const ph = Math.round(h * ratio);
      if (canvas.width !== pw) canvas.width = pw;
      if (canvas.height !== ph) canvas.height = ph;
      const g = canvas.getContext('2d');
      if (!g) return;
      g.setTransform(ratio, 0, 0, ratio, 0, 0);
      g.clearRect(0, 0, w, h);
      g.strokeStyle = 'rgba(139, 148, 158, .25)';
      g.lineWidth = 1;
      for (const f of [0.25, 0.5, 0.75]) {
        g.beginPath(); g.moveTo(0, h * f); g.lineTo(w, h * f); g.stroke();
      }
      const all = series.flatMap((s) => s.samples);
      if (!all.length) {
        g.fillStyle = '#8b949e';
        g.font = '12px sans-serif';
        g.fillText(t('等待数据…'), 8, h / 2);
        return;
      }
      let bottom = fixedMin === null ? Math.min(...all) : fixedMin;
      let top = fixedMax === null ? Math.max(...all) : fixedMax;
      if (!Number.isFinite(bottom) || !Number.isFinite(top)) return;
      if (bottom === top) { bottom -= 1; top += 1; }
      g.lineWidth = 2;
      for (const s of series) {
        if (!s.samples.length) continue;
        const n = s.samples.length;
        g.strokeStyle = s.color;
        g.beginPath();
        s.samples.forEach((v, i) => {
          const x = n > 1 ? (i / (n - 1)) * w : w;
          const y = 4 + ((top - v) / (top - bottom)) * (h - 8);
          if (i === 0) g.moveTo(x, y); else g.lineTo(x, y);
        });
        g.stroke();
      }
    }
    const schedule = () => { if (!pending) pending = view.requestAnimationFrame(draw); };
    schedule();
    return {
      el: el('div', { class: 'trend' }, [canvas, legend]),
      wantsState: true,
      set(snapshot, frame) {
        if (!series.length || !isObj(snapshot)) return;
        if (isObj(frame) && !series.some((s) => Object.hasOwn(frame, s.key))) return;
        for (const s of series) {
          const v = own(snapshot, s.key);
          const n = isBlank(v) ? NaN : toNum(v);
          if (!Number.isFinite(n)) continue;
          s.samples.push(n);
          if (s.samples.length > windowSize) s.samples.shift();
        }
        schedule();
      },
      destroy() {
        if (pending) view.cancelAnimationFrame(pending);
        pending = 0;
      },
    };
  }

  function renderReadonly(c) {
    const defaultText = c.default === undefined || c.default === null ? '-' : textOf(c.default);
    const precision = numOr(c.precision, 0);
    const val = el('span', { class: 'val', text: defaultText });
    const unit = isBlank(c.unit) ? null : el('span', { class: 'unit', text: textOf(c.unit) });
    const navigate = c.navigate !== undefined && c.navigate !== null;
    const node = navigate
      ? el('button', {
        type: 'button', class: 'readonly tappable',
        onClick: () => { if (App.router && typeof App.router.go === 'function') App.router.go(c.navigate); },
      }, [val, unit, el('span', { class: 'go', 'aria-hidden': 'true', text: '›' })])
      : el('div', { class: 'readonly' }, [val, unit]);
    return {
      el: node,
      set(v) {
        if (isBlank(v)) val.textContent = defaultText;
        else val.textContent = typeof v === 'number' ? formatNumber(v, precision) : textOf(v);
      },
    };
  }

  function renderText(c) {
    return {
      el: el('div', { class: 'ctl-text' + classWord('tone-', c.tone), text: textOf(c.text) }),
      set() {},
    };
  }

  function renderToast(c) {
    const watch = Array.isArray(c.watch) ? c.watch.map(textOf) : [];
    const reasonKey = isBlank(c.reasonKey) ? watch[watch.length - 1] : textOf(c.reasonKey);
    return {
      el: null,
      set(snapshot, frame) {
        if (!watch.length || !isObj(frame) || !watch.every((k) => Object.hasOwn(frame, k))) return;
        const message = App.ui.rejectTextOf(c, own(frame, reasonKey), own(frame, 'rejectField'));
        errorToast(message || t('设备拒绝了这次操作'));
      },
    };
  }

  function renderUnsupported(c) {
    const type = isBlank(c.type) ? 'unknown' : textOf(c.type);
    return { el: el('div', { class: 'ctl-unsupported', text: t('暂不支持的控件：{type}', { type }) }), set() {} };
  }

  /* ---------- status panel ---------- */

  // The value of a cell's keys: one key's value, or the list of all of them;
  // undefined while any is missing or null.
  function cellValue(keys, state) {
    const values = keys.map((k) => own(state, k));
    if (values.some((v) => v === undefined || v === null)) return undefined;
    return keys.length === 1 ? values[0] : values;
  }

  function hiddenBy(field, state) {
    const rule = field.visibleWhen;
    if (!isObj(rule) || isBlank(rule.key)) return false;
    const value = toNum(own(state, textOf(rule.key)));
    const gte = toNum(rule.gte);
    return Number.isFinite(value) && Number.isFinite(gte) && value < gte;
  }

  function marqueeDuration(text) {
    return Math.max(6, Math.round(Array.from(text).length * 0.5)) + 's';
  }

  // A scrolling value: measured without the scrolling class (which adds a
  // cell-wide lead-in), and only when its text changes, since repainting the
  // class every second must not restart the animation.
  function scroller(valueEl, inner) {
    let measured = null;
    let scrolls = false;
    const classes = (cls) => { valueEl.className = cls + ' marquee' + (scrolls ? ' scrolling' : ''); };
    return {
      paint(text, cls) {
        if (text === measured) { classes(cls); return; }
        measured = text;
        scrolls = false;
        inner.textContent = text;
        classes(cls);
        if (valueEl.scrollWidth - valueEl.clientWidth <= 1) return;
        scrolls = true;
        classes(cls);
        inner.style.setProperty('--marquee-dur', marqueeDuration(text));
        inner.style.animation = 'none';
        void inner.offsetWidth;
        inner.style.animation = '';
      },
      reset(text) {
        inner.textContent = text;
        measured = null;
        scrolls = false;
      },
    };
  }

  function buildStackCell(field) {
    const rows = field.stack.filter(isObj).map((entry) => {
      const value = el('span', { class: 'stack-value', text: '—' });
      return {
        entry, value,
        node: el('div', { class: 'stack-row' }, [
          el('span', { class: 'stack-label', text: textOf(entry.label === undefined ? entry.key : entry.label) }), value,
        ]),
      };
    });
    return {
      valueEl: el('div', { class: 'status-stack' }, rows.map((r) => r.node)),
      labelEl: null,
      update(state) {
        for (const { entry, value } of rows) {
          const raw = own(state, textOf(entry.key));
          const trimmed = raw === undefined || raw === null ? '' : textOf(raw).trim();
          const mapped = trimmed && Object.hasOwn(isObj(entry.values) ? entry.values : {}, trimmed)
            ? textOf(entry.values[trimmed]) : trimmed;
          value.textContent = mapped || '—';
          const tone = mapped && typeof raw === 'string' ? own(entry.tones, trimmed) : undefined;
          value.className = 'stack-value' + classWord('tone-', tone);
        }
      },
      reset() {
        for (const { value } of rows) { value.textContent = '—'; value.className = 'stack-value'; }
      },
    };
  }

  function buildValueCell(field, keys) {
    const extra = (field.big === true ? ' big' : '') + (field.valueAlign === 'center' ? ' center' : '');
    const tone = classWord('tone-', field.tone);
    const defaultText = field.default === undefined || field.default === null ? '-' : textOf(field.default);
    let valueEl;
    let inner = null;
    let paintValue;
    if (field.show === 'dot') {
      valueEl = el('div', { class: 'status-dot' });
      paintValue = (v) => { valueEl.className = 'status-dot ' + (isOn(v) ? 'on' : 'off'); };
    } else if (field.show === 'led') {
      valueEl = el('div', { class: 'status-value' + tone + extra }, renderLed(formatStatus(field, field.default)));
      paintValue = (v) => { App.ui.clear(valueEl); valueEl.appendChild(renderLed(formatStatus(field, v))); };
    } else if (field.marquee === true) {
      inner = el('span', { class: 'marquee-text', text: defaultText });
      valueEl = el('div', { class: 'status-value marquee' + tone + extra }, inner);
    } else {
      valueEl = el('div', { class: 'status-value' + tone + extra, text: defaultText });
    }
    const marquee = inner ? scroller(valueEl, inner) : null;
    if (!paintValue) {
      paintValue = (v) => {
        const text = formatStatus(field, v);
        const cls = 'status-value' + (isSentinel(field, v) ? '' : tone) +
          (isAlarmValue(field, v) ? ' danger' : '') + extra;
        if (marquee) marquee.paint(text, cls);
        else { valueEl.className = cls; valueEl.textContent = text; }
      };
    }
    const builtClass = valueEl.className;
    const builtContent = Array.from(valueEl.childNodes);

    const dotKey = isBlank(field.dotKey) ? null : textOf(field.dotKey);
    const dotClass = 'status-dot inline' + classWord('dot-', field.dotTone);
    const dot = dotKey ? el('span', { class: dotClass }) : null;
    const labelText = textOf(field.label === undefined ? keys[0] : field.label);
    const labelEl = dot
      ? el('div', { class: 'status-label has-dot' }, [el('span', { text: labelText }), dot])
      : el('div', { class: 'status-label', text: labelText });

    return {
      valueEl, labelEl,
      update(state) {
        const v = cellValue(keys, state);
        // A value not yet complete keeps the whole cell as it is, its lamp too.
        if (v === undefined) return;
        paintValue(v);
        if (dot) {
          const d = own(state, dotKey);
          if (d !== undefined && d !== null) dot.className = dotClass + (isOn(d) ? ' on' : '');
        }
      },
      reset() {
        valueEl.className = builtClass;
        if (marquee) marquee.reset(defaultText);
        else {
          App.ui.clear(valueEl);
          builtContent.forEach((n) => valueEl.appendChild(n.cloneNode(true)));
        }
        if (dot) dot.className = dotClass;
      },
    };
  }

  function buildCell(rawField) {
    const field = fieldOf(rawField);
    const keys = Array.isArray(field.keys) && field.keys.length ? field.keys.map(textOf) : [textOf(field.key)];
    const stack = Array.isArray(field.stack);
    const parts = stack ? buildStackCell(field) : buildValueCell(field, keys);
    const indent = numOr(field.indent, 0);
    const baseClass = 'status-cell' + (toNum(field.span) === 2 ? ' span-2' : '') +
      (stack ? ' stack-cell' : '') + (field.valueAlign === 'center' ? ' center-value' : '');
    const node = el('div', { class: baseClass, style: indent ? { paddingLeft: indent + 'px' } : null },
      [parts.labelEl, parts.valueEl]);
    return { field, node, baseClass, update: parts.update, reset: parts.reset };
  }

  const boxNameOf = (field) => {
    const box = field.box;
    if (typeof box === 'string') return box;
    return isObj(box) && typeof box.name === 'string' ? box.name : '';
  };

  // Groups consecutive cells of one box name into framed boxes.
  function placeCells(cells, grid) {
    let open = null;
    let largest = 1;
    for (const cell of cells) {
      const name = boxNameOf(cell.field);
      if (!name) { open = null; grid.appendChild(cell.node); continue; }
      const box = isObj(cell.field.box) ? cell.field.box : {};
      const sides = Object.hasOwn(box, 'sides') && box.sides !== null ? textOf(box.sides).toLowerCase() : 'trbl';
      const span = Math.max(1, Math.floor(numOr(box.span, 1)) || 1);
      largest = Math.max(largest, span);
      if (!open || open.name !== name) {
        const side = (letter) => (sides.includes(letter) ? '1px' : '0');
        open = {
          name,
          node: el('div', {
            class: 'status-box' + (span > 1 ? ' span-' + span : ''),
            style: { borderTopWidth: side('t'), borderRightWidth: side('r'), borderBottomWidth: side('b'), borderLeftWidth: side('l') },
          }),
        };
        grid.appendChild(open.node);
      }
      open.node.appendChild(cell.node);
    }
    return largest;
  }

  function renderStatusPanel(c, ctx) {
    const fields = Array.isArray(c.fields) ? c.fields : [];
    const columns = Math.max(1, Math.floor(numOr(c.columns, 0)) || 2);
    const gap = numOr(c.gap, NaN);
    const cells = fields.map(buildCell);
    const grid = el('div', {
      class: 'status-grid' + (c.stretch === true ? ' stretch' : '') + (c.frame === true ? ' framed' : '') +
        (c.valign === 'center' ? ' vcenter' : ''),
      style: Object.assign({ gridTemplateColumns: 'repeat(' + columns + ', 1fr)' }, gap >= 0 ? { gap: gap + 'px' } : {}),
    });
    const rows = placeCells(cells, grid);
    if (rows > 1) grid.style.gridTemplateRows = Array(rows).fill('1fr').join(' ');

    const action = isObj(c.action) ? c.action : null;
    const enabledKey = action && !isBlank(action.enabledKey) ? textOf(action.enabledKey) : 'alarm';
    let enabled = false;
    let ready = false;
    const button = action ? el('button', {
      type: 'button', class: 'btn btn-compact' + classWord('btn-', action.tone), text: textOf(action.label),
      onClick: () => { if (enabled && ready) ctx.publish(action, action.payload === undefined ? '{}' : JSON.stringify(action.payload)); },
    }) : null;
    const paintButton = () => { if (button) button.disabled = !(enabled && ready); };
    paintButton();

    return {
      el: button ? el('div', { class: 'status-panel' }, [grid, button]) : grid,
      set(state) {
        if (!isObj(state)) {
          ready = false;
          cells.forEach((cell) => cell.reset());
          paintButton();
          return;
        }
        const v = own(state, enabledKey);
        ready = v !== undefined && v !== null && textOf(v).trim() !== '';
        paintButton();
        for (const cell of cells) {
          const hide = hiddenBy(cell.field, state);
          cell.node.className = cell.baseClass + (hide ? ' hidden' : '');
          if (!hide) cell.update(state);
        }
      },
      setEnabled(on) { enabled = on; paintButton(); },
    };
  }

  /* ---------- the frame ---------- */

  const RENDERERS = Object.freeze({
    switch: renderSwitch, enum: renderEnum, number: renderNumber, slider: renderSlider,
    select: renderSelect, textInput: renderTextField(false), textarea: renderTextField(true),
    action: renderAction, runControl: renderRunControl, stageJump: renderStageJump,
    progress: renderProgress, trend: renderTrend, readonly: renderReadonly, text: renderText,
    toast: renderToast, statusPanel: renderStatusPanel,
  });

  function renderControl(control, ctx) {
    const type = control.type;
    const renderer = typeof type === 'string' && Object.hasOwn(RENDERERS, type) ? RENDERERS[type] : renderUnsupported;
    return renderer(control, ctx);
  }

  function cardColumns(controls) {
    const fixed = controls.map((c) => numOr(c.cardColumns, 0)).find((n) => n > 0);
    if (fixed) return { count: Math.max(1, Math.floor(fixed)), fixed: true };
    if (controls.some((c) => toNum(c.span) === 2)) return { count: 2, fixed: false };
    const widest = (root.innerWidth || 0) >= 600 ? 4 : 2;
    return { count: Math.min(widest, Math.max(1, controls.length)), fixed: false };
  }

  function wrapControl(entry) {
    const c = entry.control;
    const span = Math.floor(numOr(c.spanCols, 1));
    entry.baseClass = 'ctl' + (toNum(c.span) === 2 ? ' span-2' : '') + (c.bare === true ? ' ctl-bare' : '') +
      (c.align === 'center' ? ' align-center' : '');
    const label = c.bare === true ? null
      : el('div', { class: 'ctl-label', text: nameOf(c) });
    entry.wrap = el('div', { class: entry.baseClass, style: span > 1 ? { gridColumn: 'span ' + span } : null },
      [label, entry.view.el]);
    return entry.wrap;
  }

  function layoutCard(card) {
    const controls = card.entries.map((e) => e.control);
    const cols = cardColumns(controls);
    const grid = el('div', {
      class: 'ctl-grid' + (controls.some((c) => c.cardValign === 'center') ? ' vcenter' : ''),
      style: Object.assign({ gridTemplateColumns: 'repeat(' + cols.count + ', 1fr)' }, cols.fixed ? { columnGap: 'var(--gap)' } : {}),
    }, card.entries.map(wrapControl));
    const title = card.name !== '' && !card.ownCard ? el('div', { class: 'card-title', text: card.name }) : null;
    card.el = el('div', { class: 'card' }, [title, grid]);
    return card.el;
  }

  function sortedControls(template) {
    const list = template.controls === undefined ? [] : template.controls;
    if (!Array.isArray(list)) throw new TypeError('模板的 controls 必须是数组');
    if (list.includes(null)) throw new TypeError('模板的 controls 含有空元素');
    return list.map((c) => (isObj(c) ? c : {}))
      .map((c, i) => ({ c, i, order: numOr(c.order, 0) }))
      .sort((a, b) => a.order - b.order || a.i - b.i)
      .map((x) => x.c);
  }

  const bridge = () => Boolean(App.bridge && App.bridge.isAvailable());

  function controlContext(base, deviceId) {
    function publishRaw(topic, payload, control) {
      if (!bridge()) { errorToast(t('此功能需在 App 内使用')); return; }
      if (!isTopicAllowed(topic, base)) { errorToast(t('模板包含非法主题，已拦截')); return; }
      const qos = numOr(isObj(control) ? control.qos : undefined, 0);
      App.bridge.mqttPublish(topic, payload, qos, isObj(control) && control.retained === true);
    }
    return {
      base, deviceId, publishRaw,
      publish: (control, payload) => publishRaw(buildTopic(isObj(control) ? control.topic : undefined, base, deviceId), payload, control),
    };
  }

  // Renders every control and sorts it into the page: overlay elements first,
  // then one card per group (own cards apart), in order of first appearance.
  function mountControls(controls, ctx) {
    const container = el('div', {});
    const entries = [];
    const cards = [];
    const cardByKey = new Map();
    for (const control of controls) {
      const entry = { control, view: renderControl(control, ctx), wrap: null, baseClass: '', hidden: false };
      entries.push(entry);
      if (control.overlay === true) {
        if (entry.view.el) container.appendChild(entry.view.el);
        continue;
      }
      const name = textOf(control.group);
      const ownCard = control.card === true;
      const key = (ownCard ? 'own:' : 'group:') + name;
      if (!cardByKey.has(key)) {
        const card = { name, ownCard, entries: [], el: null };
        cardByKey.set(key, card);
        cards.push(card);
      }
      cardByKey.get(key).entries.push(entry);
    }
    cards.forEach((card) => container.appendChild(layoutCard(card)));
    return { container, entries, cards };
  }

  function paintWhen(entries, cards, state) {
    for (const e of entries) {
      if (!e.wrap) continue;
      e.hidden = !conditionHolds(e.control.when, state);
      e.wrap.className = e.baseClass + (e.hidden ? ' hidden' : '');
    }
    for (const card of cards) card.el.className = card.entries.every((e) => e.hidden) ? 'card hidden' : 'card';
  }

  function create(template, device, options) {
    if (!isObj(template)) throw new TypeError('模板不是对象');
    const opts = isObj(options) ? options : {};
    const base = textOf(App.store.topicBase(device));
    const deviceId = isObj(device) ? device.deviceId : undefined;
    const stateSpec = isObj(template.state) ? template.state : {};
    const jsonState = stateSpec.format === undefined || stateSpec.format === 'json';
    let stateTopic = isBlank(stateSpec.topic) ? null : buildTopic(stateSpec.topic, base, deviceId);
    let snapshot = emptyState();
    let started = false;
    let subscribed = false;

    const ctx = controlContext(base, deviceId);
    const { container, entries, cards } = mountControls(sortedControls(template), ctx);

    const lockAll = (on) => entries.forEach((e) => { if (typeof e.view.setEnabled === 'function') e.view.setEnabled(on); });

    const paintVisibility = (state) => paintWhen(entries, cards, state);

    function subscribe() {
      if (!bridge() || subscribed || !stateTopic) return;
      if (!isTopicAllowed(stateTopic, base)) {
        console.warn('[controls] 拦截非法主题', stateTopic);
        stateTopic = null;
        return;
      }
      App.mqtt.watch(device, stateTopic);
      subscribed = true;
    }
    function unsubscribe() {
      if (!bridge()) return;
      if (subscribed) App.mqtt.unwatch(device);
      subscribed = false;
    }

    function applyState(state, frame) {
      if (!started || !isObj(state)) return;
      mergeState(snapshot, state);
      if (App.store && typeof App.store.setDeviceState === 'function') App.store.setDeviceState(deviceId, snapshot);
      for (const e of entries) {
        if (e.control.wantsState === true || e.view.wantsState === true) e.view.set(snapshot, frame);
        else if (!isBlank(e.control.statePath)) {
          const value = own(state, textOf(e.control.statePath));
          if (value !== undefined && value !== null) e.view.set(value);
        }
      }
      paintVisibility(snapshot);
      if (typeof opts.onState === 'function') {
        try { opts.onState(snapshot); } catch (err) { console.error('[controls] onState 出错', err); }
      }
    }

    function reset() {
      snapshot = emptyState();
      entries.forEach((e) => e.view.set());
    }

    const handle = {
      el: container,
      onStatus(status) {
        if (status === 'connected' && started) subscribe();
        else subscribed = false;
      },
      onMessage(topic, payload) {
        if (!stateTopic || topic !== stateTopic || !jsonState) return;
        let frame;
        try { frame = JSON.parse(payload); } catch (e) { return; }
        applyState(frame, frame);
      },
      applyState,
      start() {
        if (started) return;
        started = true;
        lockAll(true);
        subscribe();
        let reply;
        try { reply = Promise.resolve(App.api.deviceState(deviceId)); } catch (e) { reply = Promise.reject(e); }
        reply.then((state) => applyState(state), () => {});
      },
      stop() {
        if (!started) return;
        started = false;
        lockAll(false);
        unsubscribe();
        reset();
        paintVisibility(emptyState());
      },
      setWritable(enabled) { lockAll(enabled === true && started); },
      reset,
      destroy() {
        unsubscribe();
        entries.forEach((e) => { if (typeof e.view.destroy === 'function') e.view.destroy(); });
      },
    };

    if (bridge()) handle.onStatus(App.bridge.mqttStatus());
    lockAll(false);
    paintVisibility(emptyState());
    return handle;
  }

  App.controls = {
    create, isTopicAllowed, buildTopic, formatNumber, formatStatus, renderLed, LED_SEGMENTS,
    conditionHolds, mergeState, textOf, isOn,
  };
})(typeof window !== 'undefined' ? window : globalThis);
