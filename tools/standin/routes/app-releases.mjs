// Releases of the Android app: the list per channel and publishing an APK.
// Phones compare only the integer versionCode, so a new code must be above
// the channel's live one and never used before on any channel.
//
// Seed collection read and changed here:
//   appReleases [{channel ("stable" | "beta"), versionCode, versionName,
//                 minSdk, size, sha256, filename, contentType, notes,
//                 notesEn, publishedAt, publishedBy}], newest first
// A publication keeps the size and SHA-256 of the APK bytes it received.
import { collection } from '../lib/collections.mjs';
import { integerParam, receivedFile } from '../lib/uploads.mjs';

const CHANNELS = ['stable', 'beta'];

export default function appReleaseRoutes({ db, fail, recordAudit }) {
  const releases = () => collection(db, 'appReleases');
  const liveOf = (channel) => releases().find((r) => r.channel === channel) ?? null;

  function publish(ctx) {
    const channel = ctx.query.get('channel') || 'stable';
    if (!CHANNELS.includes(channel)) throw fail(400, '通道只能是 stable 或 beta', 'bad_channel');
    const versionCode = integerParam(ctx, 'versionCode', { min: 1, message: 'versionCode 要填正整数', code: 'bad_version_code' });
    const versionName = (ctx.query.get('versionName') ?? '').trim();
    if (!versionName) throw fail(400, 'versionName 不能为空', 'bad_version_name');
    const minSdk = integerParam(ctx, 'minSdk', { min: 1, fallback: 24, message: 'minSdk 要填正整数', code: 'bad_min_sdk' });
    if (releases().some((r) => r.versionCode === versionCode)) {
      throw fail(409, `versionCode ${versionCode} 已经发布过，不能重复发`, 'version_code_used');
    }
    const live = liveOf(channel);
    if (live && versionCode <= live.versionCode) {
      throw fail(409, `versionCode 必须大于 ${channel} 通道当前线上的 ${live.versionCode}`, 'version_code_not_newer');
    }
    const file = receivedFile(ctx, { defaultName: 'app.apk', zip: true, label: 'APK 文件' });
    const release = {
      channel, versionCode, versionName, minSdk, ...file,
      notes: ctx.query.get('notes') ?? '', notesEn: ctx.query.get('notesEn') ?? '',
      publishedAt: new Date().toISOString(), publishedBy: ctx.session.email,
    };
    releases().unshift(release);
    recordAudit(ctx.session, {
      action: 'app.publish',
      actionLabel: '发布 App',
      target: channel,
      targetLabel: `App ${channel}`,
      summary: `${versionName}（code ${versionCode}，minSdk ${minSdk}，${file.filename}，${file.size} 字节）；SHA-256 ${file.sha256}`,
    });
    return { ok: true, release };
  }

  return [
    {
      method: 'GET', path: '/api/dev/app/releases',
      handler: () => ({ latest: liveOf('stable'), releases: releases() }),
    },
    { method: 'POST', path: '/api/dev/app/releases', handler: publish },
  ];
}
