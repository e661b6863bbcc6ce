// Factory flashing station page (developer edition).
export function renderFlash(main) {
  main.innerHTML = '<div class="empty">加载中…</div>';
}

export function openFlashForModel(_modelId) {
  location.hash = "#dev/flash";
}
