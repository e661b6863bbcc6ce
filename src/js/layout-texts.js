// The display texts of a product page (the layout's and the parameter groups'),
// as English mode lists them for translation and as the English preview
// shows them. A translation table maps a Chinese text, exactly as written,
// to its English text. Pure functions; the preview gets translated copies.
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const listOf = (value) => (Array.isArray(value) ? value : []);
const clone = (value) => (value === undefined ? value : JSON.parse(JSON.stringify(value)));

// Every text a card shows, field by field, as [record, key] pairs in page order.
function cardFields(card) {
  const fields = [];
  const take = (record, keys) => {
    if (isObject(record)) for (const key of keys) fields.push([record, key]);
  };
  const rows = (list) => listOf(list).forEach((row) => take(row, ['label', 'value']));
  take(card, ['title', 'body', 'summary', 'text']);
  rows(card.rows);
  listOf(card.files).forEach((entry) => take(entry, ['title']));
  listOf(card.items).forEach((item) => take(item, ['title', 'body']));
  for (const section of listOf(card.sections)) {
    take(section, ['title', 'body']);
    if (isObject(section)) rows(section.rows);
  }
  return fields;
}

function specFields(specs) {
  const fields = [];
  for (const group of listOf(specs)) {
    if (!isObject(group)) continue;
    fields.push([group, 'group']);
    for (const item of listOf(group.items)) if (isObject(item)) fields.push([item, 'label'], [item, 'value']);
  }
  return fields;
}

// Each non-blank text once, in the order first met: the cards' texts (and
// the keys of a card's `overrides`), then the parameter groups'.
export function collectAllTexts(layout, specs) {
  const texts = [];
  const seen = new Set();
  const add = (text) => {
    if (typeof text !== 'string' || !text.trim() || seen.has(text)) return;
    seen.add(text);
    texts.push(text);
  };
  for (const card of listOf(layout)) {
    if (!isObject(card)) continue;
    for (const [record, key] of cardFields(card)) add(record[key]);
    if (isObject(card.overrides)) Object.keys(card.overrides).forEach(add);
  }
  for (const [record, key] of specFields(specs)) add(record[key]);
  return texts;
}

// A text's English when the table holds a non-empty one, else the text.
export function trText(text, table) {
  if (typeof text !== 'string' || !isObject(table)) return text;
  const english = Object.hasOwn(table, text) ? table[text] : '';
  return typeof english === 'string' && english ? english : text;
}

function translated(fields, table) {
  for (const [record, key] of fields) {
    if (Object.hasOwn(record, key) && typeof record[key] === 'string') record[key] = trText(record[key], table);
  }
}

// A translated copy of one card.
export function localizeCard(card, table) {
  const copy = clone(card);
  if (isObject(copy)) translated(cardFields(copy), table);
  return copy;
}

// A translated copy of the parameter groups (`specs`).
export function localizeSpecs(specs, table) {
  const copy = clone(listOf(specs));
  translated(specFields(copy), table);
  return copy;
}

// The model's own texts the preview shows, translated.
export function localizeModelTexts(model, table) {
  const texts = {};
  for (const key of ['name', 'shortName', 'summary']) {
    if (isObject(model) && typeof model[key] === 'string') texts[key] = trText(model[key], table);
  }
  return texts;
}
