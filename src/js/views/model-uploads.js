// The catalogue's two upload dialogs: a model's OTA firmware (.bin, with a
// staged rollout) and its factory package (.zip) from which the server
// composes the image the flashing page downloads. The version is never
// typed: it is read from the file name, and a name without one is refused.
// Each dialog resolves true after an upload and false when closed without.
// An upload the server left unanswered is read back: found, it is told as
// done; else the dialog's current line and the catalogue behind it
// (rereadCatalogue) are read again.
import { api } from '../api.js';
import { holdFocus } from '../dialog-focus.js';
import { sameJson } from '../same-json.js';
import { bindMaskDismiss, esc, fmtTime, toast } from '../ui.js';
import { changed } from './change-run.js';
import { bindFileDrop, blockStrayDrops } from './file-drop.js';
import { displayNameOf } from './model-record.js';
import { toastEnd } from './page-events.js';
import { STOP_BUTTON, carriesSent, newerChoice, runUpload } from './upload-run.js';

const enc = encodeURIComponent;
const MIB = 1048576;
const DOTTED = /^\d+(\.\d+)*$/;
const GROUPS = String.raw`\d{1,3}(?:\.\d{1,3}){1,3}`;
// The version must end the name, after a non-digit: dates and build
// numbers elsewhere in the name are never taken for it.
const FIRMWARE_VERSION = new RegExp(String.raw`(?:^|[^0-9])[vV]?(${GROUPS})$`);
const PACKAGE_VERSION = new RegExp(String.raw`[vV](${GROUPS})`);

export function versionFromFilename(filename) {
  const stem = String(filename ?? '').replace(/\.bin$/i, '');
  return FIRMWARE_VERSION.exec(stem)?.[1] ?? '';
}

export function packageVersionFromFilename(filename) {
  return PACKAGE_VERSION.exec(String(filename ?? ''))?.[1] ?? '';
}

const chosenText = (file) => `已选择：${file.name}（${(file.size / MIB).toFixed(2)} MB）`;

// One dialog. spec: title, current (the dim line), version {label,
// placeholder}, file {label, accept}, dropText, extraFields (markup), intro
// (status lines), check(file) → {error} | {version, status}, validate(state,
// card) → refusal text or '', busyText, sent(state, card) → what the upload
// sends, upload(sent, watch) → the reply (watch: the API client's, from
// runUpload), doneText(sent, value) → the success text (value: the reply,
// or the record read back), read() → the record the upload replaces as the
// server holds it now (throws when it cannot be read), lineOf(record) → the
// dim line, madeBy(sent, before, now) → whether the record `now` is the one
// this upload stored, given the one read before the send, rereadCatalogue().
function openUploadDialog(spec) {
  return new Promise((resolve) => {
    const mask = document.createElement('div');
    mask.className = 'modal-mask';
    mask.innerHTML = `<div class="modal-card">
      <div class="modal-title">${esc(spec.title)}</div>
      <div class="muted">${esc(spec.current)}</div>
      <label class="fld">${esc(spec.version.label)}<input data-field="version" readonly placeholder="${esc(spec.version.placeholder)}"></label>
      <label class="fld">${esc(spec.file.label)}<input type="file" data-field="file" accept="${esc(spec.file.accept)}"></label>
      <div class="file-drop">${esc(spec.dropText)}</div>
      ${spec.extraFields ?? ''}
      <div class="muted upload-status">${spec.intro.map(esc).join('<br>')}</div>
      <div class="row-actions actions-end">
        ${STOP_BUTTON}
        <button class="btn" data-cancel>取消</button>
        <button class="btn primary" data-upload>上传</button>
      </div>
    </div>`;
    const card = mask.firstElementChild;
    const versionField = card.querySelector('[data-field="version"]');
    const fileInput = card.querySelector('[data-field="file"]');
    const status = card.querySelector('.upload-status');
    const currentLine = card.querySelector('.modal-title + .muted');
    const uploadButton = card.querySelector('[data-upload]');
    const state = { file: null, version: '' };

    let closed = false;
    const close = (result) => {
      if (closed) return;
      closed = true;
      mask.remove();
      release();
      resolve(result);
    };

    const forget = () => {
      state.file = null;
      state.version = '';
      versionField.value = '';
    };
    // The input emptied too, so the same file chosen again is a new choice.
    const unchoose = () => {
      forget();
      fileInput.value = '';
    };
    const pick = (file) => {
      const verdict = spec.check(file);
      if (verdict.error) {
        unchoose();
        status.textContent = verdict.error;
        toast(verdict.error, 'err');
        return;
      }
      Object.assign(state, { file, version: verdict.version });
      versionField.value = verdict.version;
      status.textContent = verdict.status;
    };

    fileInput.addEventListener('change', () => {
      const file = fileInput.files?.[0];
      if (file) pick(file);
      else {
        // A chooser left without a file leaves nothing chosen.
        forget();
        status.innerHTML = spec.intro.map(esc).join('<br>');
      }
    });
    bindFileDrop(card.querySelector('.file-drop'), fileInput, pick);
    blockStrayDrops(mask);
    bindMaskDismiss(mask, () => close(false));
    card.querySelector('[data-cancel]').addEventListener('click', () => close(false));
    // The record read back when the upload was not found in it.
    const showHeld = (record) => {
      spec.rereadCatalogue?.();
      currentLine.textContent = spec.lineOf(record);
      return currentLine.textContent;
    };
    uploadButton.addEventListener('click', async () => {
      const newer = newerChoice(fileInput, state.file);
      if (newer) pick(newer);
      const refusal = spec.validate(state, card);
      if (refusal) {
        toast(refusal, 'err');
        return;
      }
      const sent = spec.sent(state, card);
      const controls = {
        button: uploadButton, stop: card.querySelector('[data-stop-upload]'), status, busyText: spec.busyText, fallback: '上传失败', unchoose,
        read: spec.read, madeBy: (before, now) => spec.madeBy(sent, before, now), showHeld,
      };
      const upload = await runUpload(controls, (watch) => spec.upload(sent, watch));
      if (upload.outcome === 'ended') close(false);
      if (!changed(upload)) return;
      // A dialog closed meanwhile still reports the outcome.
      toastEnd(upload, { done: spec.doneText(sent, upload.value) });
      close(true);
    });
    document.body.appendChild(mask);
    // A drop fills the file and the version: the keys go on at the first
    // field left to fill, else at 上传.
    const release = holdFocus(mask, { afterDrop: () => card.querySelector('.file-drop ~ .fld input') ?? uploadButton });
  });
}

// The model's current firmware record, or null when there is none.
async function firmwareOnServer(modelId) {
  const bundle = await api.get(`/api/dev/models/${enc(modelId)}/bundle?t=${Date.now()}`);
  const record = Array.isArray(bundle?.firmware) ? bundle.firmware[0] : null;
  return record && typeof record === 'object' && record.version ? record : null;
}

const versionOf = (record) => (record ? String(record.version) : '');
const firmwareLine = (record) => `当前固件：${record ? `v${versionOf(record)}` : '还没发布'}`;

// The record an upload replaces is this upload's when it carries what was
// sent and was not there as it is before the send.
const storedBy = (fields, before, now) => carriesSent(now, fields) && !sameJson(before ?? null, now);

export async function openFirmwareUpload(model, { rereadCatalogue } = {}) {
  // Unknown reads as none.
  let current = await firmwareOnServer(model.id).catch(() => null);
  const isBin = (name) => /\.bin$/i.test(name);
  return openUploadDialog({
    title: `上传固件 · ${displayNameOf(model)}`,
    current: firmwareLine(current),
    async read() {
      current = await firmwareOnServer(model.id);
      return current;
    },
    lineOf: firmwareLine,
    rereadCatalogue,
    version: { label: '固件版本（从文件名后缀自动解析）', placeholder: '选择文件后自动填写，如 V1.0.19' },
    file: { label: '固件文件（.bin，也可以拖进来）', accept: '.bin' },
    dropText: '把固件文件拖到这里 · 版本号会从文件名自动解析',
    extraFields: '<label class="fld">备注（可选）<input data-field="notes" placeholder="这一版改了什么"></label>'
      + '<label class="fld">灰度比例（%，100 = 全量）<input data-field="rollout" type="number" min="0" max="100" value="100"></label>',
    intro: ['同版本号会直接覆盖当前固件；旧版本会自动删除。', '灰度按设备 MAC 哈希分桶：只有比例内的设备会看到并收到这版（0 = 先冻结）。'],
    check(file) {
      if (!isBin(file.name)) return { error: '只接受 .bin 固件文件' };
      const version = versionFromFilename(file.name);
      if (!version) return { error: '文件名后缀要带版本号，例如 TVQ_QX_V1.0.19.bin' };
      return { version, status: chosenText(file) + (version === versionOf(current) ? ' · 版本与当前相同，将覆盖' : '') };
    },
    validate({ file, version }, card) {
      if (!file) return '请选择固件文件';
      if (!isBin(file.name)) return '只接受 .bin 固件文件';
      if (!DOTTED.test(version)) return '版本号要像 1.0.20 这样（点分数字）';
      const rollout = Number(card.querySelector('[data-field="rollout"]').value);
      if (!Number.isInteger(rollout) || rollout < 0 || rollout > 100) return '灰度比例要填 0-100 的整数';
      return '';
    },
    busyText: '上传中…（固件较大时可能要几秒）',
    sent: ({ file, version }, card) => ({
      file,
      overwrites: version === versionOf(current),
      fields: {
        version, filename: file.name, size: file.size,
        notes: card.querySelector('[data-field="notes"]').value.trim(), rolloutPercent: Number(card.querySelector('[data-field="rollout"]').value),
      },
    }),
    upload: ({ file, fields }, watch) => api.devUploadFirmware(model.id, file, fields.version, fields.notes, fields.rolloutPercent, watch),
    doneText: ({ overwrites, fields: { version, rolloutPercent } }) => `固件 v${version} ${overwrites ? '已覆盖' : '已上传'}${rolloutPercent < 100 ? `（灰度 ${rolloutPercent}%）` : ''}`,
    madeBy: ({ fields }, before, now) => storedBy(fields, before, now),
  });
}

function packageLine(meta) {
  const pack = meta?.package;
  if (!pack) return '这个机型还没有烧录包';
  let line = `当前包：v${pack.version ?? ''}${pack.uploadedAt ? ` · ${fmtTime(pack.uploadedAt)}` : ''}`;
  const image = meta.factory;
  if (image) {
    const hasKeyArea = image.factoryOffset !== null && image.factoryOffset !== undefined;
    line += `；烧录镜像：v${image.version ?? ''}${hasKeyArea ? ' · 可写密钥' : ' · 没有 factory 分区'}`;
  }
  return line;
}

export async function openPackageUpload(model, { rereadCatalogue } = {}) {
  let meta = null;
  try {
    meta = await api.devFactoryMeta(model.id);
  } catch {
    // the upload stays possible without the current package's line
  }
  return openUploadDialog({
    title: `上传烧录包 · ${displayNameOf(model)}`,
    current: packageLine(meta),
    read: () => api.devFactoryMeta(model.id),
    lineOf: packageLine,
    rereadCatalogue,
    version: { label: '包版本（从文件名自动识别）', placeholder: '选择文件后自动填写，如 1.0.23' },
    file: { label: '烧录包（zip，含 flasher_args.json 与构建产出的几个 bin）', accept: '.zip' },
    dropText: '把 zip 拖到这里 · 分区表/bootloader/ota_data/app 都在里面',
    intro: ['服务端会解包并按偏移重拼整机镜像；', '只要已有 OTA 版本，拼进去的 app 永远是 OTA 那一份。'],
    check(file) {
      if (!/\.zip$/i.test(file.name)) return { error: '只接受 .zip 烧录包' };
      const version = packageVersionFromFilename(file.name);
      if (!version) return { error: '文件名里要带版本号，例如 TVQ_QX_V1.0.23.zip' };
      return { version, status: chosenText(file) };
    },
    validate({ file, version }) {
      if (!file) return '请选择烧录包';
      if (!DOTTED.test(version)) return '包版本要像 1.0.23 这样（点分数字）';
      return '';
    },
    busyText: '上传并拼接中…',
    sent: ({ file, version }) => ({ file, fields: { version, filename: file.name, size: file.size } }),
    upload: ({ file, fields }, watch) => api.devUploadFactoryPackage(model.id, file, fields.version, watch),
    // The reply and the metadata read back both name the image composed.
    doneText({ fields }, value) {
      const image = value?.factory?.version;
      return `烧录包 v${fields.version} 已上传${image ? `，烧录镜像为 v${image}` : ''}`;
    },
    madeBy: ({ fields }, before, now) => storedBy(fields, before?.package, now?.package),
  });
}
