// Demo device states for the template editor's preview: the state keys a
// freeze dryer reports (its every-second group and its on-change group) with
// demonstration values, one preset per screen a template may switch to
// (normal, defrost by valve, defrost by shelf heating, alarm). A key a
// template reads that no preset holds shows as "—" in the preview.
export const STATE_PRESETS = Object.freeze({
  idle: Object.freeze({
    label: '停机',
    state: Object.freeze({
      workMode: 'normal', running: 0, fwVersion: '1.0.19', shelfCount: 5, coldTrapTemp: 18.5,
      shelfTemp1: 19.2, shelfTemp2: 19, shelfTemp3: 18.8, shelfTemp4: 19.1, shelfTemp5: 19.4, targetTemp: 0,
      vacuum: 101000, recipeSlot: 0, recipeName: '-', currentStage: 0, totalStages: 0, elapsedH: 0,
      elapsedM: 0, elapsedS: 0, remainH: 0, remainM: 0, remainS: 0, compressor: 0, vacuumPump: 0, axialFan: 0,
      defrostValve: 0, shelfCooling1: 0, shelfCooling2: 0, shelfCooling3: 0, shelfCooling4: 0,
      shelfCooling5: 0, alarm: '', rejectCmd: '', rejectReason: '',
    }),
  }),
  running: Object.freeze({
    label: '运行中',
    state: Object.freeze({
      workMode: 'normal', running: 1, fwVersion: '1.0.19', shelfCount: 5, coldTrapTemp: -55.5,
      shelfTemp1: -39, shelfTemp2: -38.6, shelfTemp3: -38.9, shelfTemp4: -39.2, shelfTemp5: -39.4,
      targetTemp: -40, vacuum: 12.5, recipeSlot: 5, recipeName: '苹果-标准切片', currentStage: 2, totalStages: 6,
      targetStage: 5, phase: 'drying', stageMode: 'timed', elapsedH: 1, elapsedM: 12, elapsedS: 37,
      remainH: 0, remainM: 8, remainS: 23, compressor: 1, vacuumPump: 1, axialFan: 1, defrostValve: 0,
      shelfCooling1: 1, shelfCooling2: 1, shelfCooling3: 0, shelfCooling4: 0, shelfCooling5: 0, alarm: '',
      rejectCmd: '', rejectReason: '',
    }),
  }),
  defrostValve: Object.freeze({
    label: '化霜（阀）',
    state: Object.freeze({
      workMode: 'defrost', running: 0, fwVersion: '1.0.19', shelfCount: 5, coldTrapTemp: -5.5,
      defrostMode: 'valve', defrostTemp: 60, defrostH: 0, defrostM: 30, defrostRemainH: 0, defrostRemainM: 25,
      compressor: 1, vacuumPump: 0, axialFan: 0, defrostValve: 1, alarm: '', rejectCmd: '', rejectReason: '',
    }),
  }),
  defrostShelf: Object.freeze({
    label: '化霜（隔板）',
    state: Object.freeze({
      workMode: 'defrost', running: 0, fwVersion: '1.0.19', shelfCount: 5, shelfTemp1: 35, shelfTemp2: 34.2,
      shelfTemp3: 33.8, shelfTemp4: 34.5, shelfTemp5: 35.1, defrostMode: 'shelf', defrostTemp: 60,
      defrostRemainH: 0, defrostRemainM: 12, compressor: 0, vacuumPump: 0, axialFan: 1, defrostValve: 0,
      alarm: '', rejectCmd: '', rejectReason: '',
    }),
  }),
  alarm: Object.freeze({
    label: '报警',
    state: Object.freeze({
      workMode: 'normal', running: 1, fwVersion: '1.0.19', shelfCount: 5, coldTrapTemp: -42, shelfTemp1: 8.5,
      shelfTemp2: -3.2, shelfTemp3: -38.8, shelfTemp4: -39, shelfTemp5: -39.1, targetTemp: -40,
      vacuum: 101000, recipeSlot: 5, recipeName: '苹果-标准切片', currentStage: 2, totalStages: 6, phase: 'drying',
      stageMode: 'timed', elapsedH: 0, elapsedM: 47, elapsedS: 9, remainH: 0, remainM: 33, remainS: 51,
      compressor: 1, vacuumPump: 0, axialFan: 1, defrostValve: 0, shelfCooling1: 1, shelfCooling2: 0,
      shelfCooling3: 0, shelfCooling4: 0, shelfCooling5: 0, alarm: '一级压缩机超压,隔板1温度异常', rejectCmd: '',
      rejectReason: '',
    }),
  }),
});
