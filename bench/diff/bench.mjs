// diffLines timed against the npm package diff on the same input. A ratio
// is printed only where both do the same work, a line diff of the whole
// changed middle, which the lines each keeps unchanged confirm: 40 scattered
// single-line changes in 1,400-line pretty-printed templates, and the
// largest middle ours still diffs. Past MAX_CELLS ours shows the middle as
// one replacement instead: that case prints both times and what each kept,
// no ratio. Prints medians.
//
// The target is the one the diff has to meet: no comparison it builds a
// table for may hold the page up as a long task (over 50 ms). npm diff
// walks only as far as the changes reach, where ours fills the whole table
// the view's tie rule is read from, so the ratio is told, not aimed at.
import { diffLines as npmDiffLines } from 'diff';
import { diffLines, MAX_CELLS } from '../../src/js/json-diff.js';

const rounds = Math.max(3, Number(process.argv[2]) || 15);
const count = (n) => n.toLocaleString('en-US');

// A pretty-printed template of about `lineCount` lines.
function templateText(lineCount, tag = '') {
  const controls = [];
  let text = '';
  for (let i = 0; text.split('\n').length < lineCount; i += 1) {
    controls.push({ id: `c${i}${tag}`, type: 'number', label: `温度 ${i}${tag}`, topic: '{base}/cmd', min: 0, max: 100 + i, unit: '℃' });
    text = JSON.stringify({ schema: 1, templateId: 'bench', templateVersion: '1.0.0', controls }, null, 2);
  }
  return text.split('\n').slice(0, lineCount).join('\n');
}

// 40 single-line changes spread over a `lineCount`-line template; the
// middle runs from the first changed line to the last, on both sides.
function scattered(lineCount) {
  const before = templateText(lineCount);
  const lines = before.split('\n');
  const step = Math.floor((lineCount - 40) / 40);
  const changed = Array.from({ length: 40 }, (_, k) => 20 + k * step);
  for (const i of changed) lines[i] = `${lines[i]} `;
  const middle = changed.at(-1) - changed[0] + 1;
  return { before, after: lines.join('\n'), middle: [middle, middle] };
}

// Shared first lines and last line around 999 old and 1,999 new lines: every
// old line stays, each followed by an added one.
function largestTable() {
  const old = templateText(1000, 'a').split('\n');
  const added = old.flatMap((line, i) => [line, `    "note${i}": "added",`]);
  return { before: ['{', ...old, '}'].join('\n'), after: ['{', ...added, '}'].join('\n'), middle: [old.length - 1, added.length - 1] };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function time(fn) {
  const t = process.hrtime.bigint();
  const result = fn();
  return { ms: Number(process.hrtime.bigint() - t) / 1e6, result };
}

// Median times of both and the lines each keeps unchanged.
function measure({ before, after }) {
  const ours = [];
  const theirs = [];
  let opsOurs;
  let partsTheirs;
  time(() => diffLines(before, after));
  time(() => npmDiffLines(before, after));
  for (let r = 0; r < rounds; r += 1) {
    const a = time(() => diffLines(before, after));
    const b = time(() => npmDiffLines(before, after));
    ours.push(a.ms);
    theirs.push(b.ms);
    opsOurs = a.result;
    partsTheirs = b.result;
  }
  return {
    ours: median(ours),
    npm: median(theirs),
    keptOurs: opsOurs.filter((o) => o.type === 'same').length,
    keptNpm: partsTheirs.filter((p) => !p.added && !p.removed).reduce((n, p) => n + p.count, 0),
  };
}

const LONG_TASK_MS = 50;

// within: whether the case is meant to lie within MAX_CELLS.
function compare(name, texts, within) {
  const [n, m] = texts.middle;
  const cells = n * m;
  const past = cells > MAX_CELLS;
  if (past === within) throw new Error(`${name}: ${count(cells)} cells is unexpectedly ${past ? 'past' : 'within'} MAX_CELLS`);
  const r = measure(texts);
  const middle = `${count(n)} x ${count(m)}-line middle, ${count(cells)} cells (MAX_CELLS ${count(MAX_CELLS)})`;
  const kept = `lines kept unchanged: ours ${r.keptOurs}, npm ${r.keptNpm}`;
  const times = `ours median ${r.ours.toFixed(2)} ms, npm diff ${r.npm.toFixed(2)} ms`;
  if (past) {
    if (r.keptOurs >= r.keptNpm) throw new Error(`${name}: ours kept ${r.keptOurs} lines past MAX_CELLS`);
    console.log(`diffLines ${name}: ${middle}, past the limit, so ours shows it as one replacement and npm diffs it; `
      + `${kept}; ${times}; not the same work, no ratio`);
    return;
  }
  if (r.keptOurs !== r.keptNpm) throw new Error(`${name}: ${kept}, not the same diff`);
  console.log(`diffLines ${name}: ${middle}, both diff it line by line (${kept}); `
    + `${times}, ratio ours/npm ${(r.ours / r.npm).toFixed(2)}; target ours <= ${LONG_TASK_MS} ms: ${r.ours <= LONG_TASK_MS ? 'met' : 'MISSED'}`);
}

compare('1,400-line templates, 40 scattered single-line changes', scattered(1400), true);
compare('largest table: every old line kept, each followed by an added one', largestTable(), true);
compare('2,000-line templates, 40 scattered single-line changes', scattered(2000), false);
