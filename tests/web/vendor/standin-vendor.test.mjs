// The stand-in's vendor side: what a vendor reads, what they submit, how a
// submission reaches the developer's list, and what an approval publishes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { recordAudit } from '../../../tools/standin/lib/audit.mjs';
import { Db, readSeed } from '../../../tools/standin/lib/db.mjs';
import { fail } from '../../../tools/standin/lib/replies.mjs';
import vendorSubmissionRoutes from '../../../tools/standin/routes/vendor-submissions.mjs';
import { vendorCalls } from '../lib/vendor-calls.mjs';

const {
  call, get, post, bundle, pending, vendorList, approve,
} = vendorCalls();

test('a vendor reads its own models, bundles, English texts and ledger, never another maker\'s', async () => {
  const { models } = await get('/api/vendor/models');
  assert.deepEqual(models.map((m) => [m.id, m.templateIds, m.rev]), [['acme-oven', ['acme-oven'], 3], ['acme-kettle', [], 1]]);

  const oven = await bundle('acme-oven');
  assert.equal(oven.baseVersion, 3);
  assert.deepEqual(oven.model.assets.map((a) => [a.filename, a.status]), [['oven-cover.png', 'approved'], ['oven-detail.png', 'approved'], ['oven-manual.pdf', 'approved']]);
  assert.deepEqual([oven.template.templateId, oven.template.templateVersion, oven.template.vendorConfig.sections], ['acme-oven', '1.0.3', ['specs', 'media', 'recipes']]);
  assert.deepEqual(oven.firmware, [{ version: '1.4.2' }]);
  assert.equal(oven.manufacturer.name, 'Acme 家电');
  assert.deepEqual(oven.recipes.map((r) => [r.id, r.baseVersion, 'modelId' in r]), [['wings', 2, false], ['toast', 1, false], ['potato', 1, false]]);
  assert.deepEqual(oven.recipeCategories.map((c) => [c.id, c.order]), [['cat-meat', 1], ['cat-bake', 2], ['cat-veg', 3]]);
  const types = new Set(oven.model.productLayout.map((c) => c.type));
  for (const type of ['summary', 'media', 'templates', 'specs', 'maker', 'devices', 'text', 'image', 'custom', 'group', 'button']) assert.ok(types.has(type), type);

  const kettle = await bundle('acme-kettle');
  assert.deepEqual([kettle.template, kettle.firmware, kettle.model.shortName], [undefined, [], '']);
  assert.equal((await get('/api/vendor/models/acme-oven/i18n')).en['Acme 烤箱'], 'Acme Oven');
  assert.deepEqual(await get('/api/vendor/models/acme-kettle/i18n'), { en: {} });

  const ledger = await get('/api/vendor/devices');
  assert.deepEqual(ledger.summary, { total: 6, activated: 4, unactivated: 2 });
  assert.deepEqual(new Set(ledger.devices.map((d) => d.serviceState)), new Set(['unactivated', 'active', 'grace', 'expired']));
  for (const device of ledger.devices) {
    assert.deepEqual(Object.keys(device).sort(), ['activated', 'boundAt', 'deviceId', 'modelId', 'name', 'serviceExpiresAt', 'serviceState']);
  }

  for (const path of ['/api/vendor/models/QX-01/bundle', '/api/vendor/models/QX-01/i18n', '/api/vendor/models/nope/bundle']) {
    const { status, body } = await call('GET', path);
    assert.deepEqual([status, body.code], [404, 'model_not_found'], path);
  }
  assert.equal((await call('GET', '/api/vendor/models', { as: 'dev' })).status, 403);
});

test('a registered unit shows in the ledger without its digest, not activated', async () => {
  const digest = 'a'.repeat(64);
  assert.equal((await post('/api/dev/devices', { modelId: 'acme-kettle', devices: [{ mac: '3C-84-27-AC-99-01', secretHash: digest }] }, 'dev')).status, 200);
  const ledger = await get('/api/vendor/devices');
  const unit = ledger.devices.find((d) => d.deviceId === '3C-84-27-AC-99-01');
  assert.deepEqual(unit, { deviceId: '3C-84-27-AC-99-01', modelId: 'acme-kettle', name: '', serviceState: 'unactivated', activated: false, boundAt: '', serviceExpiresAt: '' });
  assert.ok(!JSON.stringify(ledger).includes(digest));
});

test('a new-model request is checked, then waits on the developer\'s list with its preview', async () => {
  const good = { id: 'QX-02', name: 'QX-02 冷冻干燥机', shortName: '冻干机', summary: '家用冻干机', templateSourceId: 'acme-oven' };
  const refusals = [
    [{ ...good, id: '  ' }, 400, 'missing_fields'],
    [{ ...good, name: '' }, 400, 'missing_fields'],
    [{ ...good, id: 'a\nb' }, 400, 'bad_model_id'],
    [{ ...good, id: 'x'.repeat(65) }, 400, 'bad_model_id'],
    [{ ...good, id: 'acme-oven' }, 409, 'model_exists'],
    [{ ...good, id: 'QX-01' }, 409, 'model_exists'],
    [{ ...good, id: 'acme-toaster' }, 409, 'model_pending'],
    [{ ...good, templateSourceId: 'acme-kettle' }, 400, 'bad_template_source'],
    [{ ...good, templateSourceId: 'QX-01' }, 400, 'bad_template_source'],
    [{ ...good, summary: 3 }, 400, 'bad_field'],
    [[good], 400, 'bad_body'],
  ];
  const pendingBefore = (await pending()).length;
  for (const [body, status, code] of refusals) {
    const reply = await post('/api/vendor/model-submissions', body);
    assert.deepEqual([reply.status, reply.body.code], [status, code], JSON.stringify(body));
  }
  assert.equal((await pending()).length, pendingBefore, 'nothing refused was stored');

  const { status, body } = await post('/api/vendor/model-submissions', { ...good, id: ' QX-02 ', summary: ' 家用冻干机 ' });
  assert.equal(status, 200);
  const [first] = await pending();
  assert.equal(first.id, body.id);
  assert.deepEqual(
    [first.kind, first.kindLabel, first.group, first.manufacturerId, first.modelId, first.modelLabel, first.submittedBy],
    ['model_new', '新机型', 'Acme 家电', 'acme', 'QX-02', 'QX-02 冷冻干燥机', 'vendor@halvesta.test'],
  );
  assert.deepEqual(first.payload, good);
  assert.deepEqual(first.preview.fields.map((f) => [f.label, f.after]), [
    ['机型 id', 'QX-02'], ['名称', 'QX-02 冷冻干燥机'], ['简称', '冻干机'], ['简介', '家用冻干机'], ['参考模板', 'acme-oven'],
  ]);
  const [mine] = await vendorList();
  assert.deepEqual([mine.id, mine.kind, mine.status, mine.model_id], [body.id, 'model_new', 'pending', 'QX-02']);
});

test('an approved new model joins the vendor\'s models, with a copy of the template it named', async () => {
  const asked = [
    { id: 'A/1', name: '斜杠机型', shortName: '', summary: '', templateSourceId: 'acme-oven' },
    { id: 'AC-3', name: '无模板机型', shortName: 'AC', summary: '', templateSourceId: '' },
  ];
  for (const body of asked) {
    const { body: reply } = await post('/api/vendor/model-submissions', body);
    assert.equal((await approve(reply.id)).status, 200);
  }
  const { models } = await get('/api/vendor/models');
  assert.deepEqual(models.slice(2).map((m) => [m.id, m.templateIds, m.rev]), [['A/1', ['a/1'], 1], ['AC-3', [], 1]]);
  const slashed = await bundle('A/1');
  assert.deepEqual([slashed.model.name, slashed.template.templateId, slashed.template.templateVersion, slashed.template.title], ['斜杠机型', 'a/1', '0.0.0', '智能烤箱']);
  assert.deepEqual((await bundle('acme-oven')).template.templateVersion, '1.0.3', 'the source keeps its template');
  assert.equal((await post('/api/vendor/model-submissions', asked[1])).body.code, 'model_exists');
  const [latest] = await vendorList();
  assert.deepEqual([latest.status, typeof latest.reviewed_at], ['approved', 'string']);
});

test('an info submission is checked against the model and its revision', async () => {
  const path = '/api/vendor/models/acme-oven/info-submissions';
  const refusals = [
    [{ patch: {}, baseVersion: 3 }, 400, 'empty_patch'],
    [{ patch: { i18n: {} }, baseVersion: 3 }, 400, 'empty_patch'],
    [{ patch: [1], baseVersion: 3 }, 400, 'empty_patch'],
    [{ patch: { title: 'x' }, baseVersion: 3 }, 400, 'unknown_field'],
    [{ patch: { name: '  ' }, baseVersion: 3 }, 400, 'empty_name'],
    [{ patch: { summary: 5 }, baseVersion: 3 }, 400, 'bad_field'],
    [{ patch: { productLayout: { type: 'summary' } }, baseVersion: 3 }, 400, 'bad_layout'],
    [{ patch: { productLayout: [{ title: 'no type' }] }, baseVersion: 3 }, 400, 'bad_layout'],
    [{ patch: { productLayout: Array(41).fill({ type: 'summary' }) }, baseVersion: 3 }, 400, 'bad_layout'],
    [{ patch: { productLayout: [{ type: 'button', text: '去', groupId: 'care' }] }, baseVersion: 3 }, 400, 'bad_layout'],
    [{ patch: { specs: {} }, baseVersion: 3 }, 400, 'bad_specs'],
    [{ patch: { i18n: { 烤箱: 1 } }, baseVersion: 3 }, 400, 'bad_i18n'],
    [{ patch: { name: 'x' } }, 400, 'missing_base_version'],
    [{ patch: { name: 'x' }, baseVersion: 2 }, 409, 'stale_version'],
  ];
  const pendingBefore = (await pending()).length;
  for (const [body, status, code] of refusals) {
    const reply = await post(path, body);
    assert.deepEqual([reply.status, reply.body.code], [status, code], JSON.stringify(body).slice(0, 80));
  }
  // The designer's rules, with their messages, against the model's files.
  const layoutRefusals = [
    [[{ type: 'image', file: 'oven-gone' }], '第 1 张卡片找不到文件：oven-gone'],
    [[{ type: 'custom', title: '卡', files: ['oven-manual'], rows: [{ label: '重量', value: 5 }] }], '第 1 张卡片第 1 个参数的值要是字符串'],
    [[{ type: 'group', id: 'g', title: '组', coverFile: 'oven-manual', items: [] }], '第 1 张卡片封面图文件类型不对（要 image）：oven-manual'],
  ];
  for (const [productLayout, message] of layoutRefusals) {
    assert.deepEqual((await post(path, { patch: { productLayout }, baseVersion: 3 })).body, { error: message, code: 'bad_layout' });
  }
  assert.equal((await post('/api/vendor/models/QX-01/info-submissions', { patch: { name: 'x' }, baseVersion: 1 })).status, 404);
  assert.equal((await pending()).length, pendingBefore, 'nothing refused was stored');

  const layout = [{ type: 'summary' }, { type: 'custom', title: '新卡片', body: '正文', files: ['oven-tray'] }];
  const patch = { name: 'Acme 烤箱 Pro', productLayout: layout, specs: [{ group: 'g', items: [] }], i18n: { 烤箱: 'Oven Pro', 新卡片: 'New card' } };
  assert.equal((await post(path, { patch, baseVersion: '3' })).status, 200, 'the revision compares as text');
  const [first] = await pending();
  assert.deepEqual([first.kind, first.kindLabel, first.modelLabel, first.summary], ['model_info', '改机型资料', 'Acme 烤箱', '修改名称、产品页排版、规格参数、英文译文']);
  assert.deepEqual(first.payload, patch);
  assert.deepEqual(first.preview, {
    type: 'model_info',
    fields: [
      { label: '名称', before: 'Acme 烤箱', after: 'Acme 烤箱 Pro' },
      { label: '英文 · 烤箱', before: 'Oven', after: 'Oven Pro' },
      { label: '英文 · 新卡片', before: '', after: 'New card' },
    ],
    specsAfter: patch.specs,
    layoutAfter: layout,
  });
});

test('an approved info change is published: fields, English texts merged, drafts made public, the revision raised', async () => {
  const path = '/api/vendor/models/acme-oven/info-submissions';
  const layout = [{ type: 'custom', title: '新卡片', body: '正文', files: ['oven-tray'] }];
  // Parsed, so "__proto__" is an English text like any other.
  const i18n = JSON.parse('{"Acme 烤箱 Pro":"Acme Oven Pro","烤箱":"","__proto__":"Proto"}');
  const patch = { name: 'Acme 烤箱 Pro', shortName: '烤箱', summary: '新简介', productLayout: layout, i18n };
  const { body } = await post(path, { patch, baseVersion: 3 });
  assert.equal((await approve(body.id, '好')).status, 200);

  const oven = await bundle('acme-oven');
  assert.deepEqual([oven.baseVersion, oven.model.name, oven.model.shortName, oven.model.summary], [4, 'Acme 烤箱 Pro', '烤箱', '新简介']);
  assert.deepEqual(oven.model.productLayout, layout);
  assert.equal(oven.model.specs.length, 2, 'fields the patch left out stay');
  assert.ok(oven.model.assets.some((a) => a.filename === 'oven-tray.png' && a.status === 'approved'), 'the carried draft is public');
  const { en } = await get('/api/vendor/models/acme-oven/i18n');
  assert.equal(en['Acme 烤箱 Pro'], 'Acme Oven Pro');
  assert.equal(en['Acme 烤箱'], 'Acme Oven');
  assert.equal(Object.hasOwn(en, '烤箱'), false, 'an empty text deleted the entry');
  assert.equal(Object.getOwnPropertyDescriptor(en, '__proto__')?.value, 'Proto');
  assert.equal((await get('/api/vendor/models')).models[0].rev, 4);

  assert.equal((await post(path, { patch: { summary: 'x' }, baseVersion: 3 })).body.code, 'stale_version');
  assert.equal((await post(path, { patch: { summary: 'x' }, baseVersion: 4 })).status, 200);
  const [result] = (await vendorList()).filter((r) => r.id === body.id);
  assert.deepEqual([result.status, result.review_note], ['approved', '好']);
});

test('a newer submission archives the rejected ones it replaces, and only those', async () => {
  const path = '/api/vendor/models/acme-oven/info-submissions';
  const payloadOf = async (id) => (await vendorList()).find((r) => r.id === id).payload;
  assert.ok(Array.isArray((await payloadOf('sub-401')).productLayout));
  await post(path, { patch: { name: 'x', shortName: 'y', summary: 'z' }, baseVersion: 3 });
  assert.ok(Array.isArray((await payloadOf('sub-401')).productLayout), 'a title change leaves the refused layout');
  await post(path, { patch: { productLayout: [] }, baseVersion: 3 });
  assert.ok(Array.isArray((await payloadOf('sub-401')).productLayout), 'a layout without its English texts leaves it too');
  await post(path, { patch: { productLayout: [], i18n: { a: 'b' } }, baseVersion: 3 });
  assert.deepEqual(await payloadOf('sub-401'), {});
  assert.deepEqual(Object.keys(await payloadOf('sub-402')), ['name', 'shortName', 'summary'], 'another model keeps its own');
  const { body } = await post('/api/vendor/model-submissions', { id: 'acme-fryer', name: '再来一次' });
  assert.deepEqual(await payloadOf('sub-407'), {});
  assert.equal((await pending())[0].id, body.id);
});

test('every submission leaves an audit entry whose reference is the submission', () => {
  // In process: the audit trail has no read route of its own here.
  const db = new Db(readSeed(DEFAULT_SEED));
  const routes = vendorSubmissionRoutes({ db, fail, recordAudit: (session, entry) => recordAudit(db, session, entry) });
  const session = { ...db.account('vendor@halvesta.test'), password: undefined };
  const auditBefore = db.data.audit?.length ?? 0;
  const run = (path, params, body) => routes.find((r) => r.path === path).handler({ params, session, json: () => body });
  const asked = [
    ['/api/vendor/model-submissions', {}, { id: 'QX-02', name: '冻干机' }, ['model.request', '申请新机型', 'QX-02', '冻干机', '新机型：QX-02（冻干机）']],
    ['/api/vendor/models/:id/info-submissions', { id: 'acme-oven' }, { patch: { summary: '新' }, baseVersion: 3 },
      ['model.submit_info', '提交机型资料', 'acme-oven', 'Acme 烤箱', '修改简介']],
  ];
  for (const [path, params, body, expected] of asked) {
    const { id } = run(path, params, body);
    const [entry] = db.data.audit;
    assert.deepEqual([entry.action, entry.actionLabel, entry.target, entry.targetLabel, entry.summary], expected, path);
    assert.deepEqual([entry.refId, entry.approvalId, entry.operator, entry.group], [id, id, 'vendor@halvesta.test', '厂商 · Acme 家电']);
  }
  assert.equal(db.data.audit.length, auditBefore + 2);
});
