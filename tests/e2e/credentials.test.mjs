// The credential store: set / get / delete through the bridge, kept in the
// session's Secret Service across a restart, separate per edition.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { startProgram } from './lib/index.mjs';

const NAME = 'halvesta_tools_session';
const VALUE = JSON.stringify({ role: 'vendor', token: 't-秘密-1', email: 'vendor@halvesta.test' });

test('a credential survives a restart and is gone after delete', async () => {
  let app = await startProgram({ edition: 'vendor' });
  try {
    assert.deepEqual(await app.credentials('get', NAME), { ok: true, value: null });
    assert.deepEqual(await app.credentials('set', NAME, VALUE), { ok: true, value: null });
    assert.deepEqual(await app.credentials('get', NAME), { ok: true, value: VALUE });
  } finally {
    await app.stop();
  }

  const other = await startProgram({ edition: 'all' });
  try {
    assert.deepEqual(await other.credentials('get', NAME), { ok: true, value: null }, 'editions never meet');
  } finally {
    await other.stop();
  }

  app = await startProgram({ edition: 'vendor' });
  try {
    assert.deepEqual(await app.credentials('get', NAME), { ok: true, value: VALUE });
    assert.deepEqual(await app.credentials('delete', NAME), { ok: true, value: null });
    assert.deepEqual(await app.credentials('get', NAME), { ok: true, value: null });
    assert.deepEqual(await app.credentials('delete', NAME), { ok: true, value: null }, 'deleting nothing is fine');
  } finally {
    await app.stop();
  }
});

test('bad names and values get clear texts', async () => {
  const app = await startProgram();
  try {
    const cases = [
      ['get', '', null, 'credential name must be a non-empty text'],
      ['get', 5, null, 'credential name must be a non-empty text'],
      ['set', 'x', 7, 'credential value must be a text'],
    ];
    for (const [op, name, value, error] of cases) {
      assert.deepEqual(await app.credentials(op, name, value), { ok: false, error, type: 'string' });
    }
  } finally {
    await app.stop();
  }
});
