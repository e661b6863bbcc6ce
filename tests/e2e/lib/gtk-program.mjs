// Builds a small GTK 3 program of the tests' own from its C source, with the
// GTK the project installs (and any other pkg-config packages it uses).
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

export async function buildGtkProgram(source, binary, packages = []) {
  const flags = (await run('pkg-config', ['--cflags', '--libs', 'gtk+-3.0', ...packages])).stdout.trim().split(/\s+/);
  await run('cc', ['-o', binary, source, ...flags]);
  return binary;
}
