// The group page editor: the designer's modal (#pd-modal, its card
// #pd-modal-card) for one group card of the working layout: its title,
// summary and cover, and the ordered items of the page it opens. It writes
// into the card in place, addressed by its position (pd.groupIndex).
import { holdFocus } from '../dialog-focus.js';
import { fileStem } from '../layout-rules.js';
import { bindMaskDismiss, esc, toast } from '../ui.js';
import { fileOptions } from './designer-file-select.js';

export const GROUP_ITEM_LABELS = Object.freeze({ text: '文字', image: '图片', video: '视频', file: '文件' });

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const isGroup = (card) => isObject(card) && card.type === 'group';
const groupOf = (pd) => (isGroup(pd.layout[pd.groupIndex]) ? pd.layout[pd.groupIndex] : null);
const input = (attrs, value, placeholder) => `<input ${attrs} value="${esc(value ?? '')}" placeholder="${esc(placeholder)}" autocomplete="off">`;

function itemFields(pd, item) {
  if (item.type === 'text') return input('data-gf="title"', item.title, '小标题') + input('data-gf="body"', item.body, '正文');
  if (!Object.hasOwn(GROUP_ITEM_LABELS, item.type)) return '';
  const select = `<select data-gf="file" aria-label="${GROUP_ITEM_LABELS[item.type]}文件"><option value="">选择${GROUP_ITEM_LABELS[item.type]}文件</option>`
    + `${fileOptions(pd.assets, item.type, item.file)}</select>`;
  return select + (item.type === 'file' ? input('data-gf="title"', item.title, '显示名（默认用文件名）') : '');
}

function itemRow(pd, item, j, last) {
  const type = isObject(item) ? item.type : undefined;
  const label = Object.hasOwn(GROUP_ITEM_LABELS, type ?? '') ? GROUP_ITEM_LABELS[type] : String(type ?? '');
  return `<div class="pd-card-row pdg-item" data-item="${j}"><b class="pd-card-type">${esc(label)}</b>`
    + (isObject(item) ? itemFields(pd, item) : '')
    + '<span class="grow"></span>'
    + `<button class="btn" data-gact="up"${j === 0 ? ' disabled' : ''}>↑</button>`
    + `<button class="btn" data-gact="down"${j === last ? ' disabled' : ''}>↓</button>`
    + '<button class="btn danger" data-gact="del">删除</button></div>';
}

export function renderGroupModal(pd) {
  const card = groupOf(pd);
  if (!card) {
    closeGroupEditor(pd, false);
    return;
  }
  const list = Array.isArray(card.items) ? card.items : [];
  const items = list.map((item, j) => itemRow(pd, item, j, list.length - 1)).join('');
  pd.main.querySelector('#pd-modal-card').innerHTML = '<div class="pd-modal-head">'
    + `<b>分组二级页面：${esc(card.title ?? '')}</b><span class="grow"></span>`
    + '<button class="btn primary" id="pdg-close">完成</button></div>'
    + '<div class="form-grid pdg-form">'
    + `<label class="fld">标题${input('id="pdg-title"', card.title, '')}</label>`
    + `<label class="fld">摘要${input('id="pdg-summary"', card.summary, '')}</label>`
    + `<label class="fld">封面图<select id="pdg-cover"><option value="">（无）</option>${fileOptions(pd.assets, 'image', card.coverFile)}</select></label>`
    + '</div><div class="muted">二级页面内容</div>'
    + `<div id="pdg-items">${items || '<div class="muted">还没有内容</div>'}</div>`
    + '<div class="pd-add-bar"><span class="muted">添加内容：</span>'
    + Object.entries(GROUP_ITEM_LABELS).map(([type, label]) => `<button class="btn" data-gadd="${type}">${label}</button>`).join('')
    + '</div>';
}

export function openGroupEditor(pd, index) {
  const card = pd.layout[index];
  if (!isGroup(card)) return;
  if (!Array.isArray(card.items)) card.items = [];
  pd.groupIndex = index;
  const modal = pd.main.querySelector('#pd-modal');
  modal.classList.remove('hidden');
  renderGroupModal(pd);
  pd.releaseGroupFocus ??= holdFocus(modal, { focusIn: () => modal.querySelector('#pdg-title').focus() });
}

// Hidden, and the card list repainted so the group's line and count are current.
function closeGroupEditor(pd, repaint = true) {
  pd.groupIndex = -1;
  pd.main.querySelector('#pd-modal').classList.add('hidden');
  pd.main.querySelector('#pd-modal-card').innerHTML = '';
  pd.releaseGroupFocus?.();
  pd.releaseGroupFocus = null;
  if (repaint) pd.paintCardArea();
}

// Binds the modal's handlers, once per designer.
export function bindGroupEditor(pd) {
  const modal = pd.main.querySelector('#pd-modal');
  const itemOf = (el) => {
    const row = el.closest('[data-item]');
    const items = groupOf(pd)?.items;
    return row && Array.isArray(items) ? { items, j: Number(row.dataset.item), item: items[Number(row.dataset.item)] } : null;
  };
  const structural = () => {
    pd.layoutChanged(true);
    renderGroupModal(pd);
  };

  function addItem(card, type) {
    if (type === 'text') {
      card.items.push({ type: 'text', title: '说明', body: '' });
    } else {
      const asset = pd.assets.find((a) => a && a.kind === type);
      if (!asset) {
        toast(`先上传一个${GROUP_ITEM_LABELS[type]}文件`, 'err');
        return;
      }
      card.items.push({ type, file: fileStem(asset.filename), title: '' });
    }
    structural();
  }

  function itemAct(act, { items, j }) {
    const k = act === 'up' ? j - 1 : j + 1;
    if (act === 'del') items.splice(j, 1);
    else if (k >= 0 && k < items.length) [items[j], items[k]] = [items[k], items[j]];
    else return;
    structural();
  }

  modal.addEventListener('click', (event) => {
    const card = groupOf(pd);
    if (!card) return;
    const target = event.target;
    const add = target.closest('[data-gadd]');
    const act = target.closest('[data-gact]');
    if (target.closest('#pdg-close')) closeGroupEditor(pd);
    else if (add && Object.hasOwn(GROUP_ITEM_LABELS, add.dataset.gadd)) addItem(card, add.dataset.gadd);
    else if (act && itemOf(act)) itemAct(act.dataset.gact, itemOf(act));
  });
  bindMaskDismiss(modal, () => {
    if (groupOf(pd)) closeGroupEditor(pd);
  });

  // Fields write into the card or its item as they change; the modal stays as drawn.
  function edit(event) {
    const el = event.target;
    const card = groupOf(pd);
    if (!card || (event.type === 'input' && el.tagName === 'SELECT')) return;
    if (el.id === 'pdg-title') card.title = el.value;
    else if (el.id === 'pdg-summary') card.summary = el.value;
    else if (el.id === 'pdg-cover') card.coverFile = el.value;
    else {
      const at = el.dataset.gf ? itemOf(el) : null;
      if (!at || !isObject(at.item)) return;
      at.item[el.dataset.gf] = el.value;
    }
    pd.layoutChanged(false);
  }
  modal.addEventListener('input', edit);
  modal.addEventListener('change', (event) => {
    if (event.target.tagName === 'SELECT') edit(event);
  });
}
