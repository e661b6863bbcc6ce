// Reading the pending-upload queue file's text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseQueueText } from '../../../src/js/views/flash-queue.js';

const entry = { id: '1-AA', at: 't', modelId: 'm', mac: 'AA-AA-AA-AA-AA-AA', secretHash: 'ab'.repeat(32), version: '', error: '', status: 0 };

test('queue texts: entries and landings kept, junk elements dropped, unparsable texts kept aside whole', () => {
  const kept = (text) => ({ entries: [], landings: [], keptAside: [{ keptAside: text, at: 'now' }], fresh: true });
  const read = (values) => ({ entries: [], landings: [], keptAside: [], fresh: false, ...values });
  // A unit's sends that may still land, with the entry's times of the newer build.
  const landing = { mac: 'BB-BB-BB-BB-BB-BB', mayLandUntil: 1765000300000 };
  const timed = { ...entry, mayLandUntil: 1765000300000, settlesAt: 1765000200000 };
  const cases = [
    ['', read({})],
    [' \n', read({})],
    ['[]', read({})],
    [JSON.stringify([entry, 1, 'x', null, [], { mac: 'AA' }, { ...entry, secretHash: '' }, { ...entry, mac: '' }]),
      read({ entries: [entry] })],
    [JSON.stringify([{ keptAside: 'old text', at: 'then' }, entry]),
      read({ entries: [entry], keptAside: [{ keptAside: 'old text', at: 'then' }] })],
    [JSON.stringify([timed, landing, { mac: 'CC', mayLandUntil: 'later' }, { ...landing, mac: '' }]),
      read({ entries: [timed], landings: [landing] })],
    ['[{"mac":"AA"', kept('[{"mac":"AA"')],
    ['{"queue":[]}', kept('{"queue":[]}')],
    ['null', kept('null')],
  ];
  for (const [text, expected] of cases) assert.deepEqual(parseQueueText(text, 'now'), expected, text);
});
