// Starts each program in turn, several times, and reports the time from
// exec to the moment it prints "load-finished <monotonic ns>".
import { spawn } from 'node:child_process';

import { median } from '../lib/page-bench.mjs';

const [program, floor, pageUrl, rounds = '8'] = process.argv.slice(2);

function once(file, args) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const child = spawn(file, args, { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (chunk) => { out += chunk; });
    child.once('error', reject);
    child.once('exit', (code) => {
      const m = /load-finished (\d+)/.exec(out);
      if (!m) return reject(new Error(`${file} ended with ${code} before the page loaded`));
      resolve(Number(BigInt(m[1]) - started) / 1e6);
    });
  });
}

// One warm-up each, then alternate so both see the same machine state.
await once(program, []);
await once(floor, [pageUrl]);
const times = { program: [], floor: [] };
for (let i = 0; i < Number(rounds); i += 1) {
  times.program.push(await once(program, []));
  times.floor.push(await once(floor, [pageUrl]));
}
const p = median(times.program);
const f = median(times.floor);
const fmt = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
console.log(`start-up to load, program: median ${p.toFixed(1)} ms (${fmt(times.program)})`);
console.log(`start-up to load, floor:   median ${f.toFixed(1)} ms (${fmt(times.floor)})`);
console.log(`start-up ratio program/floor: ${(p / f).toFixed(3)} (target <= 1.15)`);
