// Version rules of a device UI template and the editor's check before it
// publishes. The server validates the structure again; this check names the
// usual editing mistakes in the editor first. Pure functions only.

// Every control type the renderer draws.
export const KNOWN_TYPES = Object.freeze([
  'action', 'text', 'switch', 'enum', 'number', 'slider', 'select', 'textInput',
  'textarea', 'progress', 'trend', 'readonly', 'runControl', 'stageJump', 'statusPanel', 'toast',
]);

// The types that send commands, so they need a topic.
export const WRITABLE_TYPES = Object.freeze([
  'switch', 'enum', 'number', 'slider', 'select', 'textInput', 'textarea', 'runControl', 'stageJump', 'action',
]);

const TEMPLATE_VERSION = /^(\d{1,3})\.(\d{1,3})\.(\d{1,3})$/;
const FIRMWARE_VERSION = /^\d+(?:\.\d+)*$/;
const MAX_PART = 999;

// [major, minor, patch] of a template version text ("1.2.3", each part one
// to three digits), or null.
export function parseVersion(value) {
  if (typeof value !== 'string') return null;
  const m = TEMPLATE_VERSION.exec(value.trim());
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
}

// True when `left` is a strictly higher template version than `right`; any
// valid version is higher than one of an older, free form.
export function versionGreater(left, right) {
  const a = parseVersion(left);
  if (!a) return false;
  const b = parseVersion(right);
  if (!b) return true;
  for (let i = 0; i < 3; i += 1) {
    if (a[i] !== b[i]) return a[i] > b[i];
  }
  return false;
}

// The version proposed after `current`: the patch raised by one, carried into
// the minor (and major) number past 999 so the proposal stays valid. Past
// 999.999.999 no valid version is left and the format check says so.
export function nextVersion(current) {
  const v = parseVersion(current);
  if (!v) return '0.0.0';
  let [major, minor, patch] = v;
  patch += 1;
  if (patch > MAX_PART) {
    patch = 0;
    minor += 1;
    if (minor > MAX_PART) {
      minor = 0;
      major += 1;
    }
  }
  return `${major}.${minor}.${patch}`;
}

// A topic below the device's own root, without MQTT wildcards. Only a text
// can be a topic.
export function topicOk(topic) {
  return typeof topic === 'string' && topic.startsWith('{base}/') && !topic.includes('#') && !topic.includes('+');
}

// Firmware versions have any number of dotted parts; numbers read through
// their text form.
function firmwareParts(value) {
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const text = String(value).trim();
  return FIRMWARE_VERSION.test(text) ? text.split('.').map(Number) : null;
}

// -1, 0 or 1; missing parts count as 0, and a side that does not parse as 0.
function firmwareCompare(left, right) {
  const a = firmwareParts(left);
  const b = firmwareParts(right);
  if (!a || !b) return 0;
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x !== y) return x > y ? 1 : -1;
  }
  return 0;
}

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
// A key that the data itself has (null included), never one of the prototype.
const present = (obj, key) => Object.hasOwn(obj, key) && obj[key] !== undefined;
const given = (obj, key) => present(obj, key) && obj[key] !== null;
const filled = (value) => value !== undefined && value !== null && value !== false && value !== 0 && value !== '';

// A range's two ends: each one given must parse, and when both do, the low
// one must not be above the high one. `names` prefix the two ends' messages.
function checkRange(low, high, [lowName, highName], orderMessage, out) {
  let valid = 0;
  for (const [value, name] of [[low, lowName], [high, highName]]) {
    if (value === undefined || value === null) continue;
    if (firmwareParts(value)) valid += 1;
    else out.push(`${name} 不是合法版本号：${JSON.stringify(value)}`);
  }
  if (valid === 2 && firmwareCompare(low, high) > 0) out.push(orderMessage);
}

function checkFirmware(t, out) {
  if (given(t, 'firmwareRange')) {
    const range = t.firmwareRange;
    if (!isObject(range)) {
      out.push('firmwareRange 要是对象（min / max）');
    } else if (!given(range, 'min') && !given(range, 'max')) {
      out.push('firmwareRange 至少要有 min 或 max');
    } else {
      checkRange(range.min, range.max, ['firmwareRange.min', 'firmwareRange.max'], 'firmwareRange.min 不能大于 max', out);
    }
  }
  checkRange(given(t, 'firmwareMinVersion') ? t.firmwareMinVersion : undefined,
    given(t, 'firmwareMaxVersion') ? t.firmwareMaxVersion : undefined,
    ['firmwareMinVersion', 'firmwareMaxVersion'], 'firmwareMinVersion 不能大于 firmwareMaxVersion', out);
  for (const key of ['firmwareLowText', 'firmwareHighText']) {
    if (given(t, key) && typeof t[key] !== 'string') out.push(`${key} 要是字符串`);
  }
}

function checkControl(ctl, where, seenIds, out) {
  if (ctl === null || typeof ctl !== 'object') {
    out.push(`${where} 不是对象`);
    return;
  }
  if (!filled(ctl.id)) {
    out.push(`${where} 缺少 id`);
  } else {
    const id = String(ctl.id);
    if (seenIds.has(id)) out.push(`${where} 的 id 与前面的重复`);
    seenIds.add(id);
  }
  const { type } = ctl;
  if (!KNOWN_TYPES.includes(type)) out.push(`${where} 的 type 不认识：${type}`);
  if (WRITABLE_TYPES.includes(type) && !topicOk(ctl.topic)) out.push(`${where} 是可写控件，必须带合法的 topic`);
  if ((type === 'enum' || type === 'select') && !(Array.isArray(ctl.options) && ctl.options.length > 0)) {
    out.push(`${where} 是 ${type}，但没有 options`);
  }
  if ((type === 'number' || type === 'slider' || type === 'progress') && present(ctl, 'min') && present(ctl, 'max')) {
    // Null reads as 0; a value that is no number never fails this check.
    const min = Number(ctl.min);
    const max = Number(ctl.max);
    if (!Number.isNaN(min) && !Number.isNaN(max) && !(min < max)) out.push(`${where} 的 min 必须小于 max`);
  }
  if (type === 'progress' && !filled(ctl.statePath)) out.push(`${where} 是 progress，必须给 statePath`);
  if (type === 'trend') {
    const keys = Array.isArray(ctl.keys) ? ctl.keys : [];
    if (keys.length === 0 && !filled(ctl.statePath)) out.push(`${where} 是 trend，必须给 keys 或 statePath`);
    keys.forEach((entry, i) => {
      if (!filled(entry?.key)) out.push(`${where} 的 keys[${i}] 缺少 key`);
    });
  }
  if ((type === 'textInput' || type === 'textarea') && present(ctl, 'maxLength') && !(Number(ctl.maxLength) > 0)) {
    out.push(`${where} 的 maxLength 必须大于 0`);
  }
  const { when } = ctl;
  if (Array.isArray(when)) {
    for (const cond of when) if (!filled(cond?.key)) out.push(`${where} 的 when 有一项缺少 key`);
  } else if (isObject(when) && !filled(when.key)) {
    out.push(`${where} 的 when 缺少 key`);
  }
}

// The problems of `template` as messages, in check order; empty when it may
// be published as a version after `currentVersion` of `templateId`.
export function validateTemplate(template, templateId, currentVersion) {
  if (!isObject(template)) return ['模板必须是 JSON 对象'];
  const t = template;
  const out = [];
  if (t.schema !== 1) out.push('schema 必须是 1');
  if (t.templateId !== templateId) out.push(`templateId 必须是「${templateId}」`);
  if (!parseVersion(t.templateVersion)) out.push('templateVersion 必须是「主.次.修」三位，如 0.0.1');
  else if (!versionGreater(t.templateVersion, currentVersion)) out.push(`templateVersion 必须大于当前发布版 M${currentVersion}`);
  checkFirmware(t, out);
  const state = isObject(t.state) ? t.state : {};
  if (!topicOk(state.topic)) out.push('state.topic 必须是以 {base}/ 开头、且不含通配符的主题');
  if (isObject(t.recipe) && Object.hasOwn(t.recipe, 'topic') && !topicOk(t.recipe.topic)) {
    out.push('recipe.topic 必须是以 {base}/ 开头、且不含通配符的主题');
  }
  if (!Array.isArray(t.controls) || t.controls.length === 0) {
    out.push('controls 必须是非空数组');
    return out;
  }
  const seenIds = new Set();
  t.controls.forEach((ctl, i) => {
    const id = ctl !== null && typeof ctl === 'object' && filled(ctl.id) ? `（${ctl.id}）` : '';
    checkControl(ctl, `控件 #${i + 1}${id}`, seenIds, out);
  });
  return out;
}
