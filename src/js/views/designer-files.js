// The designer's "文件" tab (#pd-media): the model's asset files as tiles,
// uploads from the chooser or a drop (several at once), copying a file's
// stem and deleting a file, and the rename dialog (#pd-rename) that settles
// a name clash. Uploads and deletions reach the server at once; an upload
// stays a draft until a submission of the page carries it. The frame re-reads
// the asset list (pd.refreshAssets) and calls paintFiles after every re-read.
import { api, sessionCheck, UnansweredUploadError } from '../api.js';
import { asksForName, isDraft, isTaken, suggestName, takenStems, uploadName } from '../asset-rules.js';
import { holdFocus } from '../dialog-focus.js';
import { fileStem } from '../layout-rules.js';
import { serverAddress } from '../server-address.js';
import { bindMaskDismiss, confirmDialog, esc, toast } from '../ui.js';
import { changeMark, runChange } from './change-run.js';
import { bindFilesDrop } from './file-drop.js';
import { isSubmitEnter, messageOf, toastEnd } from './page-events.js';
import {
  READING_BACK, WAITING_FOR_ANSWER, WAITING_FOR_SERVER, readBefore, unconfirmedLine, unfoundLine,
} from './upload-run.js';

const ACCEPT = 'image/*,video/*,.pdf,.doc,.docx,.xls,.xlsx,.ppt,.pptx,.txt,.csv,.zip,.dwg,.dxf,.step,.stp,.igs,.iges,.stl';
const KIND_WORDS = { video: '视频', file: '文件' };
const HINT = '图片、视频、PDF、Word / Excel、图纸文件都在这里。排版 JSON 里用<b>不带扩展名的文件名</b>'
  + '（<code>file</code> 字段）引用，例如<code>{"type":"image","file":"图片1"}</code>。'
  + '文件名重复会弹窗让你改名。素材先以草稿保存，<b>随「提交审批」一起上报</b>，通过后才出现在 App 里。';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const deleteKey = (assetId) => `asset-delete:${assetId}`;

const PANE = '<div class="pd-files-head"><span>文件 <span class="muted" id="pd-file-count"></span></span>'
  + '<button class="btn pd-upload" id="pd-upload">＋ 上传</button>'
  + `<input type="file" id="pd-file-input" class="hidden" multiple accept="${ACCEPT}"></div>`
  + '<div class="muted pd-upload-line" id="pd-upload-line"></div><div class="pd-upload-notes" id="pd-upload-notes"></div>'
  + '<div class="pd-drop">把文件拖到这里上传（可多选）</div>'
  + `<div class="muted pd-files-hint">${HINT}</div>`
  + '<div class="pd-file-grid" id="pd-file-grid"></div>';

function tileHtml(asset, i) {
  const name = String(asset.filename ?? '');
  const address = serverAddress(asset.url);
  const src = address ? ` src="${esc(address)}"` : '';
  const media = asset.kind === 'video' ? `<video${src} data-filename="${esc(name)}" controls preload="metadata"></video>`
    : asset.kind === 'file' ? '<div class="pd-file-doc">📄</div>'
      : `<img${src} alt="${esc(name)}" loading="lazy">`;
  return `<div class="pd-file-tile">${media}<div class="pd-file-cap">`
    + `<span class="pill">${KIND_WORDS[asset.kind] ?? '图片'}</span>${isDraft(asset) ? '<span class="pill warn">草稿</span>' : ''}`
    + `<span class="pd-file-name muted" title="${esc(name)}">${esc(name)}</span>`
    + `<code class="pd-file-stem" title="排版 JSON 里用这个文件名引用">${esc(fileStem(name))}</code>`
    + `<div class="pd-file-acts"><button class="btn" data-fact="copy" data-asset="${i}">复制文件名</button>`
    + `<button class="btn danger" data-fact="del" data-asset="${i}"${changeMark(deleteKey(asset.id))}>删除</button></div></div></div>`;
}

// The tiles are numbered in the list they were drawn from, so a click
// always means the file its tile shows.
export function paintFiles(pd) {
  const pane = pd.main.querySelector('#pd-media');
  if (!pane.querySelector('#pd-file-grid')) pane.innerHTML = PANE;
  const assets = (Array.isArray(pd.assets) ? pd.assets : []).filter(isObject);
  pd.paintedAssets = assets;
  pane.querySelector('#pd-file-count').textContent = `（${assets.length}）`;
  pane.querySelector('#pd-file-grid').innerHTML = assets.length ? assets.map(tileHtml).join('') : '<div class="muted">还没有文件</div>';
}

const RENAME = '<div class="pd-modal-card pd-rename-card"><div class="pd-modal-head"><b>文件名重复</b></div>'
  + '<div class="muted pd-rename-msg"></div><input class="modal-input pd-rename-input" autocomplete="off">'
  + '<div class="row-actions actions-end pd-rename-acts"><button class="btn" data-rn="cancel">取消</button>'
  + '<button class="btn primary" data-rn="ok">确定</button></div></div>';

// The rename dialog for a clash with `base`: resolves to the stem chosen
// (not taken, without regard to letter case), or to null when cancelled.
export function askRename(pd, base, taken) {
  const layer = pd.main.querySelector('#pd-rename');
  layer.innerHTML = RENAME;
  const message = layer.querySelector('.pd-rename-msg');
  const field = layer.querySelector('.pd-rename-input');
  message.textContent = `文件名「${base}」已存在，请换一个名字（不用写扩展名）。`;
  field.value = suggestName(base, taken);
  layer.classList.remove('hidden');
  return new Promise((resolve) => {
    const finish = (value) => {
      pd.renameAnswer = null;
      layer.classList.add('hidden');
      layer.innerHTML = '';
      release();
      resolve(value);
    };
    pd.renameAnswer = (ok) => {
      if (!ok) return finish(null);
      const value = field.value.trim();
      if (!value) message.textContent = '名字不能为空。';
      else if (isTaken(taken, value)) message.textContent = `文件名「${value}」也已被占用，请换一个。`;
      else finish(value);
      return undefined;
    };
    const release = holdFocus(layer, {
      focusIn() {
        field.focus();
        field.select();
      },
      onKey(event) {
        if (event.key === 'Escape') pd.renameAnswer(false);
        else if (isSubmitEnter(event) && event.target === field) {
          event.preventDefault();
          pd.renameAnswer(true);
        }
      },
    });
  });
}

// Reads the list again and repaints what shows files: the pane and the card
// list, whose file selects must offer what is there now.
async function reread(pd) {
  await pd.refreshAssets();
  pd.paintCardArea();
}

const stemsOf = (list) => list.map((file) => uploadName(file).stem);

// Files chosen or dropped while a run is in progress wait for it: each
// batch is uploaded in a run of its own, in the order they were offered.
// Returns a promise that settles once the batch can no longer ask for a name
// from what the page knows: at once when no name of it clashes with the
// list or with a file before it in the batch, else once its run is past the
// last such clash (or over).
export function uploadFiles(pd, files) {
  const list = Array.from(files ?? []);
  if (!list.length) return Promise.resolve();
  let asked;
  const settled = new Promise((ok) => { asked = ok; });
  if (!asksForName(stemsOf(list), takenStems(pd.assets))) asked();
  const run = pd.uploads.then(() => uploadRun(pd, list, asked)).finally(asked);
  pd.uploads = run.catch(() => {});
  return settled;
}

// What the pane says of the upload under way.
function sayUploading(pd, text) {
  const line = pd.main.querySelector('#pd-upload-line');
  if (line) line.textContent = text;
}

// An upload the server left unanswered may still have been stored. Besides
// its toast, which the next upload's may replace at once, it gets a note in
// the pane that stays while the designer is open; the list read again at the
// run's end tells whether this upload is there: found, the note goes and the
// file is told as uploaded; else the note says why not.
function unconfirmedNote(pd, name, message) {
  const note = document.createElement('div');
  note.className = 'warn-text';
  const head = `${name}：${message}`;
  note.textContent = `${head}。${READING_BACK}`;
  pd.main.querySelector('#pd-upload-notes')?.append(note);
  return {
    complete: (held) => { note.textContent = unconfirmedLine(head, held); },
    confirmed: () => note.remove(),
  };
}

// The file an unanswered upload of `name` stored: one of that name in
// `assets` that was not listed before the send (`before`, readBefore's).
const storedFile = (assets, name, before) => Boolean(before)
  && assets.some((asset) => asset?.filename === name && !before.held.some((old) => old?.id === asset.id));

const uploadedText = (count) => `已上传 ${count} 个文件（草稿），提交审批后发布`;

// The upload's waits said in the pane, as every upload form says them.
const watchOf = (pd, name) => ({
  onWait: (waiting) => sayUploading(pd, waiting ? `${name}：${WAITING_FOR_SERVER}` : `正在上传：${name}…`),
  onSent: () => sayUploading(pd, `${name}：${WAITING_FOR_ANSWER}`),
});

// One upload run for the files of one batch, in their order. A clash is
// settled in the rename dialog before the upload, or once after the server
// reports one; a name is never taken twice within the run. An upload the
// server does not answer ends at the API client's limit, so the files and
// batches after it still go; so does the re-read at the run's end. Each
// upload reads the list just before it is sent, so that an unanswered one is
// recognised in the re-read. A run whose session has ended sends, reads and
// says nothing more. asked() tells when no file left can ask for a name from
// what the page knows.
async function uploadRun(pd, list, asked) {
  const current = sessionCheck();
  const going = () => pd.alive() && current();
  if (!going()) return;
  let uploaded = 0;
  const notes = [];
  const taken = takenStems(pd.assets);
  const stems = stemsOf(list);
  // Before file i goes up as `stem`: no name is left to ask for, from what
  // the page knows, unless a file after it clashes.
  const askedUnlessLater = (i, stem) => {
    if (!asksForName([stem, ...stems.slice(i + 1)], taken)) asked();
  };
  // A failure thrown, except an unanswered end, which gets its note.
  const send = async (file, stem, ext) => {
    const name = stem + ext;
    const watch = watchOf(pd, name);
    watch.onWait(false);
    const before = await readBefore(pd.readAssets);
    if (!current()) return;
    try {
      await api.vendorUploadAsset(pd.modelId, file, name, watch);
    } catch (err) {
      if (!(err instanceof UnansweredUploadError)) throw err;
      if (!current()) return;
      toast(`上传未确认：${name}（服务器没有回应）`, 'err');
      notes.push({ name, before, ...unconfirmedNote(pd, name, err.message) });
      return;
    } finally {
      sayUploading(pd, '');
    }
    taken.add(stem.toLowerCase());
    uploaded += 1;
  };
  const failed = (err) => {
    if (current()) toast(messageOf(err, '上传失败'), 'err');
  };
  for (const [i, file] of list.entries()) {
    if (!going()) break;
    const { name, ext, stem } = uploadName(file);
    if (!stem) {
      toast(`文件名不能为空：${name}`, 'err');
      continue;
    }
    const chosen = isTaken(taken, stem) ? await askRename(pd, stem, taken) : stem;
    if (!chosen) continue;
    askedUnlessLater(i, chosen);
    try {
      await send(file, chosen, ext);
      continue;
    } catch (err) {
      if (err?.code !== 'duplicate_file') {
        failed(err);
        continue;
      }
    }
    taken.add(chosen.toLowerCase());
    const again = await askRename(pd, chosen, taken);
    if (!again) continue;
    askedUnlessLater(i, again);
    try {
      await send(file, again, ext);
    } catch (err) {
      failed(err);
    }
  }
  // Every file has had its name, or none: the last dialog may have been
  // left without one, and the re-read below asks for none.
  asked();
  if (!going()) return;
  if (uploaded) toast(uploadedText(uploaded), 'ok');
  const read = await reread(pd).then(() => null, (err) => err);
  if (!going()) return;
  let found = 0;
  for (const note of notes) {
    if (!read && storedFile(pd.assets, note.name, note.before)) {
      note.confirmed();
      found += 1;
    } else note.complete(read ?? unfoundLine(note.before));
  }
  if (found) toastEnd({ outcome: 'found' }, { done: uploadedText(found) });
}

async function deleteAsset(pd, asset, button) {
  const result = await runChange({
    key: deleteKey(asset.id),
    button,
    ask: async () => (await confirmDialog({
      title: '删除素材', message: isDraft(asset) ? '删除这个草稿素材？' : '删除这个素材？', okText: '删除', danger: true,
    })) && pd.alive(),
    send: () => api.vendorDeleteAsset(pd.modelId, asset.id),
    // Deleted by this change: listed just before the send, gone after it;
    // drawn as the server lists them, whatever was found.
    before: async () => (await pd.readAssets()).some((a) => a?.id === asset.id),
    readBack: async (_input, listedBefore) => {
      await reread(pd);
      return listedBefore && !pd.assets.some((a) => a?.id === asset.id);
    },
  });
  // Cards naming the file keep the reference and show it as missing. A
  // refusal tells no reason the page could act on (the file may be gone
  // already): the list is read again either way.
  toastEnd(result, { done: '已删除', fallback: '删除失败' });
  if (result.outcome === 'done' || result.outcome === 'failed') {
    await reread(pd).catch((err) => toast(messageOf(err, '读取文件列表失败'), 'err'));
  }
}

// Through a hidden field and the copy command, which needs no permission.
function copyStem(stem) {
  const box = document.createElement('textarea');
  box.className = 'pd-copy-box';
  box.value = stem;
  box.setAttribute('readonly', '');
  document.body.append(box);
  box.select();
  let copied = false;
  try {
    copied = document.execCommand('copy');
  } catch {
    copied = false;
  }
  box.remove();
  if (copied) toast(`已复制文件名：${stem}`, 'ok');
  else toast('复制失败，请手动选中文件名', 'err');
}

// Binds the pane's and the rename dialog's handlers, once per designer.
export function bindFilesTab(pd) {
  const pane = pd.main.querySelector('#pd-media');
  const layer = pd.main.querySelector('#pd-rename');
  paintFiles(pd);
  const input = pane.querySelector('#pd-file-input');

  pane.addEventListener('click', (event) => {
    if (event.target.closest('#pd-upload')) {
      input.click();
      return;
    }
    const button = event.target.closest('[data-fact]');
    const asset = button && pd.paintedAssets?.[Number(button.dataset.asset)];
    if (!asset) return;
    if (button.dataset.fact === 'copy') copyStem(fileStem(asset.filename));
    else if (button.dataset.fact === 'del') deleteAsset(pd, asset, button);
  });
  input.addEventListener('change', () => {
    const files = Array.from(input.files ?? []);
    // Cleared, so the same file can be chosen again.
    input.value = '';
    uploadFiles(pd, files);
  });
  // A name clash of a dropped file asks for another name.
  bindFilesDrop(pane, (files) => uploadFiles(pd, files), { overClass: 'dragover', label: pane.querySelector('.pd-drop'), asks: true });

  const answer = (ok) => pd.renameAnswer?.(ok);
  layer.addEventListener('click', (event) => {
    const button = event.target.closest('[data-rn]');
    if (button) answer(button.dataset.rn === 'ok');
  });
  bindMaskDismiss(layer, () => answer(false));
}
