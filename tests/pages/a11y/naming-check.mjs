// Runs axe-core's naming rules in every frame of a page, loaded from
// node_modules (no network), and three checks axe does not make: since axe
// takes a tooltip as a name, controls that only their `title` names, and
// buttons with a tooltip whose name is still their glyph ("✕" rather than
// "关闭"); and fields repeated row by row (the same kind of control in every
// row of a table or list) that share one name, so a screen reader cannot
// tell one row's from the next.
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

export const NAMING_RULES = ['label', 'select-name', 'button-name', 'aria-input-field-name', 'aria-toggle-field-name', 'empty-table-header'];

// Runs inside one frame; answers [{ rule, target, html }].
async function checkFrame(rules) {
  const options = { runOnly: { type: 'rule', values: rules }, resultTypes: ['violations'], iframes: false };
  const run = async (context, suffix) => (await window.axe.run(context, options)).violations
    .flatMap((v) => v.nodes.map((n) => ({ rule: v.id + suffix, target: n.target.join(' '), html: n.html })));
  const found = await run(document, '');
  // The same rules again over the elements with a tooltip, the tooltips taken away.
  const titled = [...document.querySelectorAll('[title]')].map((el) => [el, el.getAttribute('title')]);
  if (titled.length) {
    for (const [el] of titled) el.removeAttribute('title');
    try {
      const seen = new Set(found.map((f) => f.target));
      found.push(...(await run({ include: titled.map(([el]) => el) }, ' (title only)')).filter((f) => !seen.has(f.target)));
    } finally {
      for (const [el, title] of titled) el.setAttribute('title', title);
    }
  }
  window.axe.setup(document);
  try {
    for (const el of document.querySelectorAll('button[title], [role="button"][title]')) {
      const node = window.axe.utils.getNodeFromTree(el);
      if (!node || !window.axe.commons.dom.isVisibleToScreenReaders(node)) continue;
      const name = window.axe.commons.text.accessibleTextVirtual(node).trim();
      if (name && !/[\p{L}\p{N}]/u.test(name)) {
        found.push({ rule: `named "${name}", not by its tooltip`, target: window.axe.utils.getSelector(el), html: el.outerHTML.slice(0, 200) });
      }
    }
    // Row fields: the same tag, type, class and data attributes (values aside).
    const rows = new Map();
    for (const el of document.querySelectorAll('input:not([type="hidden"]), select, textarea')) {
      const node = window.axe.utils.getNodeFromTree(el);
      if (!node || !window.axe.commons.dom.isVisibleToScreenReaders(node)) continue;
      const data = [...el.attributes].map((a) => a.name).filter((n) => n.startsWith('data-')).sort();
      const kind = [el.localName, el.type, el.className, ...data].join(' ');
      const name = window.axe.commons.text.accessibleTextVirtual(node).trim();
      const named = rows.get(kind) ?? new Map();
      rows.set(kind, named);
      if (named.has(name)) named.get(name).push(el);
      else named.set(name, [el]);
    }
    for (const named of rows.values()) {
      for (const [name, same] of named) {
        if (same.length < 2) continue;
        found.push({ rule: `${same.length} row fields named "${name}"`, target: window.axe.utils.getSelector(same[0]), html: same[0].outerHTML.slice(0, 200) });
      }
    }
  } finally {
    window.axe.teardown();
  }
  return found;
}

// The findings of every frame of the page: { where, what } with the page
// (and frame) and "rule: target  html".
export async function namingFindings(page, where) {
  const found = [];
  for (const frame of page.frames()) {
    if (frame.url() === 'about:blank') continue;
    if (!await frame.evaluate(() => Boolean(window.axe))) await frame.addScriptTag({ content: AXE_SOURCE });
    const label = frame === page.mainFrame() ? where : `${where} › ${new URL(frame.url()).pathname}`;
    for (const f of await frame.evaluate(checkFrame, NAMING_RULES)) found.push({ where: label, what: `${f.rule}: ${f.target}  ${f.html}` });
  }
  return found;
}
