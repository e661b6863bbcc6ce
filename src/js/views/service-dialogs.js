// The ledger's two service period dialogs: one device's exact new end, and
// a whole number of days added to or taken from many devices' own ends.
// Each resolves true when something was saved, else false, and only once.
import { api } from '../api.js';
import { holdFocus } from '../dialog-focus.js';
import {
  addDays, daysBetween, endReading, movedByDays, parseBulkDays, parseLocalDateTime, parseServiceEnd, toLocalInput,
  toLocalSeconds,
} from '../service-period.js';
import { bindMaskDismiss, esc, fmtTime, toast } from '../ui.js';
import { comparedReads, runChange } from './change-run.js';
import { afterEarlier, earlierMade, toastEnd } from './page-events.js';

export { toLocalInput };

// The card both dialogs share: title, a dim line, the fields, the preview
// line and the buttons; "取消" and the mask close with false, or with true
// once markMoved() said that the server holds something new the page has
// to draw (an earlier change found made).
function openCard({ title, intro, fields }, resolve) {
  const mask = document.createElement('div');
  mask.className = 'modal-mask';
  mask.innerHTML = `<div class="modal-card service-card"><div class="modal-title">${esc(title)}</div>`
    + `<div class="muted">${esc(intro)}</div>${fields}<div class="muted" data-preview></div>`
    + '<div class="row-actions actions-end">'
    + '<button class="btn" data-cancel>取消</button><button class="btn primary" data-save>保存</button>'
    + '</div></div>';
  let done = false;
  let moved = false;
  const close = (result) => {
    if (done) return;
    done = true;
    mask.remove();
    release();
    resolve(result);
  };
  bindMaskDismiss(mask, () => close(moved));
  mask.querySelector('[data-cancel]').addEventListener('click', () => close(moved));
  document.body.appendChild(mask);
  const release = holdFocus(mask);
  const markMoved = () => { moved = true; };
  return {
    mask, close, markMoved, save: mask.querySelector('[data-save]'), preview: mask.querySelector('[data-preview]'),
  };
}

// The devices the server lists for the ledger's search text `q` (all of
// them without one).
export async function devicesOnServer(q = '') {
  const reply = await api.get(`/api/dev/devices${q ? `?q=${encodeURIComponent(q)}` : ''}`);
  return Array.isArray(reply?.devices) ? reply.devices.filter((d) => d && typeof d === 'object') : [];
}

// The ends the server holds now, by device id: the texts it sends.
const endsOnServer = async (q = '') => new Map((await devicesOnServer(q)).map((d) => [d.deviceId, d.serviceExpiresAt ?? '']));

function setPreview(el, text, warn) {
  el.className = warn ? 'muted warn-text' : 'muted';
  el.textContent = text;
}

export function openServiceDialog(device) {
  return new Promise((resolve) => {
    const end = device.serviceExpiresAt ? parseServiceEnd(device.serviceExpiresAt) : null;
    // Without an end of its own the device counts from the dialog's opening.
    const base = end ?? new Date();
    const { mask, close, save, preview } = openCard({
      title: `改时长 · ${device.name || device.deviceId}`,
      intro: `当前到期：${device.serviceExpiresAt ? fmtTime(device.serviceExpiresAt) : '未激活（按现在起算）'}`,
      fields: '<label class="fld">到期时间<input type="datetime-local" step="60" data-svc-date></label>'
        + '<label class="fld">增减天数（可填负数；按当前到期换算）'
        + '<input type="number" step="0.5" placeholder="例如 30 或 -7" data-svc-days></label>',
    }, resolve);
    const dateField = mask.querySelector('[data-svc-date]');
    const daysField = mask.querySelector('[data-svc-days]');
    const target = () => parseLocalDateTime(dateField.value);

    // Always from the date field: the line shows what "保存" sends.
    const drawPreview = () => {
      const at = target();
      if (!at) {
        setPreview(preview, '请填写到期时间，或填增减天数', false);
        return;
      }
      const days = daysBetween(base, at);
      const past = at.getTime() <= Date.now();
      setPreview(preview, `将到期：${toLocalInput(at).replace('T', ' ')}（相对当前 ${days > 0 ? '+' : ''}${days} 天）`
        + (past ? ' · 保存后立即进入宽限期/停机' : ''), past);
    };

    if (end) {
      dateField.value = toLocalInput(base);
      daysField.value = String(daysBetween(base, target()));
    }
    drawPreview();

    dateField.addEventListener('input', () => {
      const at = target();
      if (at) daysField.value = String(daysBetween(base, at));
      drawPreview();
    });
    daysField.addEventListener('input', () => {
      const text = daysField.value.trim();
      const days = Number(text);
      if (text !== '' && Number.isFinite(days)) dateField.value = toLocalInput(addDays(base, days));
      drawPreview();
    });
    save.addEventListener('click', async () => {
      const at = target();
      if (!at) {
        toast('请填写合法的到期时间', 'err');
        return;
      }
      const expiresAt = toLocalSeconds(at);
      const sent = endReading(expiresAt);
      const result = await runChange({
        key: `service-end:${device.deviceId}`,
        button: save,
        name: `改时长 ${device.name || device.deviceId}`,
        send: () => api.post(`/api/dev/devices/${encodeURIComponent(device.deviceId)}/service`, {
          expiresAt, reason: '开发者工具改时长',
        }),
        // Set by this change: the end is the one sent, and was not just before.
        ...comparedReads(async () => endReading((await endsOnServer(device.deviceId)).get(device.deviceId)), (before, after) => (
          after === sent && before !== sent)),
        // An exact end: setting it twice does no harm.
        repeatable: true,
      });
      if (toastEnd(result, { done: '到期时间已更新' })) close(true);
    });
  });
}

// Devices named in a line, at most ten of them.
const NAMED_AT_MOST = 10;
const namedDevices = (macs) => macs.slice(0, NAMED_AT_MOST).join('、') + (macs.length > NAMED_AT_MOST ? ` 等 ${macs.length} 台` : '');

// The devices a bulk change found made moved, naming those that did not.
function movedText({ moved, unmoved }) {
  if (!unmoved.length) return `已更新 ${moved.length} 台设备`;
  return `已更新 ${moved.length} 台设备；${namedDevices(unmoved)} 的到期时间没有按这次的天数变化`;
}

export function openBulkServiceDialog(macs) {
  return new Promise((resolve) => {
    const {
      mask, close, markMoved, save, preview,
    } = openCard({
      title: `批量改时长 · ${macs.length} 台设备`,
      intro: '按每台设备各自的当前到期时间加减；正数延长、负数缩短。',
      fields: '<label class="fld">增减天数<input type="number" step="1" placeholder="例如 30 或 -7" data-bulk-days></label>',
    }, resolve);
    const field = mask.querySelector('[data-bulk-days]');

    const drawPreview = () => {
      const { days, preview: hint } = parseBulkDays(field.value);
      if (days === undefined) setPreview(preview, hint, false);
      else {
        setPreview(preview, `将给 ${macs.length} 台设备各${days > 0 ? '增加' : '减少'} ${Math.abs(days)} 天（从各自当前到期或现在起算）`, days < 0);
      }
    };
    drawPreview();
    field.addEventListener('input', drawPreview);

    save.addEventListener('click', async () => {
      const { days, refusal } = parseBulkDays(field.value);
      if (days === undefined) {
        toast(refusal, 'err');
        return;
      }
      const result = await runChange({
        key: 'bulk-service',
        button: save,
        // The same devices ticked in another order are the same change.
        input: { macs: [...macs].sort(), days },
        name: `批量改时长 ${days > 0 ? '+' : ''}${days} 天：${namedDevices(macs)}`,
        send: () => api.post('/api/dev/devices/batch-service', { macs, days, reason: '开发者工具批量改时长' }),
        // Days added twice are twice the days: added by this change are the
        // ends that moved by them from the ends read just before the send,
        // and the ends of devices that had none then.
        ...comparedReads(() => endsOnServer(), (before, after) => {
          const moved = macs.filter((mac) => before.has(mac) && movedByDays(days, before.get(mac), after.get(mac)));
          return moved.length > 0 && { moved, unmoved: macs.filter((mac) => !moved.includes(mac)) };
        }),
      });
      if (result.outcome === 'done') {
        const results = Array.isArray(result.value?.results) ? result.value.results : [];
        const okCount = results.filter((r) => r?.ok === true).length;
        const line = okCount === results.length ? [`已更新 ${okCount} 台设备`, 'ok'] : [`成功 ${okCount} 台，失败 ${results.length - okCount} 台`, 'err'];
        toast(...afterEarlier(result, line));
        close(okCount > 0 || earlierMade(result));
      } else if (result.outcome === 'found') {
        toastEnd(result, { done: movedText(result.value) });
        close(true);
      } else {
        toastEnd(result, {});
        if (earlierMade(result)) markMoved();
        // Sent and nothing known: the ledger read again shows what the server
        // holds, and the same days are not offered again from here. Not sent,
        // the dialog stays as typed.
        if (result.outcome === 'unknown' && result.sent) close(true);
      }
    });
  });
}
