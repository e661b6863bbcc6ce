// The template editor's working copy: how it starts from the published
// template, how its text reads and parses, and the message that shows it in
// the preview frame. Pure functions only.
import { STATE_PRESETS } from './template-presets.js';
import { nextVersion, versionGreater } from './template-schema.js';

const PREVIEW_MESSAGE = 'halvesta-preview';
const DEMO_MAC = '28-84-85-27-16-F4';

export const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// A deep copy through JSON, so the copy holds exactly what the text shows.
export const copyOf = (value) => JSON.parse(JSON.stringify(value));

export const compactJson = (value) => JSON.stringify(value);
export const prettyJson = (value) => JSON.stringify(value, null, 2);

// The copy the editor opens with: the published content with a version
// higher than the published one, since the server refuses a version it has.
export function openingCopy(entry) {
  const copy = isPlainObject(entry?.content) ? copyOf(entry.content) : {};
  if (!versionGreater(copy.templateVersion, entry?.currentVersion)) copy.templateVersion = nextVersion(entry?.currentVersion);
  return copy;
}

// {template} for text that holds a JSON object, else {error} with the text
// the status line shows.
export function parseTemplateText(text) {
  let value;
  try {
    value = JSON.parse(text);
  } catch (err) {
    return { error: `JSON 解析失败：${err.message}` };
  }
  return isPlainObject(value) ? { template: value } : { error: 'JSON 必须是一个对象' };
}

// The preview frame's message for the working copy and the three selects.
export function previewMessage({ template, bundle, presetName, theme, locale }) {
  const model = isPlainObject(bundle?.model) ? bundle.model : {};
  const en = bundle?.i18n?.en;
  const preset = Object.hasOwn(STATE_PRESETS, presetName) ? STATE_PRESETS[presetName] : null;
  return {
    type: PREVIEW_MESSAGE,
    template: copyOf(template),
    i18n: { en: isPlainObject(en) ? en : {} },
    state: preset ? { ...preset.state } : {},
    theme: theme === 'light' ? 'light' : 'dark',
    locale: locale === 'en' ? 'en' : 'zh-CN',
    device: {
      name: locale === 'en' ? 'Demo device' : '演示设备',
      manufacturer: model.manufacturerId ? String(model.manufacturerId) : '',
      modelLabel: String(model.name || model.id || ''),
      mac: DEMO_MAC,
    },
  };
}
