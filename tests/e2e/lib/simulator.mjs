// Starting a device simulator of tests/sim/ built in an end-to-end build:
// it prints its port on its first line and is stopped by its pid.
import { spawn, spawnSync } from 'node:child_process';
import { createInterface } from 'node:readline';
import { join } from 'node:path';

import { ROOT } from './index.mjs';

// Builds `target` in build-e2e-<edition> and gives the program's path.
export function buildSimulator(target, folder, edition = 'vendor') {
  const build = join(ROOT, `build-e2e-${edition}`);
  const built = spawnSync('cmake', ['--build', build, '--target', target, '-j', '4'], { encoding: 'utf8' });
  if (built.status !== 0) throw new Error(`building ${target} failed:\n${built.stdout}${built.stderr}`);
  return join(build, 'tests', 'sim', folder, target);
}

// Resolves with {path, stop()} once the simulator has printed its port.
export function startSimulator(program, flags) {
  const child = spawn(program, flags, { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const port = new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).once('line', resolve);
    child.once('error', reject);
    exited.then(() => reject(new Error(`${program} ended before printing its port`)));
  });
  return port.then((path) => ({
    path,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) process.kill(child.pid, 'SIGTERM');
      await exited;
    },
  }));
}
