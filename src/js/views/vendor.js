// Vendor console; until it is built the page shows the loading line.
export function renderVendor(main, _view) {
  main.innerHTML = '<div class="empty">加载中…</div>';
}
