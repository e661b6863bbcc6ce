// File drop zones of the upload dialogs and the app release page: a dropped
// file is put into the zone's file input as its only file and then checked
// as if it had been chosen there.

// onFile(file) runs for a dropped file; a drop without one does nothing.
export function bindFileDrop(zone, input, onFile) {
  const over = (event) => {
    event.preventDefault();
    zone.classList.add('is-over');
  };
  const away = (event) => {
    event.preventDefault();
    zone.classList.remove('is-over');
  };
  zone.addEventListener('dragenter', over);
  zone.addEventListener('dragover', over);
  zone.addEventListener('dragleave', away);
  zone.addEventListener('drop', (event) => {
    away(event);
    const file = event.dataTransfer?.files?.[0];
    if (!file) return;
    const only = new DataTransfer();
    only.items.add(file);
    input.files = only.files;
    onFile(file);
  });
}

// A file dropped beside the zone must not be opened by the web view.
export function blockStrayDrops(area) {
  for (const type of ['dragover', 'drop']) area.addEventListener(type, (event) => event.preventDefault());
}
