// Which keys kept back after a drop can be typed again as the platform
// would type them: any other is handed on as the user typed it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { replays } from '../../../src/js/key-replay.js';

// An element as the key's target: its tag, whether it is typed into, and
// whether it is a control the platform presses.
const element = (localName, readWrite = false, pressable = false) => ({
  localName,
  matches: () => readWrite || pressable,
});

test('a key is replayed only when the replay does all the platform would do with it', () => {
  const cases = [
    [{ key: 'a' }, true],
    [{ key: 'A', shiftKey: true }, true],
    [{ key: '中' }, true],
    [{ key: ' ' }, true],
    [{ key: 'Enter' }, true],
    [{ key: 'Backspace' }, true],
    [{ key: 'Delete' }, true],
    [{ key: 'Escape' }, true],
    [{ key: 'Shift', shiftKey: true }, true],
    [{ key: 'Control', ctrlKey: true }, true],
    [{ key: 'ArrowLeft' }, false],
    [{ key: 'Home' }, false],
    [{ key: 'End', shiftKey: true }, false],
    [{ key: 'Tab' }, false],
    [{ key: 'Unidentified', code: 'Tab', shiftKey: true }, false],
    [{ key: 'a', ctrlKey: true }, false],
    [{ key: 'v', metaKey: true }, false],
    [{ key: 'f', altKey: true }, false],
    [{ key: 'Dead' }, false],
    [{ key: 'Process', keyCode: 229 }, false],
    [{ key: 'n', keyCode: 229 }, false],
    [{ key: 'n', isComposing: true }, false],
    [{ key: 'toString' }, false],
    [{ key: 'e', target: element('select') }, false],
    [{ key: ' ', target: element('select') }, false],
    [{ key: ' ', target: element('body') }, false],
    [{ key: ' ', target: element('textarea', true) }, true],
    [{ key: ' ', target: element('button', false, true) }, true],
    [{ key: 'e', target: element('body') }, true],
    [{ key: 'e', target: element('textarea', true) }, true],
  ];
  for (const [key, replayed] of cases) assert.equal(replays(key), replayed, JSON.stringify(key));
});
