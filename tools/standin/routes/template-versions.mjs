// Publishing a device UI template: a new version of one of a model's
// templates. The platform refuses a version it already has (409) and checks
// the structure itself (400), with the same rules the editor shows before it
// sends; a published version becomes the template's current one, so the
// model's bundle hands it out from then on.
//
// Seed collections read and changed here:
//   models     [{id, name, templateId?, templateIds?, ...}]
//   templates  [{templateId, modelId, currentVersion, versions:
//                [{version, publishedAt, publishedBy, content}]}]
import { validateTemplate } from '../../../src/js/template-schema.js';
import { collection, knownModel } from '../lib/collections.mjs';

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

export default function templateVersionRoutes({ db, fail, recordAudit }) {
  function publish(ctx) {
    const { id: modelId, templateId } = ctx.params;
    const model = knownModel(db, modelId);
    const record = collection(db, 'templates').find((t) => t.templateId === templateId && t.modelId === model.id);
    if (!record) throw fail(404, `这个机型没有模板 ${templateId}`, 'template_not_found');
    const { template } = ctx.json();
    if (!isObject(template)) throw fail(400, 'template 必须是 JSON 对象', 'bad_template');
    const version = typeof template.templateVersion === 'string' ? template.templateVersion.trim() : '';
    if (!Array.isArray(record.versions)) record.versions = [];
    if (record.versions.some((v) => v.version === version)) {
      throw fail(409, `版本 M${version} 已经存在，请换一个更高的版本号`, 'version_exists');
    }
    const problems = validateTemplate(template, templateId, record.currentVersion);
    if (problems.length) throw fail(400, `模板结构不对：${problems.join('；')}`, 'bad_template');
    const previous = record.currentVersion;
    const content = structuredClone({ ...template, templateVersion: version });
    record.versions.push({ version, publishedAt: new Date().toISOString(), publishedBy: ctx.session.email, content });
    record.currentVersion = version;
    recordAudit(ctx.session, {
      action: 'template.publish',
      actionLabel: '发布模板',
      target: model.id,
      targetLabel: model.name || model.id,
      summary: `模板 ${templateId} M${version}（上一版 M${previous}）`,
    });
    return { ok: true, template: { templateId, currentVersion: version } };
  }

  return [
    { method: 'POST', path: '/api/dev/models/:id/templates/:templateId/versions', handler: publish },
  ];
}
