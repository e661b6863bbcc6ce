// The card editor's own rules over a product page layout: the labels of the
// card types, the one-line summary of a card, a custom card's files, the
// conversion of the old card types into custom cards, the two forms of a
// custom card's content, and where a dragged card lands. Pure functions;
// the designer's card list (views/designer-cards.js) draws with them.
import { fileStem } from './layout-rules.js';

export const CARD_LABELS = Object.freeze({
  custom: '自定义卡片',
  group: '分组卡片',
  templates: '模板',
  devices: '我的设备',
  summary: '简介',
  media: '图片 / 视频',
  specs: '规格参数',
  maker: '厂商',
  text: '文字卡片',
  image: '图片卡片',
  button: '跳转按钮',
});

// The only types the editor creates, in the add bar's order.
export const ADDABLE = Object.freeze(['custom', 'group', 'templates', 'devices']);

// Content filled in automatically: moved and removed, never opened.
export const FUNCTION_BLOCKS = Object.freeze(['templates', 'devices']);

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const textOf = (value) => (value === undefined || value === null ? '' : String(value));
const listOf = (value) => (Array.isArray(value) ? value : []);

export const cardLabel = (card) => {
  const type = isObject(card) ? card.type : undefined;
  return Object.hasOwn(CARD_LABELS, type ?? '') ? CARD_LABELS[type] : textOf(type);
};

export const isFunctionBlock = (card) => isObject(card) && FUNCTION_BLOCKS.includes(card.type);

// A custom card's files as {file, title} records: the `files` list when it
// has entries (a text entry stands for {file: that text}), else the legacy
// single `file`, else none.
export function cardFiles(card) {
  if (!isObject(card)) return [];
  if (Array.isArray(card.files) && card.files.length) {
    return card.files.map((entry) => (typeof entry === 'string' ? { file: entry } : isObject(entry) ? { ...entry } : {}));
  }
  return card.file ? [{ file: card.file }] : [];
}

export function cardSummary(card) {
  if (!isObject(card)) return '';
  switch (card.type) {
    case 'custom': {
      const parts = [];
      if (textOf(card.title).trim()) parts.push(textOf(card.title).trim());
      if (Array.isArray(card.rows) && card.rows.length) parts.push('标题', `${card.rows.length} 项参数`);
      else if (textOf(card.body).trim()) parts.push('简介');
      const files = cardFiles(card).length;
      if (files) parts.push(`${files} 个文件`);
      return parts.length ? parts.join(' · ') : '（空卡片）';
    }
    case 'group':
      return `${textOf(card.title) || '未命名分组'} · ${listOf(card.items).length} 项`;
    case 'button':
      return textOf(card.text);
    case 'templates':
    case 'devices':
      return '内容自动';
    default:
      return '';
  }
}

const customCard = (title, body, files) => ({ type: 'custom', title, body, files });

// One parameter card per parameter group (`specs`): a value carries its unit.
export function specCards(specs) {
  return listOf(specs).filter(isObject).map((group) => ({
    ...customCard(textOf(group.group) || '参数', '', []),
    rows: listOf(group.items).map((item) => {
      const unit = isObject(item) ? textOf(item.unit) : '';
      return {
        label: isObject(item) ? textOf(item.label) : '',
        value: `${isObject(item) ? textOf(item.value) : ''}${unit ? ` ${unit}` : ''}`.trim(),
      };
    }),
  }));
}

// The custom cards that replace an old card, made from what the preview
// shows of it now; null when the card stays as it is. An empty list (the
// parameter groups of a model without any) removes the card.
// source: {model, maker, specs, assets} of the designer.
export function customFrom(card, source) {
  if (!isObject(card)) return null;
  switch (card.type) {
    case 'summary':
      return [customCard('简介', textOf(source.model?.summary), [])];
    case 'media':
      return [customCard('图片 / 视频', '', listOf(source.assets)
        .filter((a) => isObject(a) && (a.kind === 'image' || a.kind === 'video'))
        .map((a) => ({ file: fileStem(a.filename) })))];
    case 'specs':
      return specCards(source.specs);
    case 'maker': {
      const parts = [source.maker?.name, source.maker?.intro].map((t) => textOf(t).trim()).filter(Boolean);
      return [customCard('厂商', parts.join('\n\n'), [])];
    }
    case 'text':
      return [customCard(textOf(card.title), textOf(card.body), [])];
    case 'image':
      return card.file ? [customCard('', '', [{ file: card.file }])] : null;
    default:
      return null;
  }
}

// Body lines as parameter rows: "名称：值" (full-width or ASCII colon) is
// split at its first colon unless the line starts with it.
export function bodyToRows(body) {
  const lines = textOf(body).split(/\r?\n/).map((line) => line.trim()).filter(Boolean);
  if (!lines.length) return [{ label: '', value: '' }];
  return lines.map((line) => {
    const colon = line.search(/[：:]/);
    return colon > 0
      ? { label: line.slice(0, colon).trim(), value: line.slice(colon + 1).trim() }
      : { label: line, value: '' };
  });
}

export const rowsToText = (rows) => listOf(rows)
  .map((row) => `${textOf(row?.label)}：${textOf(row?.value)}`).join('\n');

// Where a card dragged from `from` is inserted once taken out, dropped
// before or after the card at `target` of a list of `length` cards.
export function dropPosition(from, target, after, length) {
  const at = target - (from < target ? 1 : 0) + (after ? 1 : 0);
  return Math.min(Math.max(at, 0), length - 1);
}

// Moves the card in place; returns where it went.
export function moveCard(layout, from, to) {
  const [card] = layout.splice(from, 1);
  layout.splice(to, 0, card);
  return to;
}

// Where a mark at `mark` stands after the card at `from` moved to `to`: it
// follows the moved card, or shifts one place when the move passed over it.
export function markAfterMove(mark, from, to) {
  if (mark < 0) return mark;
  if (mark === from) return to;
  if (from < mark && mark <= to) return mark - 1;
  if (to <= mark && mark < from) return mark + 1;
  return mark;
}
