// What the catalogue reads from names: versions from upload file names, a
// model's display name and template ids, and the release page's sizes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { displayNameOf, packageVersionFromFilename, templateIdsOf, versionFromFilename } from '../../../src/js/views/models.js';
import { CHANNELS, sizeText } from '../../../src/js/views/app-release.js';

test('firmware versions end the name, before one ".bin"', () => {
  const cases = [
    ['TVQ_QX_V1.0.19.bin', '1.0.19'],
    ['fw-2.3.BIN', '2.3'],
    ['fw_1.2.3.4.5.bin', '2.3.4.5'],
    ['v1.0.bin', '1.0'],
    ['1.2.3.bin', '1.2.3'],
    ['oven v10.200.3', '10.200.3'],
    ['fw_20261201.bin', ''],
    ['TVQ_QX_V1.0.19_release.bin', ''],
    ['fw_1.0.1234.bin', ''],
    ['TVQ_QX_V1.0.19.bin.bin', ''],
    ['fw_1.bin', ''],
    ['fw_1..2.bin', ''],
    ['', ''],
    [undefined, ''],
  ];
  for (const [name, version] of cases) assert.equal(versionFromFilename(name), version, String(name));
});

test('package versions are the first "v" with dotted digits anywhere in the name', () => {
  const cases = [
    ['TVQ_QX_V1.0.23.zip', '1.0.23'],
    ['TVQ_QX_V1.0.23-build.zip', '1.0.23'],
    ['pkg_v2.1_V3.4.zip', '2.1'],
    ['x_V1.2.3.4.5.zip', '1.2.3.4'],
    ['x_V1.0.2345.zip', '1.0.234'],
    ['TVQ_QX_1.0.23.zip', ''],
    ['TVQ_QX_V1.zip', ''],
    ['', ''],
  ];
  for (const [name, version] of cases) assert.equal(packageVersionFromFilename(name), version, name);
});

test('every seeded factory package version is one a package file name can carry', () => {
  const { factoryPackages } = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
  assert.ok(factoryPackages.length > 0);
  for (const { modelId, package: pkg } of factoryPackages) {
    assert.equal(packageVersionFromFilename(`${modelId}-v${pkg.version}.zip`), pkg.version, modelId);
  }
});

test('display names drop a leading model id and one blank', () => {
  const cases = [
    [{ id: 'QX-01', name: 'QX-01 冷冻干燥机' }, '冷冻干燥机'],
    [{ id: 'QX-01', name: 'QX-01  双空格' }, ' 双空格'],
    [{ id: 'QX-01', name: 'QX-01冷冻干燥机' }, 'QX-01冷冻干燥机'],
    [{ id: 'QX-01', name: '冷冻干燥机 QX-01' }, '冷冻干燥机 QX-01'],
    [{ id: 'QX-01' }, 'QX-01'],
    [{ id: 'QX-01', name: '' }, 'QX-01'],
    [{ id: 'QX-01', name: 'QX-01 ' }, 'QX-01'],
  ];
  for (const [model, name] of cases) assert.equal(displayNameOf(model), name, JSON.stringify(model));
});

test('template ids: the list when it holds any, else the single id, else none', () => {
  const cases = [
    [{ templateIds: ['a', 'b'], templateId: 'c' }, ['a', 'b']],
    [{ templateIds: [], templateId: 'c' }, ['c']],
    [{ templateId: 'c' }, ['c']],
    [{ templateIds: 'a' }, []],
    [{}, []],
  ];
  for (const [model, ids] of cases) assert.deepEqual(templateIdsOf(model), ids, JSON.stringify(model));
});

test('release sizes in MB from 1 MiB on, else in KB', () => {
  const cases = [[1048576, '1.0 MB'], [1048575, '1024 KB'], [19398656, '18.5 MB'], [0, '0 KB'], [1536, '2 KB'], ['2048', '2 KB'], ['x', '0 KB'], [undefined, '0 KB']];
  for (const [bytes, text] of cases) assert.equal(sizeText(bytes), text, String(bytes));
  assert.deepEqual(CHANNELS, ['stable', 'beta']);
});
