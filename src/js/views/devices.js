// Device ledger; until it is built the page keeps the loading line.
export async function renderDevices(_main, _query, _mode) {}

// Opens or closes one manufacturer or model group: a click on its head and
// the refresh's restore leave it alike.
export function setGroupOpen(group, open) {
  group.classList.toggle('is-open', open);
  const body = group.querySelector(':scope > .vendor-body, :scope > .model-body');
  if (body) body.hidden = !open;
}
