// File drop zones of the upload dialogs, the app release page and the
// designer's files tab, and the guard that keeps a file dropped beside them
// from being opened by the web view in place of the page.
import { keysForDialogsOfDrop } from '../dialog-focus.js';
import { onHostReport } from '../ui.js';

// A drag that carries files from the system (not a text or an element of the page).
export const carriesFiles = (event) => Array.from(event.dataTransfer?.types ?? []).includes('Files');

// Files dragged in from another program are read into the page before
// their drop is dispatched. The bridge fires DROPPING on the drop's target
// as it is let go, then DROP_READING there for each file it reads (detail:
// { name }); a drop that the host or the read refuses ends in DROP_REFUSED
// on the window instead.
const DROPPING = 'halvesta:dropping';
const DROP_READING = 'halvesta:drop-reading';
const DROP_REFUSED = 'halvesta:drop-refused';
// The bridge reads only the first file of a drop on an area marked so.
const TAKES = 'data-halvesta-drop';

// An area that takes files dropped from the system, several at once: marked
// with `overClass` while files are dragged over it, until the drag leaves the
// area (not when it passes onto a child); onFiles(files) on a drop. While a
// drop is read, `label` says so in place of its own text. `one`: the area
// takes only the first file of a drop. `asks`: onFiles may open dialogs
// and returns a promise that settles once they can no longer open from
// what the page knows; until then they get the keys typed from the release
// on, also before they open.
export function bindFilesDrop(area, onFiles, { overClass = 'is-over', label = area, one = false, asks = false } = {}) {
  let ownText = null;
  let dropOver = null;
  const doneReading = () => {
    if (ownText === null) return;
    label.textContent = ownText;
    ownText = null;
  };
  // A drop that may ask keeps the keys for its dialogs from the release
  // until they can no longer open (given here), or until it came to
  // nothing: refused, or taken by no zone.
  const endDrop = (work) => {
    dropOver?.(work);
    dropOver = null;
  };
  if (asks) {
    area.addEventListener(DROPPING, () => {
      endDrop();
      dropOver = keysForDialogsOfDrop(area);
      const done = new AbortController();
      const cameToNothing = () => {
        done.abort();
        endDrop();
      };
      for (const type of ['drop', DROP_REFUSED]) window.addEventListener(type, cameToNothing, { signal: done.signal });
    });
  }
  if (one) area.setAttribute(TAKES, 'one');
  const over = (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    area.classList.add(overClass);
  };
  area.addEventListener('dragenter', over);
  area.addEventListener('dragover', over);
  area.addEventListener(DROP_READING, (event) => {
    area.classList.remove(overClass);
    if (ownText === null) ownText = label.textContent;
    label.textContent = `读取中…${event.detail?.name ?? ''}`;
  });
  area.addEventListener('dragleave', (event) => {
    if (area.contains(event.relatedTarget)) return;
    area.classList.remove(overClass);
    doneReading();
  });
  area.addEventListener('drop', (event) => {
    area.classList.remove(overClass);
    doneReading();
    if (!carriesFiles(event)) return;
    event.preventDefault();
    endDrop(onFiles(Array.from(event.dataTransfer.files)));
  });
}

// A zone for one file: a dropped file is put into the zone's file input as
// its only file and then checked as if it had been chosen there.
// onFile(file) runs for a dropped file; a drop without one does nothing.
export function bindFileDrop(zone, input, onFile) {
  bindFilesDrop(zone, ([file]) => {
    if (!file) return;
    const only = new DataTransfer();
    only.items.add(file);
    input.files = only.files;
    onFile(file);
  }, { one: true });
}

// Files dragged in from another program reach the page through the host,
// which refuses a drop it cannot hand over whole (a folder, a link, a file
// gone since): show(message) says why.
export const showRefusedDrops = (show) => onHostReport(DROP_REFUSED, show);

// A file dropped beside the zone must not be opened by the web view.
export function blockStrayDrops(area) {
  for (const type of ['dragover', 'drop']) area.addEventListener(type, (event) => event.preventDefault());
}

// While `owner` is in the document, a drag over `doc` that no zone took is
// refused when `refused(event)` says so (by default: it carries files), so
// nothing dropped there replaces the page or lands in a field. The guard
// goes with its owner.
export function guardDrops(doc, owner, refused = carriesFiles) {
  const types = ['dragover', 'drop'];
  const refuse = (event) => {
    if (!owner.isConnected) {
      for (const type of types) doc.removeEventListener(type, refuse);
      return;
    }
    if (event.defaultPrevented || !refused(event)) return;
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
  };
  for (const type of types) doc.addEventListener(type, refuse);
}
