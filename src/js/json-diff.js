// Line diff of two texts (pretty-printed JSON in practice): the operations,
// the read-only diff view, the added-lines layer under an editable text and
// the list of changed places. Imports nothing; escapes its own markup.

// The largest comparison table built, in cells; a larger middle is shown as
// one replacement so a huge change never freezes the page.
export const MAX_CELLS = 2_000_000;

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const escapeHtml = (text) => String(text).replace(/[&<>"']/g, (c) => ESCAPES[c]);

// Split at line feeds only: a carriage return stays part of its line.
const linesOf = (text) => String(text ?? '').split('\n');

// Numbers the distinct lines of both texts in one pass, so the table compares
// small integers instead of strings.
function numberLines(before, after) {
  const ids = new Map();
  const number = (lines) => {
    const out = new Int32Array(lines.length);
    for (let i = 0; i < lines.length; i += 1) {
      let id = ids.get(lines[i]);
      if (id === undefined) {
        id = ids.size;
        ids.set(lines[i], id);
      }
      out[i] = id;
    }
    return out;
  };
  return [number(before), number(after)];
}

// Appends the operations of the middles a[aFrom..aTo) and b[bFrom..bTo).
function diffMiddle(a, b, aLines, bLines, aFrom, aTo, bFrom, bTo, ops) {
  const n = aTo - aFrom;
  const m = bTo - bFrom;
  const del = (i) => ops.push({ type: 'del', text: aLines[i] });
  const add = (j) => ops.push({ type: 'add', text: bLines[j] });
  if (n === 0 || m === 0 || n * m > MAX_CELLS) {
    for (let i = aFrom; i < aTo; i += 1) del(i);
    for (let j = bFrom; j < bTo; j += 1) add(j);
    return;
  }
  // lcs[i * w + j]: longest common subsequence of a[i..] and b[j..], filled
  // from the ends backwards; the last row and column stay 0.
  const w = m + 1;
  const lcs = new Int32Array((n + 1) * w);
  for (let i = n - 1; i >= 0; i -= 1) {
    const ai = a[aFrom + i];
    const row = i * w;
    const next = row + w;
    for (let j = m - 1; j >= 0; j -= 1) {
      if (ai === b[bFrom + j]) {
        lcs[row + j] = lcs[next + j + 1] + 1;
      } else {
        const skipOld = lcs[next + j];
        const skipNew = lcs[row + j + 1];
        lcs[row + j] = skipOld >= skipNew ? skipOld : skipNew;
      }
    }
  }
  let i = 0;
  let j = 0;
  while (i < n && j < m) {
    if (a[aFrom + i] === b[bFrom + j]) {
      ops.push({ type: 'same', text: aLines[aFrom + i] });
      i += 1;
      j += 1;
    } else if (lcs[(i + 1) * w + j] >= lcs[i * w + j + 1]) {
      // Ties go to the deletion, so a replaced block shows red before green.
      del(aFrom + i);
      i += 1;
    } else {
      add(bFrom + j);
      j += 1;
    }
  }
  for (; i < n; i += 1) del(aFrom + i);
  for (; j < m; j += 1) add(bFrom + j);
}

// The operations ({type: "same" | "add" | "del", text}) that turn the old
// text into the new one, line by line.
export function diffLines(beforeText, afterText) {
  const aLines = linesOf(beforeText);
  const bLines = linesOf(afterText);
  const [a, b] = numberLines(aLines, bLines);
  let prefix = 0;
  while (prefix < a.length && prefix < b.length && a[prefix] === b[prefix]) prefix += 1;
  let suffix = 0;
  while (suffix < a.length - prefix && suffix < b.length - prefix
    && a[a.length - 1 - suffix] === b[b.length - 1 - suffix]) suffix += 1;
  const ops = [];
  for (let i = 0; i < prefix; i += 1) ops.push({ type: 'same', text: aLines[i] });
  diffMiddle(a, b, aLines, bLines, prefix, a.length - suffix, prefix, b.length - suffix, ops);
  for (let i = a.length - suffix; i < a.length; i += 1) ops.push({ type: 'same', text: aLines[i] });
  return ops;
}

const SIGNS = { add: '+ ', del: '- ', same: '  ' };

// Rows of a read-only diff view; data-index is the operation's position.
export function diffHtml(beforeText, afterText) {
  return diffLines(beforeText, afterText)
    .map((op, i) => `<div class="diff-line diff-${op.type}" data-index="${i}">${escapeHtml(SIGNS[op.type] + op.text)}</div>`)
    .join('');
}

// The new text's lines, added ones wrapped in diff-add spans: the layer under
// an editable text, line for line.
export function addedHighlightHtml(beforeText, afterText) {
  return diffLines(beforeText, afterText)
    .filter((op) => op.type !== 'del')
    .map((op) => {
      if (op.type === 'same') return escapeHtml(op.text);
      return `<span class="diff-add">${op.text === '' ? '&#8203;' : escapeHtml(op.text)}</span>`;
    })
    .join('\n');
}

const KEY_VALUE = /^"([^"]+)"[ \t]*:[ \t]*(.*)$/;
const SNIPPET_MAX = 28;

// {key, value} of a line such as `"startTone": "primary",`, or null. The
// value loses a trailing comma and one pair of quotes around it.
function keyValue(line) {
  const m = KEY_VALUE.exec(line.trim());
  if (!m) return null;
  let value = m[2].replace(/,$/, '');
  if (value.length >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.slice(1, -1);
  return { key: m[1], value };
}

function hunkLabel(index, ops, dels, adds) {
  if (dels.length === 1 && adds.length === 1) {
    const before = keyValue(dels[0].text);
    const after = keyValue(adds[0].text);
    if (before && after && before.key === after.key) return `${before.key}: ${before.value} → ${after.value}`;
  }
  const single = dels.length + adds.length === 1 ? (adds[0] ?? dels[0]) : null;
  if (single) {
    const verb = single.type === 'add' ? '新增' : '删除';
    const kv = keyValue(single.text);
    return kv ? `${verb} ${kv.key}: ${kv.value}` : `${verb}：${single.text.trim()}`;
  }
  const first = ops[0].text.trim();
  const snippet = first.length > SNIPPET_MAX ? `${first.slice(0, SNIPPET_MAX)}…` : first;
  return `第 ${index + 1} 处：${snippet}（+${adds.length}/-${dels.length}）`;
}

// The runs of changed operations, with their positions in diffLines (the
// data-index values of diffHtml) and a short label each.
export function changeHunks(beforeText, afterText) {
  const ops = diffLines(beforeText, afterText);
  const hunks = [];
  let open = null;
  ops.forEach((op, i) => {
    if (op.type === 'same') {
      open = null;
      return;
    }
    if (!open) {
      open = { start: i, end: i, ops: [] };
      hunks.push(open);
    }
    open.end = i;
    open.ops.push(op);
  });
  return hunks.map((hunk, index) => {
    const dels = hunk.ops.filter((op) => op.type === 'del');
    const adds = hunk.ops.filter((op) => op.type === 'add');
    return { ...hunk, delCount: dels.length, addCount: adds.length, label: hunkLabel(index, hunk.ops, dels, adds) };
  });
}
