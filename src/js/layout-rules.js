// A product page layout (`productLayout`: the card array the mobile app
// draws for a model): its card types, the default page, how a file name
// becomes the stem that cards name it by, and the rules a layout must pass
// before the designer takes it or sends it. Pure functions only; the
// stand-in server applies the same rules to what is submitted.
export const CARD_TYPES = ['summary', 'media', 'templates', 'specs', 'maker', 'devices', 'text', 'image', 'custom', 'group', 'button'];

// The fixed page of earlier versions; the preview's renderer holds the same.
export const DEFAULT_LAYOUT = Object.freeze(['summary', 'media', 'templates', 'specs', 'maker', 'devices']
  .map((type) => Object.freeze({ type })));

const MAX_CARDS = 40;
const MAX_ROWS = 200;
const ITEM_TYPES = ['text', 'image', 'video', 'file'];

// The name without surrounding blanks, cut before its last dot unless that
// dot comes first (".env" stays whole).
export function fileStem(name) {
  const text = String(name ?? '').trim();
  const dot = text.lastIndexOf('.');
  return dot > 0 ? text.slice(0, dot) : text;
}

const isObject = (value) => value !== null && typeof value === 'object';

// What a reference and a file's stem are compared by: trimmed, lower case.
const refKey = (value) => String(value ?? '').trim().toLowerCase();

// The asset a reference names: the last one in list order whose stem equals
// it without regard to letter case; null for an empty reference or none.
export function findAsset(assets, reference) {
  const key = refKey(reference);
  if (!key || !Array.isArray(assets)) return null;
  let found = null;
  for (const asset of assets) {
    if (isObject(asset) && refKey(fileStem(asset.filename)) === key) found = asset;
  }
  return found;
}
const blank = (value) => value === undefined || value === null || String(value).trim() === '';
const present = (card, key) => Object.hasOwn(card, key);
const trimmed = (value) => String(value ?? '').trim();

// Lower-case stem → kind; the later of two assets with one stem decides.
function fileIndex(assets) {
  const index = new Map();
  for (const asset of Array.isArray(assets) ? assets : []) {
    if (isObject(asset)) index.set(refKey(fileStem(asset.filename)), asset.kind);
  }
  return index;
}

// '' when the reference names a file (of the expected kind, when one is
// asked for), else the message for it.
function fileProblem(index, ref, expected) {
  const name = String(ref);
  const key = refKey(name);
  if (!index.has(key)) return `找不到文件：${name}`;
  if (expected && index.get(key) !== expected) return `文件类型不对（要 ${expected}）：${name}`;
  return '';
}

// A custom card's file entry: a text stands for {file: that text}.
const entryFile = (entry) => (typeof entry === 'string' ? entry : isObject(entry) ? entry.file : undefined);

function customProblem(card, where, index) {
  if (present(card, 'files') && !Array.isArray(card.files)) return `${where}的 files 要是数组`;
  const files = Array.isArray(card.files) ? card.files : [];
  const hasRows = Array.isArray(card.rows) && card.rows.length > 0;
  if (blank(card.title) && blank(card.body) && !files.length && !hasRows) return `${where}是空的（标题 / 简介 / 文件 / 参数至少有一个）`;
  if (present(card, 'rows')) {
    if (!Array.isArray(card.rows)) return `${where}的 rows 要是数组`;
    if (!blank(card.body)) return `${where}的简介和参数行只能留一样`;
    if (card.rows.length > MAX_ROWS) return `${where}的参数太多了（最多 ${MAX_ROWS} 行）`;
    for (const [j, row] of card.rows.entries()) {
      const at = `${where}第 ${j + 1} 个参数`;
      if (!isObject(row) || Array.isArray(row)) return `${at}不是对象`;
      if (blank(row.label)) return `${at}缺少参数名`;
      if (present(row, 'value') && typeof row.value !== 'string') return `${at}的值要是字符串`;
    }
  }
  for (const [j, entry] of files.entries()) {
    const file = entryFile(entry);
    if (blank(file)) return `${where}第 ${j + 1} 个文件缺少 file`;
    const problem = fileProblem(index, file);
    if (problem) return `${where}第 ${j + 1} 个文件${problem}`;
  }
  if (!blank(card.file)) {
    const problem = fileProblem(index, card.file, 'image');
    if (problem) return `${where}${problem}`;
  }
  return '';
}

function groupProblem(card, where, index, groupIds) {
  if (blank(card.id)) return `${where}缺少分组 id`;
  const id = trimmed(card.id);
  if (groupIds.has(id)) return `分组 id 重复：${id}`;
  groupIds.add(id);
  if (blank(card.title)) return `${where}缺少标题`;
  if (!blank(card.coverFile)) {
    const problem = fileProblem(index, card.coverFile, 'image');
    if (problem) return `${where}封面图${problem}`;
  }
  if (!Array.isArray(card.items)) return `${where}的内容必须是数组`;
  for (const [j, item] of card.items.entries()) {
    const sub = `${where}第 ${j + 1} 项`;
    if (!isObject(item) || !ITEM_TYPES.includes(item.type)) return `${sub}类型不对`;
    if (item.type === 'text') {
      if (blank(item.title) && blank(item.body)) return `${sub}是空的`;
    } else {
      if (blank(item.file)) return `${sub}缺少 file`;
      const problem = fileProblem(index, item.file, item.type);
      if (problem) return `${sub}${problem}`;
    }
  }
  return '';
}

function cardProblem(card, where, index, groupIds) {
  if (!isObject(card)) return `${where}不是对象`;
  if (!CARD_TYPES.includes(card.type)) return `${where}的类型不认识：${card.type}`;
  switch (card.type) {
    case 'text':
      return blank(card.title) && blank(card.body) ? `${where}是空的（标题 / 正文至少填一个）` : '';
    case 'custom':
      return customProblem(card, where, index);
    case 'image': {
      if (blank(card.file)) return `${where}缺少 file`;
      const problem = fileProblem(index, card.file, 'image');
      return problem ? `${where}${problem}` : '';
    }
    case 'group':
      return groupProblem(card, where, index, groupIds);
    case 'button':
      if (blank(card.text)) return `${where}缺少按钮文字`;
      return blank(card.groupId) ? `${where}缺少要跳转的分组` : '';
    default:
      return '';
  }
}

// The message of the first rule the layout breaks, or '' when it may be
// taken. `assets` is the model's asset list, drafts included.
export function layoutError(layout, assets) {
  if (!Array.isArray(layout)) return '布局必须是数组';
  if (layout.length > MAX_CARDS) return `卡片太多了（最多 ${MAX_CARDS} 张）`;
  const index = fileIndex(assets);
  const groupIds = new Set();
  for (const [i, card] of layout.entries()) {
    const problem = cardProblem(card, `第 ${i + 1} 张卡片`, index, groupIds);
    if (problem) return problem;
  }
  // Buttons may name a group placed after them, so they are matched last.
  for (const [i, card] of layout.entries()) {
    if (card.type === 'button' && !groupIds.has(trimmed(card.groupId))) return `第 ${i + 1} 张按钮卡片指向的分组不存在`;
  }
  return '';
}
