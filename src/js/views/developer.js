// Developer console; until it is built the page shows the loading line.
export function renderDeveloper(main, _view) {
  main.innerHTML = '<div class="empty">加载中…</div>';
}
