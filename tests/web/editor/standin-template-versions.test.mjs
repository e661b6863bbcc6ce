// The stand-in's template publishing: a new version becomes the current one
// in later bundles, with an audit entry; an existing version, a bad
// structure, an unknown model or template and a missing session are refused
// and change nothing.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { spawnStandin } from '../../../tools/standin/spawn.mjs';

const SEED = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
const SEEDED = SEED.templates.find((t) => t.templateId === 'acme-oven');
const CONTENT = SEEDED.versions.find((v) => v.version === SEEDED.currentVersion).content;

let standin;
let dev;
before(async () => { standin = await spawnStandin(); });
after(() => standin.stop());
beforeEach(async () => {
  await standin.reset();
  dev = (await call('/api/tool/login', { body: { email: 'dev@halvesta.test', password: SEED.accounts[0].password } })).body.token;
});

async function call(path, { token, body } = {}) {
  const res = await fetch(standin.origin + path, {
    method: body === undefined ? 'GET' : 'POST',
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json() };
}

const publish = (modelId, templateId, template, token = dev) => call(
  `/api/dev/models/${encodeURIComponent(modelId)}/templates/${encodeURIComponent(templateId)}/versions`,
  { token, body: { template } },
);
const bundleTemplate = async (modelId, templateId) => (await call(`/api/dev/models/${encodeURIComponent(modelId)}/bundle`, { token: dev }))
  .body.templates.find((t) => t.templateId === templateId);

test('a published version is the current one in later bundles and in the audit trail', async () => {
  const next = { ...structuredClone(CONTENT), templateVersion: '1.0.4' };
  next.controls[0].label = '总电源';
  const res = await publish('acme-oven', 'acme-oven', next);
  assert.deepEqual([res.status, res.body.template], [200, { templateId: 'acme-oven', currentVersion: '1.0.4' }]);
  const entry = await bundleTemplate('acme-oven', 'acme-oven');
  assert.deepEqual([entry.currentVersion, entry.content], ['1.0.4', next]);
  const audit = (await call('/api/dev/audit?limit=1', { token: dev })).body.audit[0];
  assert.deepEqual([audit.action, audit.actionLabel, audit.target, audit.targetLabel, audit.operator, audit.summary],
    ['template.publish', '发布模板', 'acme-oven', 'Acme 烤箱', 'dev@halvesta.test', '模板 acme-oven M1.0.4（上一版 M1.0.3）']);
  // The next version goes above the new one.
  assert.equal((await publish('acme-oven', 'acme-oven', { ...next, templateVersion: '1.0.5' })).status, 200);
  assert.equal((await bundleTemplate('acme-oven', 'acme-oven')).currentVersion, '1.0.5');
});

test('refusals change nothing', async () => {
  const good = { ...structuredClone(CONTENT), templateVersion: '1.0.4' };
  const cases = [
    ['an existing version', 'acme-oven', 'acme-oven', { ...good, templateVersion: '1.0.3' }, 409, 'version_exists'],
    ['a version below the current one', 'acme-oven', 'acme-oven', { ...good, templateVersion: '1.0.1' }, 400, 'bad_template'],
    ['no template', 'acme-oven', 'acme-oven', undefined, 400, 'bad_template'],
    ['a template that is an array', 'acme-oven', 'acme-oven', [good], 400, 'bad_template'],
    ['another template id inside', 'acme-oven', 'acme-oven', { ...good, templateId: 'qx-01' }, 400, 'bad_template'],
    ['no controls', 'acme-oven', 'acme-oven', { ...good, controls: [] }, 400, 'bad_template'],
    ['an unknown model', 'acme-nope', 'acme-oven', good, 404, 'model_not_found'],
    ["another model's template", 'QX-01', 'acme-oven', good, 404, 'template_not_found'],
    ['a template id with a slash', 'acme-oven', 'acme-oven/x', { ...good, templateId: 'acme-oven/x' }, 404, 'template_not_found'],
  ];
  for (const [what, modelId, templateId, template, status, code] of cases) {
    const res = await publish(modelId, templateId, template);
    assert.deepEqual([res.status, res.body.code], [status, code], what);
    assert.equal(typeof res.body.error, 'string', what);
  }
  assert.match((await publish('acme-oven', 'acme-oven', { ...good, controls: [] })).body.error, /controls 必须是非空数组/);
  assert.equal((await publish('acme-oven', 'acme-oven', good, '')).status, 401);
  const entry = await bundleTemplate('acme-oven', 'acme-oven');
  assert.deepEqual([entry.currentVersion, entry.content], [SEEDED.currentVersion, CONTENT]);
});
