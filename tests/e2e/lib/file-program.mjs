// One program, its stand-in and a work folder for a whole test file: started
// before the file's first test; after its last the program is closed (its
// stored session removed), the stand-in stopped and the folder removed.
//
//   const run = programForFile({ edition: 'all', prefix: 'halvesta-x-e2e-' });
//   test('…', async () => { const { app, standin, work } = run; … });
//
// slowProxy: the program reaches the stand-in (then on a port of its own)
// through the slow proxy on the builds' server port, as run.proxy.
import { after, before } from 'node:test';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startProgram, startStandin } from './index.mjs';
import { closeProgram } from './page-steps.mjs';
import { startSlowProxy } from './slow-proxy.mjs';

export function programForFile({ edition, prefix, slowProxy = false }) {
  const run = {};
  before(async () => {
    run.work = await mkdtemp(join(tmpdir(), prefix));
    run.standin = await startStandin(slowProxy ? { port: 0 } : {});
    if (slowProxy) run.proxy = await startSlowProxy(run.standin.origin);
    run.app = await startProgram({ edition });
  });
  after(async () => {
    try {
      await closeProgram(run.app);
    } finally {
      await run.proxy?.stop();
      await run.standin?.stop();
      if (run.work) await rm(run.work, { recursive: true, force: true });
    }
  });
  return run;
}
