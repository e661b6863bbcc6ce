// The card editor of the designer's "排版" tab: the working layout as one
// row per card (#pd-cards), each collapsed to a summary line and one at a
// time opened into its editor, and the add bar under it (#pd-add). Cards
// are added, moved (buttons and dragging), removed and edited in place;
// opening an old card type turns it into custom cards. English mode draws
// its translation list into #pd-cards instead (designer-english.js), so the
// handlers here act only on card rows.
import { DEFAULT_LAYOUT, fileStem } from '../layout-rules.js';
import {
  ADDABLE, CARD_LABELS, bodyToRows, cardFiles, cardLabel, cardSummary, customFrom, dropPosition, isFunctionBlock,
  markAfterMove, moveCard, rowsToText,
} from '../layout-cards.js';
import { confirmDialog, esc, textAreaHtml, toast } from '../ui.js';
import { cardFileOptions, fileOptions } from './designer-file-select.js';
import { openGroupEditor } from './designer-group.js';

const FIELDS = 'input, textarea, select';
// A press on these never starts a drag or opens the card.
const NO_DRAG = 'input, textarea, select, button';
const KIND_TIP = '标题＝参数行表格（标题在卡片外，行间有横线）；简介＝小字正文';
// Files offered first when "＋ 文件" adds one.
const ADD_ORDER = ['image', 'video', 'file'];

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const clone = (value) => JSON.parse(JSON.stringify(value));
const attr = (on, name) => (on ? ` ${name}` : '');

const field = (key, value, placeholder) => `<input data-f="${key}" value="${esc(value ?? '')}" placeholder="${esc(placeholder)}" autocomplete="off">`;
const area = (key, value, placeholder) => textAreaHtml(`data-f="${key}" rows="3" placeholder="${esc(placeholder)}"`, value);

// Fields repeated row by row carry their row's number in their names, so a
// screen reader tells one row's from the next.
function paramRowsHtml(card) {
  const rows = card.rows.map((row, j) => '<div class="pd-param">'
    + `<input data-row="${j}" data-rf="label" value="${esc(row?.label ?? '')}" placeholder="参数名" aria-label="参数行 ${j + 1} 参数名" autocomplete="off">`
    + `<input data-row="${j}" data-rf="value" value="${esc(row?.value ?? '')}" placeholder="值" aria-label="参数行 ${j + 1} 值" autocomplete="off">`
    + `<button class="btn danger" data-card-act="row-del" data-row="${j}" title="删除这个参数" aria-label="删除这个参数">×</button></div>`);
  return `<div class="pd-params">${rows.join('')}<button class="btn" data-card-act="row-add">＋ 参数行</button></div>`;
}

function filesHtml(pd, card) {
  const chips = cardFiles(card).map((entry, j) => '<span class="pd-file-chip">'
    + `<select data-file="${j}" aria-label="文件 ${j + 1}">${cardFileOptions(pd.assets, entry.file)}</select>`
    + `<button class="btn danger" data-card-act="file-del" data-file="${j}" title="从这个卡片里移除" aria-label="从这个卡片里移除">×</button></span>`);
  return `<div class="pd-files">${chips.join('')}<button class="btn" data-card-act="file-add">＋ 文件</button></div>`;
}

function customEditor(pd, card) {
  const rows = Array.isArray(card.rows);
  return field('title', card.title, '标题')
    + `<select data-f="kind" class="pd-kind" title="${esc(KIND_TIP)}" aria-label="${esc(KIND_TIP)}">`
    + `<option value="title"${attr(rows, 'selected')}>标题</option><option value="intro"${attr(!rows, 'selected')}>简介</option></select>`
    + (rows ? paramRowsHtml(card) : area('body', card.body, '简介（小字正文，可换行）') + filesHtml(pd, card));
}

function groupChoices(pd, card) {
  return pd.layout.filter((c) => isObject(c) && c.type === 'group').map((group) => `<option value="${esc(group.id ?? '')}"`
    + `${attr(group.id === card.groupId, 'selected')}>${esc(group.title || group.id || '')}</option>`).join('');
}

function editorHtml(pd, card) {
  switch (card?.type) {
    case 'custom':
      return customEditor(pd, card);
    case 'text':
      return field('title', card.title, '标题') + area('body', card.body, '正文（可换行）');
    case 'image':
      return `<select data-f="file" aria-label="图片文件"><option value="">选择图片文件</option>${fileOptions(pd.assets, 'image', card.file)}</select>`;
    case 'group':
      return field('title', card.title, '分组标题')
        + `<button class="btn" data-card-act="group">二级页面（${Array.isArray(card.items) ? card.items.length : 0} 项）</button>`;
    case 'button':
      return field('text', card.text, '按钮文字') + `<select data-f="groupId" aria-label="分组"><option value="">选择分组</option>${groupChoices(pd, card)}</select>`;
    default:
      return '';
  }
}

function rowHtml(pd, card, i) {
  const block = isFunctionBlock(card);
  const open = i === pd.expandedCard && !block;
  const editor = open ? editorHtml(pd, card) : '';
  const classes = `pd-card-row${i === pd.selectedCard ? ' is-selected' : ''}${open ? ' is-expanded' : ''}`;
  return `<div class="${classes}" draggable="true" data-index="${i}">`
    + '<span class="pd-drag" title="按住拖动排序">⋮⋮</span>'
    + (block ? '' : `<span class="pd-caret">${open ? '▾' : '▸'}</span>`)
    + `<b class="pd-card-type">${esc(cardLabel(card))}</b>`
    + `<span class="pd-card-sum muted">${esc(cardSummary(card))}</span><span class="pd-card-acts">`
    + `<button class="btn" data-card-act="up"${attr(i === 0, 'disabled')}>↑</button>`
    + `<button class="btn" data-card-act="down"${attr(i === pd.layout.length - 1, 'disabled')}>↓</button>`
    + '<button class="btn danger" data-card-act="del">删除</button></span>'
    + (editor ? `<div class="pd-card-editor">${editor}</div>` : '')
    + '</div>';
}

const addBarHtml = () => '<div class="pd-add-bar"><span class="muted">添加卡片：</span>'
  + ADDABLE.map((type) => `<button class="btn" data-add="${type}">${esc(CARD_LABELS[type])}</button>`).join('')
  + '<span class="grow"></span><button class="btn" id="pd-reset">恢复默认布局</button></div>';

// While a field of a card has focus no row can be dragged, so selecting
// text in it never moves the card.
function setTextEditing(list, on) {
  list.classList.toggle('is-text-editing', on);
  for (const row of list.querySelectorAll('.pd-card-row')) row.draggable = !on;
}

export function paintCardList(pd) {
  const list = pd.main.querySelector('#pd-cards');
  list.innerHTML = pd.layout.length
    ? pd.layout.map((card, i) => rowHtml(pd, card, i)).join('')
    : '<div class="muted">还没有卡片，从下面添加。</div>';
  pd.main.querySelector('#pd-add').innerHTML = addBarHtml();
  setTextEditing(list, false);
}

// The first asset of the first kind that has one, in ADD_ORDER.
function firstAsset(assets) {
  for (const kind of ADD_ORDER) {
    const asset = assets.find((a) => a && a.kind === kind);
    if (asset) return asset;
  }
  return null;
}

const newCards = {
  custom: () => ({ type: 'custom', title: '新卡片', body: '', files: [] }),
  group: () => ({ type: 'group', id: `g_${Date.now().toString(36)}`, title: '新分组', summary: '', coverFile: '', items: [] }),
  templates: () => ({ type: 'templates' }),
  devices: () => ({ type: 'devices' }),
};

// Binds the list's and the add bar's handlers, once per designer. Returns
// whether a card is being dragged (the page refuses that drag elsewhere).
export function bindCardEditor(pd) {
  const list = pd.main.querySelector('#pd-cards');
  const bar = pd.main.querySelector('#pd-add');
  const changed = () => pd.layoutChanged(true);
  const drag = { from: -1, pressed: null };

  // The entry of the row an event happened in, with its position. An entry
  // that is no card (old or broken data) can still be moved and removed.
  function entryAt(target) {
    const row = target.closest('.pd-card-row');
    if (!row || !list.contains(row)) return null;
    const index = Number(row.dataset.index);
    return index >= 0 && index < pd.layout.length ? { row, index, card: pd.layout[index] } : null;
  }
  // The same for editing: only a card (an object) is edited.
  const cardAt = (target) => {
    const at = entryAt(target);
    return at && isObject(at.card) ? at : null;
  };

  function moveTo(from, to) {
    if (to < 0 || to >= pd.layout.length || to === from) return;
    moveCard(pd.layout, from, to);
    pd.selectedCard = markAfterMove(pd.selectedCard, from, to);
    pd.expandedCard = markAfterMove(pd.expandedCard, from, to);
    changed();
  }

  function remove(index) {
    pd.layout.splice(index, 1);
    const after = (mark) => (mark === index ? -1 : mark > index ? mark - 1 : mark);
    pd.selectedCard = after(pd.selectedCard);
    pd.expandedCard = after(pd.expandedCard);
    changed();
  }

  function toggle(index, card) {
    if (!isObject(card) || isFunctionBlock(card)) return;
    if (pd.expandedCard === index) {
      pd.expandedCard = -1;
      paintCardList(pd);
      return;
    }
    pd.selectedCard = index;
    const replaced = customFrom(card, pd);
    if (!replaced) {
      pd.expandedCard = index;
      paintCardList(pd);
      return;
    }
    pd.layout.splice(index, 1, ...replaced);
    pd.selectedCard = replaced.length ? index : -1;
    pd.expandedCard = replaced.length ? index : -1;
    changed();
  }

  function switchKind(card, kind) {
    if (kind === 'title' && !Array.isArray(card.rows)) {
      card.rows = bodyToRows(card.body);
      delete card.body;
    } else if (kind === 'intro' && Array.isArray(card.rows)) {
      card.body = rowsToText(card.rows);
      delete card.rows;
    }
    changed();
  }

  // Moving and removing take any entry; the others need a card.
  const ENTRY_ACTS = ['up', 'down', 'del'];
  const cardActs = {
    up: ({ index }) => moveTo(index, index - 1),
    down: ({ index }) => moveTo(index, index + 1),
    del: ({ index }) => remove(index),
    group: ({ index }) => openGroupEditor(pd, index),
    'row-add': ({ card }) => {
      if (!Array.isArray(card.rows)) return;
      card.rows.push({ label: '', value: '' });
      changed();
    },
    'row-del': ({ card }, button) => {
      const j = Number(button.dataset.row);
      if (!Array.isArray(card.rows) || !(j in card.rows)) return;
      card.rows.splice(j, 1);
      changed();
    },
    'file-add': ({ card }) => {
      const asset = firstAsset(pd.assets);
      if (!asset) {
        toast('先上传文件，再往卡片里加', 'err');
        return;
      }
      card.files = [...cardFiles(card), { file: fileStem(asset.filename) }];
      changed();
    },
    'file-del': ({ card }, button) => {
      const files = cardFiles(card);
      const j = Number(button.dataset.file);
      if (!(j in files)) return;
      files.splice(j, 1);
      card.files = files;
      // The legacy single file would otherwise come back in its place.
      delete card.file;
      changed();
    },
  };

  list.addEventListener('click', (event) => {
    const at = entryAt(event.target);
    if (!at) return;
    const button = event.target.closest('button[data-card-act]');
    if (button) {
      const act = button.dataset.cardAct;
      if (Object.hasOwn(cardActs, act) && (ENTRY_ACTS.includes(act) || isObject(at.card))) cardActs[act](at, button);
      return;
    }
    if (event.target.closest(`${NO_DRAG}, .pd-drag, .pd-card-editor`)) return;
    toggle(at.index, at.card);
  });

  // Typing: the field's value goes into the card; nothing is repainted.
  list.addEventListener('input', (event) => {
    const el = event.target;
    if (el.tagName === 'SELECT') return;
    const at = cardAt(el);
    if (!at) return;
    if (el.dataset.f) {
      at.card[el.dataset.f] = el.value;
    } else if (el.dataset.rf) {
      const row = Array.isArray(at.card.rows) ? at.card.rows[Number(el.dataset.row)] : null;
      if (!isObject(row)) return;
      row[el.dataset.rf] = el.value;
    } else {
      return;
    }
    pd.layoutChanged(false);
  });

  list.addEventListener('change', (event) => {
    const el = event.target;
    const at = el.tagName === 'SELECT' ? cardAt(el) : null;
    if (!at) return;
    if (el.dataset.f === 'kind') {
      switchKind(at.card, el.value);
      return;
    }
    if (el.dataset.file !== undefined) {
      const files = cardFiles(at.card);
      const j = Number(el.dataset.file);
      if (!(j in files)) return;
      files[j].file = el.value;
      at.card.files = files;
    } else if (el.dataset.f === 'file' || el.dataset.f === 'groupId') {
      at.card[el.dataset.f] = el.value;
    } else {
      return;
    }
    pd.layoutChanged(false);
  });

  const isCardField = (el) => el instanceof Element && list.contains(el) && el.matches(FIELDS) && !!el.closest('.pd-card-row');
  list.addEventListener('focusin', (event) => {
    if (isCardField(event.target)) setTextEditing(list, true);
  });
  list.addEventListener('focusout', (event) => {
    if (!isCardField(event.relatedTarget)) setTextEditing(list, false);
  });

  // Dragging: only a drag that started on a row here moves a card; a file
  // or a text dragged in from outside finds no drop place in the list.
  const rows = () => list.querySelectorAll('.pd-card-row');
  function showLine(spot) {
    for (const row of rows()) {
      row.classList.toggle('drag-over-top', !!spot && row === spot.row && !spot.after);
      row.classList.toggle('drag-over-bottom', !!spot && row === spot.row && spot.after);
    }
  }
  function endDrag() {
    drag.from = -1;
    for (const row of rows()) row.classList.remove('is-dragging', 'drag-over-top', 'drag-over-bottom');
  }
  // The row a drop would go to and on which side, or null where none is offered.
  function dropSpot(event) {
    const at = event.target instanceof Element ? event.target.closest('.pd-card-row') : null;
    if (!at || !list.contains(at) || Number(at.dataset.index) === drag.from) return null;
    const box = at.getBoundingClientRect();
    return { row: at, index: Number(at.dataset.index), after: event.clientY > box.top + box.height / 2 };
  }

  list.addEventListener('mousedown', (event) => { drag.pressed = event.target; });
  list.addEventListener('dragstart', (event) => {
    const row = event.target instanceof Element ? event.target.closest('.pd-card-row') : null;
    const pressedOnControl = drag.pressed instanceof Element && !!drag.pressed.closest(NO_DRAG);
    if (!row || event.target !== row || pressedOnControl || list.classList.contains('is-text-editing')) {
      event.preventDefault();
      return;
    }
    drag.from = Number(row.dataset.index);
    pd.selectedCard = drag.from;
    for (const other of rows()) other.classList.toggle('is-selected', other === row);
    row.classList.add('is-dragging');
    event.dataTransfer.effectAllowed = 'move';
    event.dataTransfer.setData('text/plain', String(drag.from));
    try {
      event.dataTransfer.setDragImage(row, 24, 24);
    } catch {
      // the browser's own drag picture then
    }
  });
  // Entering a row counts as being over it (a browser may send no dragover
  // before the drop), so the line always shows where the drop goes.
  const over = (event) => {
    if (drag.from < 0) return;
    // Taken even where no drop is offered, so the position's text never
    // lands in a field.
    event.preventDefault();
    const spot = dropSpot(event);
    showLine(spot);
    event.dataTransfer.dropEffect = spot ? 'move' : 'none';
  };
  list.addEventListener('dragenter', over);
  list.addEventListener('dragover', over);
  list.addEventListener('dragleave', (event) => {
    if (drag.from >= 0 && !list.contains(event.relatedTarget)) showLine(null);
  });
  list.addEventListener('drop', (event) => {
    if (drag.from < 0) return;
    event.preventDefault();
    const from = drag.from;
    const spot = dropSpot(event);
    endDrag();
    // The dragged card is the selected one, so its mark goes with it.
    if (spot) moveTo(from, dropPosition(from, spot.index, spot.after, pd.layout.length));
  });
  list.addEventListener('dragend', endDrag);

  async function resetLayout() {
    const ok = await confirmDialog({ title: '恢复默认布局', message: '当前排版会被替换。', okText: '恢复', danger: true });
    if (!ok || !pd.alive()) return;
    pd.layout = clone(DEFAULT_LAYOUT);
    pd.selectedCard = -1;
    pd.expandedCard = -1;
    changed();
  }

  function addCard(type) {
    if (!Object.hasOwn(newCards, type)) return;
    pd.layout.push(newCards[type]());
    const index = pd.layout.length - 1;
    if (type === 'custom' || type === 'group') {
      pd.selectedCard = index;
      pd.expandedCard = index;
    }
    changed();
    if (type === 'group') openGroupEditor(pd, index);
  }

  bar.addEventListener('click', (event) => {
    const add = event.target.closest('[data-add]');
    if (add) addCard(add.dataset.add);
    else if (event.target.closest('#pd-reset')) resetLayout();
  });

  return { dragging: () => drag.from >= 0 };
}
