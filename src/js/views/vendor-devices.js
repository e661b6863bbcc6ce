// "设备台账": the vendor's devices as registered at the factory, read-only,
// with how many are activated and how long each one's service still runs.
import { api } from '../api.js';
import { esc, fmtTime } from '../ui.js';

// This page's own words; the developer console's service pills differ.
export const STATE_LABEL = { unactivated: '未激活', active: '正常', grace: '宽限中', expired: '已到期' };
export const STATE_PILL = { unactivated: 'warn', active: 'ok', grace: 'warn', expired: 'err' };

const DAY_MS = 86400000;
const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/;
const SPACED = /^(\d{4}-\d{2}-\d{2}) (\d)/;

// A date-time without an offset is local time, in every engine: a bare date
// is read as local midnight and a blank between date and time as the "T".
function parseDateTime(text) {
  let value = text;
  if (DATE_ONLY.test(value)) value += 'T00:00:00';
  value = value.replace(SPACED, '$1T$2');
  const ms = Date.parse(value);
  return Number.isFinite(ms) ? ms : null;
}

// Whole days until the expiry, rounded up; null without a readable expiry.
export function remainingDays(expiresAt, now = Date.now()) {
  const text = String(expiresAt ?? '').trim();
  const at = text ? parseDateTime(text) : null;
  if (at === null) return null;
  // An expiry a few hours ago rounds up to -0: no days left, not expired.
  return Math.ceil((at - now) / DAY_MS) + 0;
}

export function remainingText(device, now = Date.now()) {
  if (!device?.activated) return '未激活';
  const days = remainingDays(device.serviceExpiresAt, now);
  if (days === null) return '—';
  return days >= 0 ? `剩 ${days} 天` : '已过期';
}

function statePill(state) {
  const known = typeof state === 'string' && Object.hasOwn(STATE_LABEL, state);
  const label = known ? STATE_LABEL[state] : (state === undefined || state === null || state === '' ? '—' : state);
  return `<span class="pill ${known ? STATE_PILL[state] : 'dim'}">${esc(label)}</span>`;
}

const shownTime = (value) => fmtTime(String(value ?? '').trim());
const orDash = (value) => (value === undefined || value === null || value === '' ? '—' : value);

function rowHtml(device) {
  return '<tr>'
    + `<td class="mono">${esc(device.deviceId)}</td>`
    + `<td>${esc(orDash(device.modelId))}</td>`
    + `<td>${esc(orDash(device.name))}</td>`
    + `<td>${statePill(device.serviceState)}<span class="muted vd-left">${esc(remainingText(device))}</span></td>`
    + `<td class="muted">${esc(shownTime(device.boundAt))}</td>`
    + `<td class="muted">${esc(shownTime(device.serviceExpiresAt))}</td>`
    + '</tr>';
}

function countsOf(reply, devices) {
  if (reply.summary && typeof reply.summary === 'object') return reply.summary;
  const activated = devices.filter((d) => d?.activated === true).length;
  return { total: devices.length, activated, unactivated: devices.length - activated };
}

export async function renderVendorDevices(main) {
  main.innerHTML = '<div class="empty">加载中…</div>';
  const reply = await api.get('/api/vendor/devices');
  const devices = (Array.isArray(reply?.devices) ? reply.devices : []).filter((d) => d && typeof d === 'object');
  const counts = countsOf(reply ?? {}, devices);
  const rows = devices.length
    ? devices.map(rowHtml).join('')
    : '<tr><td colspan="6" class="empty">还没有设备（出厂烧录后会自动出现在这里）</td></tr>';
  main.innerHTML = '<h2>设备台账</h2>'
    + '<div class="card">'
    + `<div class="section-title"><span id="vd-counts">名下共 <b>${esc(counts.total)}</b> 台`
    + `<span class="muted"> · 已激活 ${esc(counts.activated)} · 未激活 ${esc(counts.unactivated)}</span></span></div>`
    + '<table><thead><tr><th>设备 MAC</th><th>机型</th><th>名称</th><th>激活状态</th><th>绑定时间</th><th>服务到期</th></tr></thead>'
    + `<tbody id="vd-body">${rows}</tbody></table></div>`;
}
