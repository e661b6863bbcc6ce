// Product page designer (a model's "详情" screen); until it is built the
// screen keeps the loading line. It takes the page element, the model id,
// the model context and {header, bindHeader} from the model screens.
export function renderProductDesigner(main, _modelId, _ctx, _options) {
  main.innerHTML = '<div class="empty">加载中…</div>';
}
