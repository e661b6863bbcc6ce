// The options of the designer's file selects (card editor, group page
// editor): one per asset of a kind, valued by the stem that layouts use. The
// asset a reference names is found as the layout rules find it (letter case
// ignored, the last of one stem winning), so a select shows the file that
// the preview draws and the rules accept.
import { isDraft } from '../asset-rules.js';
import { fileStem, findAsset } from '../layout-rules.js';
import { esc } from '../ui.js';

export const FILE_KIND_LABELS = Object.freeze({ image: '图片', video: '视频', file: '文件' });

const listOf = (value) => (Array.isArray(value) ? value : []);

function optionsOf(assets, kind, chosen) {
  return assets.filter((a) => a && a.kind === kind).map((asset) => `<option value="${esc(fileStem(asset.filename))}"`
    + `${asset === chosen ? ' selected' : ''}>${esc(asset.filename)}${isDraft(asset) ? '（草稿）' : ''}</option>`).join('');
}

// The assets of one kind, the one `selected` names chosen.
export function fileOptions(assets, kind, selected) {
  const list = listOf(assets);
  return optionsOf(list, kind, findAsset(list, selected));
}

// A custom card's file select: a reference to no file stays visible (and
// chosen) as missing; then the assets by kind.
export function cardFileOptions(assets, reference) {
  const list = listOf(assets);
  const chosen = findAsset(list, reference);
  const ref = reference === undefined || reference === null ? '' : String(reference);
  let head = '';
  if (!ref.trim()) head = '<option value="" selected>选择文件</option>';
  else if (!chosen) head = `<option value="${esc(ref)}" selected>${esc(ref)}（文件不在）</option>`;
  return head + Object.entries(FILE_KIND_LABELS).map(([kind, label]) => {
    const options = optionsOf(list, kind, chosen);
    return options ? `<optgroup label="${esc(label)}">${options}</optgroup>` : '';
  }).join('');
}
