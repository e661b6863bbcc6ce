// The flashing station's side of the platform: manufacturers and models as
// the station lists them, each model's factory package and whole-flash
// image, and the registration of freshly flashed units.
//
// Seed collections read here:
//   manufacturers  [{id, name, loginEmail, ...}]
//   models         [{id, name, manufacturerId, otaVersion?, packageVersion?, ...}]
//   factoryPackages [{modelId, package: {version, uploadedAt, ...},
//                     factory: {version, factoryOffset (int or null), size,
//                               packageSha256?}}]
//                  (routes/catalogue.mjs replaces an entry on each upload)
//   devices        registered units land here, one per MAC:
//                  {deviceId (the MAC), mac, modelId, manufacturerId,
//                   secretHash, activated, registeredAt, ...}
// Images are not stored: factoryImage() builds each one from its metadata.

import { collection, knownModel, packageOf } from '../lib/collections.mjs';

const MAC = /^[0-9A-F]{2}(-[0-9A-F]{2}){5}$/;
const DIGEST = /^[0-9a-f]{64}$/;

// First bytes of the image's factory partition as an unflashed key area reads.
const ERASED = 0xff;
const FACTORY_AREA = 0x1000;

// A deterministic whole-flash image: a byte pattern seeded by the model id
// (and the digest of the uploaded package it was composed from, so a new
// package gives a new image), with the factory partition (when there is
// one) erased as on a new module.
export function factoryImage(modelId, factory) {
  const image = Buffer.alloc(factory.size);
  let seed = 0x9e3779b9;
  for (const ch of String(modelId) + (factory.packageSha256 ?? '')) seed = Math.imul(seed ^ ch.charCodeAt(0), 0x01000193) >>> 0;
  for (let i = 0; i < image.length; i++) {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    image[i] = seed >>> 24;
  }
  const offset = factory.factoryOffset;
  if (Number.isInteger(offset)) image.fill(ERASED, offset, Math.min(image.length, offset + FACTORY_AREA));
  return image;
}

export default function flashRoutes({ db, fail, raw }) {

  function checkedDevices(body) {
    if (!Array.isArray(body.devices) || body.devices.length === 0) throw fail(400, 'devices 不能为空', 'bad_devices');
    for (const d of body.devices) {
      if (!MAC.test(String(d?.mac ?? ''))) throw fail(400, `MAC 格式不对：${d?.mac ?? ''}`, 'bad_mac');
      if (!DIGEST.test(String(d?.secretHash ?? ''))) throw fail(400, 'secretHash 必须是 64 位小写十六进制', 'bad_secret_hash');
    }
    return body.devices;
  }

  function register(model, device, reset) {
    const devices = collection(db, 'devices');
    let unit = devices.find((d) => d.mac === device.mac);
    if (!unit) {
      unit = { deviceId: device.mac, mac: device.mac, name: '', activated: false, serviceState: 'unbound' };
      devices.push(unit);
    }
    Object.assign(unit, {
      modelId: model.id,
      manufacturerId: model.manufacturerId ?? '',
      secretHash: device.secretHash,
      registeredAt: new Date().toISOString(),
    });
    // A freshly flashed unit starts over, whatever it was before.
    if (reset) unit.activated = false;
  }

  return [
    {
      method: 'GET', path: '/api/dev/manufacturers',
      handler() {
        const models = collection(db, 'models');
        return {
          manufacturers: collection(db, 'manufacturers').map((m) => ({
            ...m, modelCount: models.filter((x) => x.manufacturerId === m.id).length,
          })),
        };
      },
    },
    {
      method: 'GET', path: '/api/dev/models',
      handler() {
        return {
          models: collection(db, 'models').map((m) => ({ ...m, packageVersion: packageOf(db, m.id)?.package?.version ?? m.packageVersion })),
        };
      },
    },
    {
      method: 'GET', path: '/api/dev/models/:id/factory',
      handler(ctx) {
        knownModel(db, ctx.params.id);
        const pack = packageOf(db, ctx.params.id);
        if (!pack) return {};
        const { size, packageSha256, ...factory } = pack.factory;
        return { package: pack.package, factory };
      },
    },
    {
      method: 'GET', path: '/api/dev/models/:id/factory/:version/download',
      handler(ctx) {
        knownModel(db, ctx.params.id);
        const pack = packageOf(db, ctx.params.id);
        if (!pack || pack.factory.version !== ctx.params.version) {
          return fail(404, '没有这个版本的整机镜像', 'factory_not_found');
        }
        return raw(factoryImage(ctx.params.id, pack.factory));
      },
    },
    {
      method: 'POST', path: '/api/dev/devices',
      handler(ctx) {
        const body = ctx.json();
        const model = knownModel(db, String(body.modelId ?? ''));
        const devices = checkedDevices(body);
        for (const device of devices) register(model, device, body.reset === true);
        return { ok: true, registered: devices.length };
      },
    },
  ];
}
