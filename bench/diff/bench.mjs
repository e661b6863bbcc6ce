// diffLines on two cases, each timed against the npm package diff on the
// same input: two 2,000-line pretty-printed templates with 40 scattered
// single-line changes, and a 1,000 x 2,000-line middle (2,000,000 cells, the
// largest table built). Prints medians and the ratio ours / npm.
import { diffLines as npmDiffLines } from 'diff';
import { diffLines, MAX_CELLS } from '../../src/js/json-diff.js';

const rounds = Math.max(3, Number(process.argv[2]) || 15);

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

function scattered() {
  const before = templateText(2000);
  const lines = before.split('\n');
  for (let k = 0; k < 40; k += 1) {
    const i = 20 + k * 49;
    lines[i] = `${lines[i]} `;
  }
  return { before, after: lines.join('\n') };
}

// Shared first and last lines around 1,000 old and 2,000 new lines: every
// old line stays, each followed by an added one.
function largestTable() {
  const old = templateText(1000, 'a').split('\n');
  const added = old.flatMap((line, i) => [line, `    "note${i}": "added",`]);
  return { before: ['{', ...old, '}'].join('\n'), after: ['{', ...added, '}'].join('\n'), cells: old.length * added.length };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function time(fn) {
  const t = process.hrtime.bigint();
  const result = fn();
  return { ms: Number(process.hrtime.bigint() - t) / 1e6, result };
}

function compare(name, { before, after }, target) {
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
  const same = opsOurs.filter((o) => o.type === 'same').length;
  const sameNpm = partsTheirs.filter((p) => !p.added && !p.removed).reduce((n, p) => n + p.count, 0);
  const [o, t] = [median(ours), median(theirs)];
  console.log(`diffLines ${name}: ours median ${o.toFixed(2)} ms, npm diff ${t.toFixed(2)} ms, `
    + `ratio ours/npm ${(o / t).toFixed(2)} (target <= ${target.toFixed(2)}); unchanged lines kept: ours ${same}, npm ${sameNpm}`);
}

const big = largestTable();
if (big.cells !== MAX_CELLS) throw new Error(`the largest-table case has ${big.cells} cells, not ${MAX_CELLS}`);
compare('2,000-line templates, 40 scattered single-line changes', scattered(), 1);
compare('1,000 x 2,000-line middle (2,000,000 cells)', big, 2);
