// The page "APP" ("#dev/app-release"): the release live on each channel of
// the Android app, the release history, and publishing a new APK. Phones
// compare only the integer versionCode, so the form proposes the live
// release's code plus one; the server refuses a code that is not newer.
import { api } from '../api.js';
import { esc, fmtTime, toast } from '../ui.js';
import { bindFileDrop, blockStrayDrops } from './file-drop.js';
import { changed } from './change-run.js';
import { redraw, toastEnd } from './page-events.js';
import { STOP_BUTTON, carriesSent, newerChoice, runUpload } from './upload-run.js';

export const CHANNELS = ['stable', 'beta'];

const MIB = 1048576;
const DEFAULT_MIN_SDK = 24;
const STATUS_INTRO = '发布后手机端「检查更新」就能看到；同 versionCode 不能重复发。';
const DROP_TEXT = '把 .apk 拖到这里';

export function sizeText(bytes) {
  const n = Number(bytes);
  const size = Number.isNaN(n) ? 0 : n;
  return size >= MIB ? `${(size / MIB).toFixed(1)} MB` : `${(size / 1024).toFixed(0)} KB`;
}

function liveOf(data, channel) {
  const first = data.releases.find((r) => r.channel === channel) ?? null;
  return channel === 'stable' ? data.latest || first : first;
}

const channelPill = (channel) => `<span class="pill ${channel === 'stable' ? 'ok' : 'dim'}">${esc(channel)}</span>`;

function liveHtml(live, channel) {
  if (!live) return `<div class="muted">${esc(channel)} 通道还没发布过版本</div>`;
  return `<div class="release-live-head">
      <span class="release-version">${esc(live.versionName)}</span>
      <span class="mono muted">code ${esc(live.versionCode)}</span>
      ${channelPill(live.channel ?? channel)}
    </div>
    <div class="muted">${esc(sizeText(live.size))} · ${esc(fmtTime(live.publishedAt))}</div>
    ${live.notes ? `<div class="muted">${esc(live.notes)}</div>` : ''}`;
}

// The form's proposal for a channel: the next code and the live minSdk.
const proposalOf = (live) => ({
  code: live ? Number(live.versionCode) + 1 : 1,
  minSdk: live?.minSdk ?? DEFAULT_MIN_SDK,
});

function historyHtml(releases) {
  const rows = releases.map((r) => `<tr>
    <td class="muted">${esc(fmtTime(r.publishedAt))}</td>
    <td>${channelPill(r.channel)}</td>
    <td class="mono">${esc(r.versionCode)}</td>
    <td>${esc(r.versionName)}</td>
    <td class="muted">${esc(sizeText(r.size))}</td>
    <td class="muted">${esc(r.notes || '—')}</td>
  </tr>`).join('') || '<tr><td colspan="6" class="muted">还没有发布过 App 版本</td></tr>';
  return `<table><thead><tr><th>时间</th><th>通道</th><th>versionCode</th><th>版本名</th><th>大小</th><th>说明</th></tr></thead><tbody>${rows}</tbody></table>`;
}

function pageHtml(data, channel) {
  const live = liveOf(data, channel);
  const { code, minSdk } = proposalOf(live);
  const options = CHANNELS.map((c) => `<option value="${esc(c)}"${c === channel ? ' selected' : ''}>${esc(c)}</option>`).join('');
  return `<h2>APP</h2>
  <div class="page-hint">这里发的包会装进用户手机，所以只有开发者能发。手机上的「检查更新」按 versionCode 比较：新版本号必须比当前线上更大。</div>
  <div class="card section">
    <div class="section-title">当前线上</div>
    <div class="release-live">${liveHtml(live, channel)}</div>
  </div>
  <div class="card section">
    <div class="section-title">发布新版本</div>
    <div class="form-grid">
      <label class="fld">通道<select data-field="channel">${options}</select></label>
      <label class="fld">versionCode（整数，只能递增）<input data-field="code" type="number" min="1" step="1" value="${esc(code)}"></label>
      <label class="fld">versionName（给人看的）<input data-field="name" placeholder="如 1.0.28"></label>
      <label class="fld">minSdk（要和 App 的 minSdk 一致）<input data-field="minSdk" type="number" min="1" step="1" value="${esc(minSdk)}"></label>
      <label class="fld">更新说明（中文）<input data-field="notes" placeholder="这一版改了什么"></label>
      <label class="fld">更新说明（英文，可选）<input data-field="notesEn" placeholder="What's new"></label>
    </div>
    <div class="release-file">
      <input data-field="file" type="file" class="hidden" accept=".apk,application/vnd.android.package-archive">
      <button class="btn" data-act="choose">选择 APK</button>
      <div class="file-drop grow">${esc(DROP_TEXT)}</div>
    </div>
    <div class="muted release-status">${esc(STATUS_INTRO)}</div>
    <div class="release-actions">${STOP_BUTTON}<button class="btn primary" data-act="publish">发布</button></div>
  </div>
  <div class="card section">
    <div class="section-title">发布记录</div>
    <div class="release-history">${historyHtml(data.releases)}</div>
  </div>`;
}

const releasesOf = (reply) => ({ latest: reply?.latest ?? null, releases: Array.isArray(reply?.releases) ? reply.releases : [] });

// The form's fields by their data-field name.
const fieldsOf = (root) => (name) => root.querySelector(`[data-field="${name}"]`);

const isWhole = (value) => Number.isInteger(value) && value > 0;

function publishRefusal(form) {
  if (!form.file) return '请选择 APK 文件';
  if (!isWhole(form.code)) return 'versionCode 要填正整数';
  if (!form.name) return 'versionName 不能为空';
  if (!isWhole(form.minSdk)) return 'minSdk 要填正整数';
  return '';
}

function bindPage(main, root, data) {
  const field = fieldsOf(root);
  const status = root.querySelector('.release-status');
  const zone = root.querySelector('.file-drop');
  const state = { file: null };

  const forget = () => {
    state.file = null;
    zone.textContent = DROP_TEXT;
  };
  // The input emptied too, so the same file chosen again is a new choice.
  const unchoose = () => {
    forget();
    field('file').value = '';
  };
  const pick = (chosen) => {
    if (!/\.apk$/i.test(chosen.name)) {
      unchoose();
      status.textContent = '只接受 .apk 安装包';
      toast('只接受 .apk 安装包', 'err');
      return;
    }
    state.file = chosen;
    status.textContent = `已选择：${chosen.name}（${sizeText(chosen.size)}）`;
    zone.textContent = chosen.name;
  };

  field('channel').addEventListener('change', () => {
    const channel = field('channel').value;
    const live = liveOf(data, channel);
    root.querySelector('.release-live').innerHTML = liveHtml(live, channel);
    const { code, minSdk } = proposalOf(live);
    field('code').value = String(code);
    field('minSdk').value = String(minSdk);
  });
  field('file').addEventListener('change', () => {
    const chosen = field('file').files?.[0];
    if (chosen) pick(chosen);
    else {
      // A chooser left without a file leaves nothing chosen.
      forget();
      status.textContent = STATUS_INTRO;
    }
  });
  bindFileDrop(zone, field('file'), pick);
  blockStrayDrops(root);

  root.addEventListener('click', (event) => {
    const button = event.target.closest('[data-act]');
    if (button?.dataset.act === 'choose') field('file').click();
    if (button?.dataset.act !== 'publish') return;
    const newer = newerChoice(field('file'), state.file);
    if (newer) pick(newer);
    publish(main, root, data, button, state.file, unchoose);
  });
}

// The release of the publication `meta` in `releases`: its channel and code.
const releaseOf = (releases, meta) => releases.find((r) => r.channel === meta.channel && Number(r.versionCode) === meta.versionCode);

// After an upload the server left unanswered and not found: the releases
// read again drawn in place (the form kept as it is), and the channel's live
// release said.
function showReleases(root, data, held) {
  Object.assign(data, held);
  const channel = fieldsOf(root)('channel').value;
  const live = liveOf(data, channel);
  root.querySelector('.release-live').innerHTML = liveHtml(live, channel);
  root.querySelector('.release-history').innerHTML = historyHtml(data.releases);
  return `${channel} 通道线上：${live ? `${live.versionName}（code ${live.versionCode}）` : '还没发布过版本'}`;
}

const codesOf = (releases) => new Set(releases.map((r) => Number(r.versionCode)));

// The first code after the live one that no release holds: a code is
// published once, whatever the channel.
function freeCodeAfter(live, taken) {
  let { code } = proposalOf(live);
  while (taken.has(code)) code += 1;
  return code;
}

// The releases read again drawn in place; where some were published since
// the page read them, the first free code after the channel's live one is
// proposed. The rest of the form stays as typed.
function showOvertaken(root, data, held) {
  const known = codesOf(data.releases);
  const published = held.releases.some((r) => !known.has(Number(r.versionCode)));
  showReleases(root, data, held);
  const field = fieldsOf(root);
  if (published) field('code').value = String(freeCodeAfter(liveOf(data, field('channel').value), codesOf(data.releases)));
}

// Refusals of the code sent: published already, or below the channel's live
// one; either may come from releases published since the page read them.
const CODE_OVERTAKEN = ['version_code_used', 'version_code_not_newer'];

async function publish(main, root, data, button, file, unchoose) {
  const field = fieldsOf(root);
  const status = root.querySelector('.release-status');
  const form = { file, code: Number(field('code').value), name: field('name').value.trim(), minSdk: Number(field('minSdk').value) };
  const refusal = publishRefusal(form);
  if (refusal) {
    toast(refusal, 'err');
    return;
  }
  const meta = {
    versionCode: form.code, versionName: form.name, channel: field('channel').value, minSdk: form.minSdk,
    notes: field('notes').value.trim(), notesEn: field('notesEn').value.trim(),
  };
  const controls = {
    button, stop: root.querySelector('[data-stop-upload]'), status, busyText: '上传中…（APK 十几 MB，可能要几秒）', fallback: '发布失败', unchoose,
    read: async () => releasesOf(await api.devAppReleases()),
    // This publication's release: listed now as sent, and not before.
    madeBy: (before, now) => !releaseOf(before.releases, meta) && carriesSent(releaseOf(now.releases, meta), { ...meta, filename: file.name, size: file.size }),
    showHeld: (held) => showReleases(root, data, held),
  };
  const upload = await runUpload(controls, (watch) => api.devPublishApp(file, meta, watch));
  if (CODE_OVERTAKEN.includes(upload.error?.code)) {
    await redraw(root, async () => showOvertaken(root, data, releasesOf(await api.devAppReleases())));
  }
  if (!changed(upload)) return;
  toastEnd(upload, { done: `App ${form.name}（code ${form.code}）已发布` });
  if (main.isConnected) await renderAppRelease(main);
}

export async function renderAppRelease(main) {
  main.innerHTML = '<div class="empty">加载中…</div>';
  let reply;
  try {
    reply = await api.devAppReleases();
  } catch (err) {
    main.innerHTML = `<div class="empty">${esc(err?.message || String(err))}</div>`;
    return;
  }
  const data = releasesOf(reply);
  const root = document.createElement('div');
  root.innerHTML = pageHtml(data, CHANNELS[0]);
  main.replaceChildren(root);
  bindPage(main, root, data);
}
