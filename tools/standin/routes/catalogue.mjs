// The developer's model catalogue: the template list, a model's bundle, a
// first template copied from another model, and the firmware and factory
// package uploads.
//
// Seed collections read and changed here:
//   models          [{id, name, manufacturerId, templateId?, templateIds?,
//                     otaVersion?, i18n?: {en: {...}}}]
//   templates       [{templateId, modelId, currentVersion, versions:
//                     [{version, publishedAt, publishedBy, content}]}]
//   firmware        [{modelId, version, filename, notes, rolloutPercent,
//                     size, sha256, contentType, uploadedAt, uploadedBy}]
//                   one entry per model: an upload replaces the model's entry
//   factoryPackages [{modelId, package: {version, uploadedAt, filename, size,
//                     sha256, contentType, uploadedBy}, factory: {version,
//                     factoryOffset, size, packageSha256}}] (routes/flash.mjs
//                     serves the image composed from it)
// An upload keeps the size and SHA-256 of the bytes it received beside its
// query fields: the bundle and the factory metadata answer them.
import { collection, knownModel, packageOf } from '../lib/collections.mjs';
import { dottedVersion, integerParam, receivedFile } from '../lib/uploads.mjs';

const FIRST_TEMPLATE_VERSION = '0.0.0';
// The layout a model's first package is composed into (flash size and the
// factory partition's offset); later packages keep the model's layout.
const DEFAULT_LAYOUT = { factoryOffset: 65536, size: 131072 };

const templateIdsOf = (model) => {
  if (Array.isArray(model.templateIds) && model.templateIds.length) return model.templateIds;
  return model.templateId ? [model.templateId] : [];
};

export default function catalogueRoutes({ db, fail, recordAudit }) {
  const templateById = (id) => collection(db, 'templates').find((t) => t.templateId === id);
  const currentContent = (t) => t.versions?.find((v) => v.version === t.currentVersion)?.content ?? null;
  const firmwareOf = (modelId) => collection(db, 'firmware').filter((f) => f.modelId === modelId);
  const modelLabel = (model) => model.name || model.id;

  // Once a model has OTA firmware, its factory image carries that app, so
  // the image takes the OTA version; before, the package's own.
  function composeFactory(model) {
    const pack = packageOf(db, model.id);
    if (pack) pack.factory.version = model.otaVersion || pack.package.version;
    return pack;
  }

  // A template id of the model's own that no template uses yet.
  function freshTemplateId(model) {
    const base = String(model.id).toLowerCase();
    let id = base;
    for (let n = 2; templateById(id); n += 1) id = `${base}-${n}`;
    return id;
  }

  function createTemplate(ctx) {
    const model = knownModel(db, ctx.params.id);
    const { sourceModelId = '' } = ctx.json();
    if (templateIdsOf(model).length) throw fail(409, '这个机型已经有模板了', 'template_exists');
    if (String(sourceModelId) === model.id) throw fail(400, '不能从机型自己复制模板', 'bad_source');
    const source = collection(db, 'models').find((m) => m.id === String(sourceModelId));
    const sourceTemplate = source && templateIdsOf(source).map(templateById).find((t) => t && currentContent(t));
    if (!sourceTemplate) throw fail(404, '复制来源没有可用的模板', 'source_not_found');
    const templateId = freshTemplateId(model);
    const content = { ...structuredClone(currentContent(sourceTemplate)), templateId, templateVersion: FIRST_TEMPLATE_VERSION };
    collection(db, 'templates').push({
      templateId,
      modelId: model.id,
      currentVersion: FIRST_TEMPLATE_VERSION,
      versions: [{ version: FIRST_TEMPLATE_VERSION, publishedAt: new Date().toISOString(), publishedBy: ctx.session.email, content }],
    });
    model.templateId = templateId;
    model.templateIds = [templateId];
    recordAudit(ctx.session, {
      action: 'template.create',
      actionLabel: '创建模板',
      target: model.id,
      targetLabel: modelLabel(model),
      summary: `从 ${modelLabel(source)}（${source.id}）复制模板 ${sourceTemplate.templateId} M${sourceTemplate.currentVersion}，新模板 ${templateId} M${FIRST_TEMPLATE_VERSION}`,
    });
    return { ok: true, template: { templateId, currentVersion: FIRST_TEMPLATE_VERSION } };
  }

  function uploadFirmware(ctx) {
    const model = knownModel(db, ctx.params.id);
    const version = dottedVersion(ctx, '版本号要像 1.0.20 这样（点分数字）');
    const rolloutPercent = integerParam(ctx, 'rolloutPercent', {
      min: 0, max: 100, fallback: 100, message: '灰度比例要填 0-100 的整数', code: 'bad_rollout',
    });
    const file = receivedFile(ctx, { defaultName: `${version}.bin`, label: '固件文件' });
    const previous = firmwareOf(model.id)[0];
    // One firmware per model: the upload replaces whatever was there.
    db.data.firmware = collection(db, 'firmware').filter((f) => f.modelId !== model.id);
    const entry = {
      modelId: model.id, version, ...file, notes: ctx.query.get('notes') ?? '', rolloutPercent,
      uploadedAt: new Date().toISOString(), uploadedBy: ctx.session.email,
    };
    db.data.firmware.push(entry);
    model.otaVersion = version;
    composeFactory(model);
    recordAudit(ctx.session, {
      action: 'firmware.upload',
      actionLabel: previous?.version === version ? '覆盖固件' : '上传固件',
      target: model.id,
      targetLabel: modelLabel(model),
      summary: `v${version}（${file.filename}，${file.size} 字节，灰度 ${rolloutPercent}%）`
        + `${previous && previous.version !== version ? `，替换 v${previous.version}` : ''}；SHA-256 ${file.sha256}`,
    });
    return { ok: true, firmware: entry };
  }

  function uploadPackage(ctx) {
    const model = knownModel(db, ctx.params.id);
    const version = dottedVersion(ctx, '包版本要像 1.0.23 这样（点分数字）');
    const file = receivedFile(ctx, { defaultName: `${version}.zip`, zip: true, label: '烧录包' });
    const previous = packageOf(db, model.id);
    const layout = previous
      ? { factoryOffset: previous.factory.factoryOffset ?? null, size: previous.factory.size }
      : DEFAULT_LAYOUT;
    const pack = {
      modelId: model.id,
      package: { version, uploadedAt: new Date().toISOString(), ...file, uploadedBy: ctx.session.email },
      factory: { version, ...layout, packageSha256: file.sha256 },
    };
    db.data.factoryPackages = collection(db, 'factoryPackages').filter((p) => p.modelId !== model.id);
    db.data.factoryPackages.push(pack);
    composeFactory(model);
    recordAudit(ctx.session, {
      action: 'factory_package.upload',
      actionLabel: '上传烧录包',
      target: model.id,
      targetLabel: modelLabel(model),
      summary: `包 v${version}（${file.filename}，${file.size} 字节）→ 烧录镜像 v${pack.factory.version}；SHA-256 ${file.sha256}`,
    });
    const { size, packageSha256, ...factory } = pack.factory;
    return { ok: true, package: pack.package, factory };
  }

  return [
    {
      method: 'GET', path: '/api/templates',
      handler: () => ({
        templates: collection(db, 'templates').map(({ templateId, modelId, currentVersion }) => ({ templateId, modelId, currentVersion })),
      }),
    },
    {
      method: 'GET', path: '/api/dev/models/:id/bundle',
      handler(ctx) {
        const model = knownModel(db, ctx.params.id);
        const templates = templateIdsOf(model).map(templateById).filter(Boolean)
          .map((t) => ({ templateId: t.templateId, content: currentContent(t), currentVersion: t.currentVersion }));
        return {
          model: { id: model.id, name: model.name ?? '', manufacturerId: model.manufacturerId ?? '' },
          templates,
          firmware: firmwareOf(model.id).map(({ modelId, ...f }) => f),
          i18n: { en: model.i18n?.en ?? {} },
        };
      },
    },
    { method: 'POST', path: '/api/dev/models/:id/templates', handler: createTemplate },
    { method: 'POST', path: '/api/dev/models/:id/firmware', handler: uploadFirmware },
    { method: 'POST', path: '/api/dev/models/:id/factory-package', handler: uploadPackage },
  ];
}
