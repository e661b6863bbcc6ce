// What a vendor asks for about models: a new model, and a change of a
// model's information (titles, product page, specs, English texts). Each
// becomes a pending submission on the developer's list, with the preview the
// review dialog draws; approvals/model.mjs publishes it once approved.
import { layoutError } from '../../../src/js/layout-rules.js';
import { INFO_LABELS, modelInfoPreview, modelNewPreview } from '../lib/previews.mjs';
import { addSubmission } from '../lib/submissions.mjs';
import {
  assetsOf, listOf, makerOf, ownModel, ownModels, revisionOf,
} from '../lib/vendor.mjs';

const TEXT_FIELDS = ['name', 'shortName', 'summary', 'icon', 'manual'];
const MAX_ID = 64;

const isObject = (value) => Boolean(value) && typeof value === 'object' && !Array.isArray(value);

export default function vendorSubmissionRoutes({ db, fail, recordAudit }) {
  const text = (body, key) => {
    const value = body[key] ?? '';
    if (typeof value !== 'string') throw fail(400, `${key} 要是文本`, 'bad_field');
    return value.trim();
  };

  function checkedNewModel(ctx) {
    const body = ctx.json();
    if (!isObject(body)) throw fail(400, '请求体要是对象', 'bad_body');
    const fields = {
      id: text(body, 'id'), name: text(body, 'name'), shortName: text(body, 'shortName'),
      summary: text(body, 'summary'), templateSourceId: text(body, 'templateSourceId'),
    };
    if (!fields.id || !fields.name) throw fail(400, '机型 id 和名称必填', 'missing_fields');
    if (fields.id.length > MAX_ID || /[\u0000-\u001f\u007f]/.test(fields.id)) throw fail(400, '机型 id 不合规', 'bad_model_id');
    if (listOf(db, 'models').some((m) => m.id === fields.id)) throw fail(409, '这个机型 id 已经存在', 'model_exists');
    const asked = listOf(db, 'submissions').some((s) => s.kind === 'model_new' && s.status === 'pending' && s.modelId === fields.id);
    if (asked) throw fail(409, '这个机型 id 已在审批中', 'model_pending');
    const source = fields.templateSourceId;
    if (source && !ownModels(db, ctx.session).some((m) => m.id === source && m.templateIds?.length)) {
      throw fail(400, '参考模板不存在', 'bad_template_source');
    }
    return fields;
  }

  function checkedPatch(model, patch) {
    const keys = isObject(patch) ? Object.keys(patch) : [];
    if (!keys.length) throw fail(400, '没有要提交的改动', 'empty_patch');
    for (const key of keys) {
      if (!Object.hasOwn(INFO_LABELS, key)) throw fail(400, `不认识的字段：${key}`, 'unknown_field');
    }
    const has = (key) => Object.hasOwn(patch, key);
    for (const key of TEXT_FIELDS) {
      if (has(key) && typeof patch[key] !== 'string') throw fail(400, `${INFO_LABELS[key]}要是文本`, 'bad_field');
    }
    if (has('name') && !patch.name.trim()) throw fail(400, '名称不能为空', 'empty_name');
    if (has('order') && !Number.isFinite(patch.order)) throw fail(400, '排序要是数字', 'bad_field');
    if (has('specs') && !Array.isArray(patch.specs)) throw fail(400, '规格参数要是数组', 'bad_specs');
    if (has('productLayout')) {
      // The designer's own rules, against the model's files, drafts included.
      const problem = layoutError(patch.productLayout, assetsOf(db, model.id));
      if (problem) throw fail(400, problem, 'bad_layout');
    }
    if (has('i18n')) {
      if (!isObject(patch.i18n) || !Object.values(patch.i18n).every((v) => typeof v === 'string')) {
        throw fail(400, '英文译文要是「中文 → 英文」的文本表', 'bad_i18n');
      }
      if (keys.length === 1 && !Object.keys(patch.i18n).length) throw fail(400, '没有要提交的改动', 'empty_patch');
    }
    return structuredClone(patch);
  }

  // Before and after of every field, each English text a field of its own.
  const audit = (session, submission, action, actionLabel) => recordAudit(session, {
    action, actionLabel,
    target: submission.modelId, targetLabel: submission.modelLabel,
    summary: submission.summary, refId: submission.id, approvalId: submission.id,
  });

  return [
    {
      method: 'POST', path: '/api/vendor/model-submissions',
      handler(ctx) {
        const fields = checkedNewModel(ctx);
        const submission = addSubmission(db, {
          kind: 'model_new', kindLabel: '新机型',
          group: makerOf(db, ctx.session.manufacturerId)?.name ?? '', manufacturerId: ctx.session.manufacturerId,
          modelId: fields.id, modelLabel: fields.name, submittedBy: ctx.session.email,
          summary: `新机型：${fields.id}（${fields.name}）`,
          payload: fields,
          preview: modelNewPreview(fields),
        });
        audit(ctx.session, submission, 'model.request', '申请新机型');
        return { ok: true, id: submission.id };
      },
    },
    {
      method: 'POST', path: '/api/vendor/models/:id/info-submissions',
      handler(ctx) {
        const model = ownModel(db, ctx.session, ctx.params.id);
        const body = ctx.json();
        const patch = checkedPatch(model, body?.patch);
        if (body.baseVersion === undefined || body.baseVersion === null) throw fail(400, '缺少 baseVersion', 'missing_base_version');
        if (String(body.baseVersion) !== String(revisionOf(model))) {
          throw fail(409, '机型资料已经更新过，请重新打开后再提交', 'stale_version');
        }
        const labels = Object.keys(patch).map((key) => INFO_LABELS[key]);
        const submission = addSubmission(db, {
          kind: 'model_info', kindLabel: '改机型资料',
          group: makerOf(db, ctx.session.manufacturerId)?.name ?? '', manufacturerId: ctx.session.manufacturerId,
          modelId: model.id, modelLabel: model.name ?? model.id, submittedBy: ctx.session.email,
          summary: `修改${labels.join('、')}`,
          payload: patch,
          baseVersion: revisionOf(model),
          preview: modelInfoPreview(model, patch),
          // A product page submission carries the drafts uploaded for it.
          ...(Object.hasOwn(patch, 'productLayout')
            ? { assetIds: assetsOf(db, model.id).filter((a) => a.status === 'pending').map((a) => a.id) }
            : {}),
        });
        audit(ctx.session, submission, 'model.submit_info', '提交机型资料');
        return { ok: true, id: submission.id };
      },
    },
  ];
}
