// A vendor's asset files of a model: the list with drafts, uploads and
// deletions. An upload is a draft ("pending") until a product page
// submission that carries it is approved (approvals/model.mjs). Files are
// named by their stem, unique per model without regard to letter case, so a
// clash is refused (`duplicate_file`) and never overwrites a file. The bytes
// go into `mediaFiles`, where routes/media.mjs serves them at the asset's url.
import { extname } from 'node:path';
import { fileStem } from '../../../src/js/layout-rules.js';
import { CONTENT_TYPES } from '../lib/static-files.mjs';
import { assetsOf, listOf, ownModel } from '../lib/vendor.mjs';

const KINDS = ['image', 'video', 'file'];
const MAX_NAME = 200;
// Types a stored file is served with as uploaded; anything else (a page, a
// script) is served as plain bytes, so it never runs on the server's origin.
const SERVED_AS_IS = /^(image\/(png|jpeg|gif|webp|bmp|svg\+xml)|video\/[a-z0-9.+-]+|application\/pdf)$/;

const withoutModelId = ({ modelId, ...rest }) => rest;
const stemKey = (name) => fileStem(name).toLowerCase();

// The extension of a stored file's own name: letters and digits only, so the
// media name stays one plain path segment.
function storedName(id, filename) {
  const dot = filename.lastIndexOf('.');
  const ext = dot > 0 ? filename.slice(dot + 1) : '';
  return /^[A-Za-z0-9]{1,10}$/.test(ext) ? `${id}.${ext.toLowerCase()}` : id;
}

// The type the upload declared, else the one its name's ending stands for.
function servedType(req, filename) {
  const declared = String(req.headers['content-type'] ?? '').split(';')[0].trim().toLowerCase();
  const named = CONTENT_TYPES[extname(filename).toLowerCase()] ?? '';
  return [declared, named].find((type) => SERVED_AS_IS.test(type)) ?? 'application/octet-stream';
}

export default function vendorAssetRoutes({ db, fail, recordAudit }) {
  function uploaded(ctx, model) {
    const kind = ctx.query.get('kind') ?? '';
    if (!KINDS.includes(kind)) throw fail(400, '文件类型要是 image、video 或 file', 'bad_kind');
    const filename = (ctx.query.get('filename') ?? '').trim();
    if (!fileStem(filename)) throw fail(400, '文件名不能为空', 'missing_filename');
    if (filename.length > MAX_NAME || /[\u0000-\u001f\u007f/\\]/.test(filename)) throw fail(400, '文件名不合规', 'bad_filename');
    if (ctx.body.length === 0) throw fail(400, '文件是空的', 'empty_file');
    const stem = fileStem(filename);
    if (assetsOf(db, model.id).some((a) => stemKey(a.filename) === stem.toLowerCase())) {
      throw fail(409, `文件名「${stem}」已存在`, 'duplicate_file');
    }
    return { kind, filename };
  }

  const audit = (session, model, action, actionLabel, summary) => recordAudit(session, {
    action, actionLabel, target: model.id, targetLabel: model.name ?? model.id, summary,
  });

  return [
    {
      method: 'GET', path: '/api/vendor/models/:id/assets',
      handler(ctx) {
        const model = ownModel(db, ctx.session, ctx.params.id);
        return { assets: assetsOf(db, model.id).map(withoutModelId) };
      },
    },
    {
      method: 'POST', path: '/api/vendor/models/:id/assets',
      handler(ctx) {
        const model = ownModel(db, ctx.session, ctx.params.id);
        const { kind, filename } = uploaded(ctx, model);
        db.data.assetSeq = (db.data.assetSeq ?? 0) + 1;
        const id = `as-up-${db.data.assetSeq}`;
        const name = storedName(id, filename);
        listOf(db, 'mediaFiles').push({ name, type: servedType(ctx.req, filename), bytes: ctx.body.toString('base64') });
        const asset = { id, modelId: model.id, filename, kind, url: `/media/${name}`, status: 'pending' };
        listOf(db, 'modelAssets').push(asset);
        audit(ctx.session, model, 'asset.upload', '上传素材', `上传素材 ${filename}（草稿）`);
        return { asset: withoutModelId(asset) };
      },
    },
    {
      method: 'DELETE', path: '/api/vendor/models/:id/assets/:assetId',
      handler(ctx) {
        const model = ownModel(db, ctx.session, ctx.params.id);
        const assets = listOf(db, 'modelAssets');
        const at = assets.findIndex((a) => a.modelId === model.id && a.id === ctx.params.assetId);
        if (at < 0) throw fail(404, '没有这个素材', 'asset_not_found');
        const [asset] = assets.splice(at, 1);
        // Bytes stored at run time go with their asset; seeded files stay on disk.
        const files = listOf(db, 'mediaFiles');
        const stored = files.findIndex((f) => `/media/${f.name}` === asset.url);
        if (stored >= 0) files.splice(stored, 1);
        audit(ctx.session, model, 'asset.delete', '删除素材', `删除素材 ${asset.filename}${asset.status === 'pending' ? '（草稿）' : ''}`);
        return { ok: true };
      },
    },
  ];
}
