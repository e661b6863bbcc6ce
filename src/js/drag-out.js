// The web view offers every picture and link of a page as a drag to other
// programs, which cannot read the program's addresses: a file manager makes
// an empty file and fails. So in `doc` only what the page itself made
// draggable starts a drag (its lists move their items so); a selected text
// still drags out as text.
export function keepDragsInside(doc) {
  doc.addEventListener('dragstart', (event) => {
    const source = event.target;
    if (typeof source?.closest !== 'function' || source.closest('[draggable="true"]')) return;
    if (source.closest('img, a[href]')) event.preventDefault();
  }, true);
}
