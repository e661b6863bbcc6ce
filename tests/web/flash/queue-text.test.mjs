// Reading the pending-upload queue file's text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseQueueText } from '../../../src/js/views/flash-queue.js';

const entry = { id: '1-AA', at: 't', modelId: 'm', mac: 'AA-AA-AA-AA-AA-AA', secretHash: 'ab'.repeat(32), version: '', error: '', status: 0 };

test('queue texts: entries kept, junk elements dropped, unparsable texts kept aside whole', () => {
  const kept = (text) => ({ entries: [], keptAside: [{ keptAside: text, at: 'now' }], fresh: true });
  const cases = [
    ['', { entries: [], keptAside: [], fresh: false }],
    [' \n', { entries: [], keptAside: [], fresh: false }],
    ['[]', { entries: [], keptAside: [], fresh: false }],
    [JSON.stringify([entry, 1, 'x', null, [], { mac: 'AA' }, { ...entry, secretHash: '' }, { ...entry, mac: '' }]),
      { entries: [entry], keptAside: [], fresh: false }],
    [JSON.stringify([{ keptAside: 'old text', at: 'then' }, entry]),
      { entries: [entry], keptAside: [{ keptAside: 'old text', at: 'then' }], fresh: false }],
    ['[{"mac":"AA"', kept('[{"mac":"AA"')],
    ['{"queue":[]}', kept('{"queue":[]}')],
    ['null', kept('null')],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseQueueText(text, 'now'), expected, text);
});
