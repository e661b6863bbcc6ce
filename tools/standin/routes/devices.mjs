// The developer's device ledger: every registered unit with its service
// period, pin and bound app accounts, and the changes made from it (pin,
// one device's new end, a number of days on many devices).
//
// Seed collections read here:
//   devices       [{deviceId (the MAC), name, modelId, manufacturerId,
//                   activated, serviceState, serviceExpiresAt (local
//                   "YYYY-MM-DDTHH:MM:SS", empty while not activated),
//                   boundAt, pinned, online, accountIds: [accountId]}]
//   appAccounts   bound accounts (accounts.mjs blocks and unblocks them)
//   manufacturers, models  names for the list and the search
// A device's `accounts` and `blocked` come from appAccounts; its state is
// worked out again from the clock whenever its end changes.
import {
  addDays, DAY_MS, parseLocalDateTime, toLocalSeconds,
} from '../../../src/js/service-period.js';

const GRACE_DAYS = 7;
const END_FORM = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}$/;

export function serviceStateAt(end, now = new Date()) {
  if (now < end) return 'active';
  return now.getTime() < end.getTime() + GRACE_DAYS * DAY_MS ? 'grace' : 'expired';
}

export default function deviceRoutes({ db, fail, recordAudit }) {
  const list = (name) => (Array.isArray(db.data[name]) ? db.data[name] : []);

  function ledgerRow(device, accounts, makers) {
    const bound = (device.accountIds ?? []).map((id) => accounts.get(id)).filter(Boolean)
      .map(({ accountId, email, status, protected: locked }) => ({ accountId, email, status, protected: locked === true }));
    return {
      deviceId: device.deviceId,
      name: device.name ?? '',
      modelId: device.modelId ?? '',
      manufacturerId: device.manufacturerId ?? '',
      manufacturerName: makers.get(device.manufacturerId)?.name ?? '',
      serviceState: device.serviceState ?? 'unbound',
      serviceExpiresAt: device.serviceExpiresAt ?? '',
      boundAt: device.boundAt ?? '',
      pinned: device.pinned === true,
      online: device.online === true,
      blocked: bound.some((a) => a.status === 'blocked'),
      accounts: bound,
    };
  }

  // Everything the search box promises: MAC (with or without hyphens),
  // name, manufacturer name and id, model id and name, account e-mails.
  function matches(row, q, models) {
    if (!q) return true;
    const texts = [row.deviceId, row.deviceId.replace(/-/g, ''), row.name, row.manufacturerName, row.manufacturerId,
      row.modelId, models.get(row.modelId)?.name ?? '', ...row.accounts.map((a) => a.email)];
    return texts.some((t) => String(t ?? '').toLowerCase().includes(q));
  }

  function knownDevice(id) {
    const device = list('devices').find((d) => d.deviceId === id);
    if (!device) throw fail(404, '没有这个设备', 'device_not_found');
    return device;
  }

  function setEnd(device, end) {
    device.serviceExpiresAt = toLocalSeconds(end);
    device.serviceState = serviceStateAt(end);
  }

  const labelOf = (device) => (device.name ? `${device.name}（${device.deviceId}）` : device.deviceId);

  return [
    {
      method: 'GET', path: '/api/dev/devices',
      handler(ctx) {
        const q = (ctx.query.get('q') ?? '').trim().toLowerCase();
        const pinnedOnly = ctx.query.get('pinned') === '1';
        const accounts = new Map(list('appAccounts').map((a) => [a.accountId, a]));
        const makers = new Map(list('manufacturers').map((m) => [m.id, m]));
        const models = new Map(list('models').map((m) => [m.id, m]));
        const rows = list('devices').map((d) => ledgerRow(d, accounts, makers))
          .filter((row) => (!pinnedOnly || row.pinned) && matches(row, q, models));
        // Pinned devices first, each part in the order they were registered.
        return { devices: [...rows.filter((r) => r.pinned), ...rows.filter((r) => !r.pinned)] };
      },
    },
    {
      method: 'POST', path: '/api/dev/devices/:id/pinned',
      handler(ctx) {
        const device = knownDevice(ctx.params.id);
        const { pinned } = ctx.json();
        if (typeof pinned !== 'boolean') throw fail(400, 'pinned 要是 true 或 false', 'bad_pinned');
        device.pinned = pinned;
        recordAudit(ctx.session, {
          action: pinned ? 'device.pin' : 'device.unpin',
          actionLabel: pinned ? '置顶设备' : '取消置顶',
          target: device.deviceId,
          targetLabel: labelOf(device),
          summary: pinned ? '设备置顶' : '取消设备置顶',
        });
        return { ok: true, pinned };
      },
    },
    {
      method: 'POST', path: '/api/dev/devices/:id/service',
      handler(ctx) {
        const device = knownDevice(ctx.params.id);
        const { expiresAt, reason = '' } = ctx.json();
        const end = END_FORM.test(String(expiresAt ?? '')) ? parseLocalDateTime(expiresAt) : null;
        if (!end) throw fail(400, '到期时间要像 2026-05-01T10:30:00 这样', 'bad_expires_at');
        const before = device.serviceExpiresAt || '未激活';
        setEnd(device, end);
        recordAudit(ctx.session, {
          action: 'device.service',
          actionLabel: '改服务时长',
          target: device.deviceId,
          targetLabel: labelOf(device),
          summary: `到期 ${before} → ${device.serviceExpiresAt}；原因：${reason || '—'}`,
        });
        return { ok: true, serviceExpiresAt: device.serviceExpiresAt, serviceState: device.serviceState };
      },
    },
    {
      method: 'POST', path: '/api/dev/devices/batch-service',
      handler(ctx) {
        const { macs, days, reason = '' } = ctx.json();
        if (!Array.isArray(macs) || macs.length === 0 || !macs.every((m) => typeof m === 'string')) {
          throw fail(400, 'macs 要是非空的设备 id 列表', 'bad_macs');
        }
        if (!Number.isSafeInteger(days) || days === 0) throw fail(400, '天数要是非零整数', 'bad_days');
        const devices = new Map(list('devices').map((d) => [d.deviceId, d]));
        const results = macs.map((mac) => {
          const device = devices.get(mac);
          if (!device) return { mac, ok: false, error: '没有这个设备' };
          // Each from its own end, or from now when it has none.
          const base = parseLocalDateTime(device.serviceExpiresAt) ?? new Date();
          setEnd(device, addDays(base, days));
          return { mac, ok: true, serviceExpiresAt: device.serviceExpiresAt };
        });
        const okCount = results.filter((r) => r.ok).length;
        recordAudit(ctx.session, {
          action: 'device.batchService',
          actionLabel: '批量改服务时长',
          target: macs.slice(0, 20).join(', ') + (macs.length > 20 ? ' 等' : ''),
          targetLabel: `${macs.length} 台设备`,
          summary: `${days > 0 ? '增加' : '减少'} ${Math.abs(days)} 天：成功 ${okCount} 台，失败 ${macs.length - okCount} 台；原因：${reason || '—'}`,
        });
        return { results };
      },
    },
  ];
}
