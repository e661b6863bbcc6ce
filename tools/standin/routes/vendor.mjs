// The vendor console's reads: the vendor's models, one model's bundle (its
// record with the approved assets, current template, manufacturer, recipes,
// firmware and recipe categories), its English texts, and the device ledger.
// Every answer holds only the calling manufacturer's data.
import {
  assetsOf, englishOf, isApproved, listOf, makerOf, ownModel, ownModels, revisionOf,
} from '../lib/vendor.mjs';

// The content of the model's current template version, if it has one.
function currentTemplate(db, model) {
  const templateId = model.templateIds?.[0] ?? model.templateId;
  const entry = templateId && listOf(db, 'templates').find((t) => t.templateId === templateId);
  const version = entry?.versions?.find((v) => v.version === entry.currentVersion);
  return version ? { ...version.content, templateId, templateVersion: entry.currentVersion } : null;
}

const withoutModelId = ({ modelId, ...rest }) => rest;
const byOrder = (a, b) => (a.order ?? 0) - (b.order ?? 0);

function bundleOf(db, session, model) {
  const maker = makerOf(db, session.manufacturerId);
  const template = currentTemplate(db, model);
  return {
    baseVersion: revisionOf(model),
    model: {
      id: model.id,
      name: model.name ?? '',
      shortName: model.shortName ?? '',
      summary: model.summary ?? '',
      templateId: model.templateId,
      templateIds: model.templateIds ?? [],
      // Drafts are the assets endpoint's; the bundle lists what is public.
      assets: assetsOf(db, model.id).filter(isApproved).map(withoutModelId),
      productLayout: model.productLayout ?? [],
      specs: model.specs ?? [],
    },
    ...(template ? { template } : {}),
    manufacturer: maker ? { id: maker.id, name: maker.name, intro: maker.intro ?? '', website: maker.website ?? '' } : null,
    recipes: listOf(db, 'recipes').filter((r) => r.modelId === model.id).map(withoutModelId),
    firmware: model.otaVersion ? [{ version: model.otaVersion }] : [],
    recipeCategories: listOf(db, 'recipeCategories')
      .filter((c) => c.manufacturerId === session.manufacturerId).sort(byOrder)
      .map(({ manufacturerId, ...rest }) => rest),
  };
}

// Never the credential digest: only what the ledger shows.
function ledgerRow(device) {
  const activated = device.activated === true;
  return {
    deviceId: device.deviceId,
    modelId: device.modelId ?? '',
    name: device.name ?? '',
    serviceState: activated ? device.serviceState ?? '' : 'unactivated',
    activated,
    boundAt: device.boundAt ?? '',
    serviceExpiresAt: device.serviceExpiresAt ?? '',
  };
}

export default function vendorRoutes({ db }) {
  return [
    {
      method: 'GET', path: '/api/vendor/models',
      handler(ctx) {
        return {
          models: ownModels(db, ctx.session).map((m) => ({
            id: m.id, name: m.name ?? '', templateId: m.templateId, templateIds: m.templateIds ?? [], rev: revisionOf(m),
          })),
        };
      },
    },
    {
      method: 'GET', path: '/api/vendor/models/:id/bundle',
      handler: (ctx) => bundleOf(db, ctx.session, ownModel(db, ctx.session, ctx.params.id)),
    },
    {
      method: 'GET', path: '/api/vendor/models/:id/i18n',
      handler: (ctx) => ({ en: englishOf(ownModel(db, ctx.session, ctx.params.id)) }),
    },
    {
      method: 'GET', path: '/api/vendor/devices',
      handler(ctx) {
        const devices = listOf(db, 'devices').filter((d) => d.manufacturerId === ctx.session.manufacturerId).map(ledgerRow);
        const activated = devices.filter((d) => d.activated).length;
        return { devices, summary: { total: devices.length, activated, unactivated: devices.length - activated } };
      },
    },
  ];
}
