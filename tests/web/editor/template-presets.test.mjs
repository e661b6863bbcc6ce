// The demo device states of the template editor's preview.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { STATE_PRESETS } from '../../../src/js/template-presets.js';

// key | idle | running | defrostValve | defrostShelf | alarm; "—" lacks the key.
const TABLE = `
workMode|"normal"|"normal"|"defrost"|"defrost"|"normal"
running|0|1|0|0|1
fwVersion|"1.0.19"|"1.0.19"|"1.0.19"|"1.0.19"|"1.0.19"
shelfCount|5|5|5|5|5
coldTrapTemp|18.5|-55.5|-5.5|—|-42.0
shelfTemp1|19.2|-39.0|—|35.0|8.5
shelfTemp2|19.0|-38.6|—|34.2|-3.2
shelfTemp3|18.8|-38.9|—|33.8|-38.8
shelfTemp4|19.1|-39.2|—|34.5|-39.0
shelfTemp5|19.4|-39.4|—|35.1|-39.1
targetTemp|0|-40|—|—|-40
vacuum|101000|12.5|—|—|101000
recipeSlot|0|5|—|—|5
recipeName|"-"|"苹果-标准切片"|—|—|"苹果-标准切片"
currentStage|0|2|—|—|2
totalStages|0|6|—|—|6
targetStage|—|5|—|—|—
phase|—|"drying"|—|—|"drying"
stageMode|—|"timed"|—|—|"timed"
elapsedH|0|1|—|—|0
elapsedM|0|12|—|—|47
elapsedS|0|37|—|—|9
remainH|0|0|—|—|0
remainM|0|8|—|—|33
remainS|0|23|—|—|51
defrostMode|—|—|"valve"|"shelf"|—
defrostTemp|—|—|60|60|—
defrostH|—|—|0|—|—
defrostM|—|—|30|—|—
defrostRemainH|—|—|0|0|—
defrostRemainM|—|—|25|12|—
compressor|0|1|1|0|1
vacuumPump|0|1|0|0|0
axialFan|0|1|0|1|1
defrostValve|0|0|1|0|0
shelfCooling1|0|1|—|—|1
shelfCooling2|0|1|—|—|0
shelfCooling3|0|0|—|—|0
shelfCooling4|0|0|—|—|0
shelfCooling5|0|0|—|—|0
alarm|""|""|""|""|"一级压缩机超压,隔板1温度异常"
rejectCmd|""|""|""|""|""
rejectReason|""|""|""|""|""`;

test('five presets in order, each with its label and exactly its keys and values', () => {
  const names = ['idle', 'running', 'defrostValve', 'defrostShelf', 'alarm'];
  assert.deepEqual(Object.keys(STATE_PRESETS), names);
  assert.deepEqual(names.map((n) => STATE_PRESETS[n].label), ['停机', '运行中', '化霜（阀）', '化霜（隔板）', '报警']);
  const rows = TABLE.trim().split('\n').map((line) => line.split('|'));
  names.forEach((name, col) => {
    const expected = Object.fromEntries(rows.filter((r) => r[col + 1] !== '—').map((r) => [r[0], JSON.parse(r[col + 1])]));
    assert.deepEqual({ ...STATE_PRESETS[name].state }, expected, name);
  });
  assert.ok(Object.isFrozen(STATE_PRESETS.alarm.state), 'an editor cannot change a preset by accident');
});
