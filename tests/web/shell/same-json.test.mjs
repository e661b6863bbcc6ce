// A document the server hands back is the one sent, whatever the order of
// its keys (a server storing JSON may sort them).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sameJson } from '../../../src/js/same-json.js';

test('the same data in another key order is the same; another value is not', () => {
  const sent = { productLayout: [{ type: 'image', file: '图片1', style: { h: 1, w: 2 } }], i18n: { 标题: 'Title' } };
  const sorted = { i18n: { 标题: 'Title' }, productLayout: [{ file: '图片1', style: { w: 2, h: 1 }, type: 'image' }] };
  assert.equal(sameJson(sent, sorted), true);
  for (const other of [
    { ...sorted, i18n: { 标题: 'Titel' } },
    { ...sorted, productLayout: [...sorted.productLayout].reverse().concat({ type: 'text' }) },
    { productLayout: sorted.productLayout },
  ]) assert.equal(sameJson(sent, other), false);
});
