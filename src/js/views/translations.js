// English mode of the vendor's editors: the language toggle, and the three
// maps each editor keeps of a model's English translation table: the table
// as the server sent it, the working copy the screen shows, and the patch of
// changed entries that travels with a submission (an empty text there
// deletes the entry once a developer approves).
//
// Keys are Chinese texts of the model's data, any text at all, so the maps
// have no prototype: a key such as "__proto__" is an entry like any other.
function table(source) {
  const map = Object.create(null);
  if (source && typeof source === 'object' && !Array.isArray(source)) Object.assign(map, source);
  return map;
}

export function translationMaps(en) {
  return { loaded: table(en), working: table(en), patch: table() };
}

// The table arrived: both the loaded and the working copy start from it.
// Edits typed before it came are laid over it again, so none is lost; one
// that equals the loaded text leaves the patch.
export function loadTranslations(maps, en) {
  const edits = Object.entries(maps.patch);
  maps.loaded = table(en);
  maps.working = table(en);
  maps.patch = table();
  for (const [key, text] of edits) editTranslation(maps, key, text);
}

const textOf = (map, key) => (Object.hasOwn(map, key) && map[key] !== null && map[key] !== undefined ? String(map[key]) : '');

export const translationOf = (maps, key) => textOf(maps.working, key);

// Typing a text back to what was loaded drops it from the patch; clearing a
// loaded entry puts an empty text there.
export function editTranslation(maps, key, text) {
  const value = String(text ?? '');
  if (value) maps.working[key] = value;
  else delete maps.working[key];
  if (value === textOf(maps.loaded, key)) delete maps.patch[key];
  else maps.patch[key] = value;
}

// A plain copy of the patch for a request body.
export const patchOf = (maps) => Object.fromEntries(Object.entries(maps.patch));

// The "中文" / "English" toggle; `lang` is "zh-CN" or "en".
export function languageToggle(lang) {
  const button = (value, label) => `<button class="btn${lang === value ? ' active' : ''}" data-lang="${value}">${label}</button>`;
  return `<div class="rec-lang">${button('zh-CN', '中文')}${button('en', 'English')}</div>`;
}
