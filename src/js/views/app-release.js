// App release page; until it is built the page shows the loading line.
export function renderAppRelease(main) {
  main.innerHTML = '<div class="empty">加载中…</div>';
}
