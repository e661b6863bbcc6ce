// A form drawn anew while the user is in one of its fields (a translation
// table arriving, a count that reshapes the form) would leave focus on the
// page, and every later key would be lost. The field drawn in its place (the
// element with the same id, else the same name and data attributes) takes
// focus back, with the caret or selection where it was.
function keyOf(el) {
  if (el.id) return `#${CSS.escape(el.id)}`;
  const attributes = [...el.attributes].filter((a) => a.name === 'name' || a.name.startsWith('data-'));
  if (!attributes.length) return null;
  return el.localName + attributes.map((a) => `[${a.name}="${CSS.escape(a.value)}"]`).join('');
}

// Fields without a caret (a select, a number input) answer null.
function selectionOf(el) {
  try {
    return typeof el.selectionStart === 'number' ? [el.selectionStart, el.selectionEnd, el.selectionDirection] : null;
  } catch {
    return null;
  }
}

export function repaintKeepingFocus(root, paint) {
  const active = root.ownerDocument.activeElement;
  const key = active && active !== root && root.contains(active) ? keyOf(active) : null;
  const selection = key && selectionOf(active);
  paint();
  if (!key || active.isConnected) return;
  const again = root.querySelector(key);
  if (!again) return;
  again.focus();
  if (selection && selectionOf(again)) again.setSelectionRange(...selection);
}
