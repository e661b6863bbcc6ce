// Publishing what a vendor asked for about models, once a developer approves.
//   model_new   the model joins the vendor's models; with a template source,
//               a copy of that model's current template becomes its first
//               template (version 0.0.0)
//   model_info  the patch's fields replace the model's, its English texts
//               are merged in (an empty text deletes one), the drafts it
//               carried become public, and the model's revision goes up
import { fail } from '../lib/replies.mjs';
import { listOf, mergeEnglish, revisionOf } from '../lib/vendor.mjs';

const FIELDS = ['name', 'shortName', 'summary', 'order', 'icon', 'manual', 'specs', 'productLayout'];
const FIRST_VERSION = '0.0.0';

function copiedTemplate(db, source, model, submission) {
  const templates = listOf(db, 'templates');
  const sourceId = source?.templateIds?.[0] ?? source?.templateId;
  const entry = sourceId && templates.find((t) => t.templateId === sourceId);
  const current = entry?.versions?.find((v) => v.version === entry.currentVersion);
  if (!current) return null;
  const base = model.id.toLowerCase();
  let templateId = base;
  for (let n = 2; templates.some((t) => t.templateId === templateId); n += 1) templateId = `${base}-${n}`;
  templates.push({
    templateId,
    modelId: model.id,
    currentVersion: FIRST_VERSION,
    versions: [{
      version: FIRST_VERSION,
      publishedAt: new Date().toISOString(),
      publishedBy: submission.submittedBy ?? '',
      content: { ...structuredClone(current.content), templateId, templateVersion: FIRST_VERSION },
    }],
  });
  return templateId;
}

export default {
  model_new(db, submission) {
    const fields = submission.payload ?? {};
    const models = listOf(db, 'models');
    if (models.some((m) => m.id === fields.id)) throw fail(409, '这个机型 id 已经存在', 'model_exists');
    const model = {
      id: fields.id,
      name: fields.name,
      manufacturerId: submission.manufacturerId,
      shortName: fields.shortName ?? '',
      summary: fields.summary ?? '',
      rev: 1,
      templateIds: [],
      specs: [],
      productLayout: [],
    };
    if (fields.templateSourceId) {
      const source = models.find((m) => m.id === fields.templateSourceId && m.manufacturerId === submission.manufacturerId);
      const templateId = copiedTemplate(db, source, model, submission);
      if (templateId) Object.assign(model, { templateId, templateIds: [templateId] });
    }
    models.push(model);
  },

  model_info(db, submission) {
    const model = listOf(db, 'models').find((m) => m.id === submission.modelId);
    if (!model) throw fail(404, '这个机型已经不存在', 'model_not_found');
    const patch = submission.payload ?? {};
    for (const key of FIELDS) {
      if (Object.hasOwn(patch, key)) model[key] = structuredClone(patch[key]);
    }
    mergeEnglish(model, patch.i18n);
    for (const asset of listOf(db, 'modelAssets')) {
      if (submission.assetIds?.includes(asset.id)) asset.status = 'approved';
    }
    model.rev = revisionOf(model) + 1;
  },
};
