// One program, its stand-in and a work folder for a whole test file: started
// before the file's first test; after its last the program is closed (its
// stored session removed), the stand-in stopped and the folder removed.
//
//   const run = programForFile({ edition: 'all', prefix: 'halvesta-x-e2e-' });
//   test('…', async () => { const { app, standin, work } = run; … });
import { after, before } from 'node:test';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startProgram, startStandin } from './index.mjs';
import { closeProgram } from './page-steps.mjs';

export function programForFile({ edition, prefix }) {
  const run = {};
  before(async () => {
    run.work = await mkdtemp(join(tmpdir(), prefix));
    run.standin = await startStandin();
    run.app = await startProgram({ edition });
  });
  after(async () => {
    try {
      await closeProgram(run.app);
    } finally {
      await run.standin?.stop();
      if (run.work) await rm(run.work, { recursive: true, force: true });
    }
  });
  return run;
}
