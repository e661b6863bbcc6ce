// The layer under the template editor's text area: the text's lines, those
// added since the baseline on a green ground. It lies exactly under the text
// area (same font, inner space and scroll position), and its own text is
// transparent, so the user sees and types in the text area itself.
import { addedHighlightHtml } from '../json-diff.js';

export function syncLayerScroll(layer, textArea) {
  layer.scrollTop = textArea.scrollTop;
  layer.scrollLeft = textArea.scrollLeft;
}

export function paintAddedLines(layer, baselineText, textArea) {
  // The extra line keeps the layer at least as tall as the text area, whose
  // last line may be an empty one after a final line feed.
  layer.innerHTML = `${addedHighlightHtml(baselineText, textArea.value)}\n `;
  syncLayerScroll(layer, textArea);
}
