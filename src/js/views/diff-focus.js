// Bringing a change of a proposal's diff view (json-diff.js diffHtml) into
// sight: its rows outlined for a moment and scrolled to just below the top
// of the view. Each proposal layer opens on its first change.
//
//   const focus = diffFocus(diffEl, { onFocus(index) });
//   focus.show(hunks)   the layer now shows these changes (changeHunks)
//   focus.focus(index)  one of them, as a click on its entry does
//   focus.hide()        the layer closed
const FOCUS_OFFSET_PX = 24;
// Positions can be measured only once the layer shows; a timer rather than an
// animation frame, since frames are held back while the window is covered.
const REFOCUS_MS = 60;
const OUTLINE_MS = 1600;

export function diffFocus(diffEl, { onFocus = () => {} } = {}) {
  let hunks = [];
  let refocusTimer = null;
  let outlineTimer = null;

  function clearOutline() {
    for (const row of diffEl.querySelectorAll('.is-focused')) row.classList.remove('is-focused');
  }

  function focus(index) {
    const hunk = hunks[index];
    if (!hunk) return;
    onFocus(index);
    clearOutline();
    const rows = [...diffEl.children].slice(hunk.start, hunk.end + 1);
    for (const row of rows) row.classList.add('is-focused');
    if (rows[0]) {
      const viewTop = diffEl.getBoundingClientRect().top + diffEl.clientTop;
      diffEl.scrollTop += rows[0].getBoundingClientRect().top - viewTop - FOCUS_OFFSET_PX;
    }
    clearTimeout(outlineTimer);
    outlineTimer = setTimeout(clearOutline, OUTLINE_MS);
  }

  function focusFirst() {
    if (hunks.length) focus(0);
    else diffEl.scrollTop = 0;
  }

  return {
    focus,
    show(shown) {
      hunks = shown;
      focusFirst();
      clearTimeout(refocusTimer);
      refocusTimer = setTimeout(focusFirst, REFOCUS_MS);
    },
    hide() {
      hunks = [];
      clearTimeout(refocusTimer);
      clearTimeout(outlineTimer);
    },
  };
}
