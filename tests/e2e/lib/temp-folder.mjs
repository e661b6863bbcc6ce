// A test file's temporary folders, and those of the programs, drivers,
// browsers and simulators it starts, all lie in one folder of the file's
// own: TMPDIR points into it from the first import of this module on, and
// it is removed when the file's process exits. A file stopped at its time
// limit never runs its after() hooks; it exits through the handler of
// processes.mjs once everything it started has ended, and the folder goes
// then with whatever those hooks would have removed.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import './processes.mjs';

const own = mkdtempSync(join(tmpdir(), 'halvesta-file-'));
process.env.TMPDIR = own;
process.on('exit', () => rmSync(own, { recursive: true, force: true, maxRetries: 5 }));
