// The program sends its pages with a policy that runs scripts only from its
// own files: no inline script, no inline handler, no string turned into code,
// no inline style sheet. This finds such constructs in the front-end's pages
// and scripts by file and line, before the real program silently refuses them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';

const SRC = fileURLToPath(new URL('../../../src', import.meta.url));

function filesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    return entry.isDirectory() ? filesUnder(path) : [path];
  });
}

// Markup rules hold in pages and in markup that scripts write.
const MARKUP_RULES = [
  ['a script element without src', /<script\b(?![^>]*\bsrc\s*=)[^>]*>/i],
  ['an inline event handler attribute', /<[a-z][^>]*\son[a-z]+\s*=/i],
  ['a javascript: address', /javascript:/i],
  ['an inline style sheet', /<style\b/i],
  ['a base element', /<base\b/i],
];
const SCRIPT_RULES = [
  ...MARKUP_RULES,
  ['eval', /\beval\s*\(/],
  ['new Function', /\bnew\s+Function\s*\(|\bFunction\s*\(\s*['"`]/],
  ['a timer given code as text', /\bset(?:Timeout|Interval)\s*\(\s*['"`]/],
  ['a handler set as an attribute', /setAttribute\s*\(\s*['"`]on/i],
];

function findings(file, rules) {
  const lines = readFileSync(file, 'utf8').split('\n');
  return lines.flatMap((line, i) => rules
    .filter(([, pattern]) => pattern.test(line))
    .map(([what]) => `${relative(SRC, file)}:${i + 1}: ${what}`));
}

test('no page or script of the front-end carries code the page policy refuses', () => {
  const files = filesUnder(SRC);
  const found = [
    ...files.filter((f) => f.endsWith('.html')).flatMap((f) => findings(f, MARKUP_RULES)),
    ...files.filter((f) => f.endsWith('.js')).flatMap((f) => findings(f, SCRIPT_RULES)),
  ];
  assert.deepEqual(found, []);
});

test('the rules catch what they name', () => {
  const cases = [
    ['<script>boot()</script>', 'a script element without src'],
    ['<script type="module">x()</script>', 'a script element without src'],
    ['<img src="x" onerror="go()">', 'an inline event handler attribute'],
    ["`<button class=\"btn\" onclick='go()'>`", 'an inline event handler attribute'],
    ['<a href="javascript:go()">', 'a javascript: address'],
    ['<style>p{}</style>', 'an inline style sheet'],
    ['<base href="https://x.example/">', 'a base element'],
    ['eval(text)', 'eval'],
    ["new Function('a', body)", 'new Function'],
    ["setTimeout('go()', 5)", 'a timer given code as text'],
    ["node.setAttribute('onclick', text)", 'a handler set as an attribute'],
  ];
  for (const [line, what] of cases) {
    assert.deepEqual(SCRIPT_RULES.filter(([, p]) => p.test(line)).map(([w]) => w), [what], line);
  }
  for (const fine of ['<script src="js/app.js"></script>', '<script type="module" src="js/app.js"></script>',
    '<button data-on="1" class="online">', "setTimeout(() => go(), 5)", "el('button', { onClick: close })",
    "node.setAttribute('style', text)", '<p style="width:100%">']) {
    assert.deepEqual(SCRIPT_RULES.filter(([, p]) => p.test(fine)).map(([w]) => w), [], fine);
  }
});
