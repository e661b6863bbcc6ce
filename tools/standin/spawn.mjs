// Starts the stand-in as a child process on a free loopback port, for
// tests and scripts; stop() ends exactly that process.
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const SERVER = fileURLToPath(new URL('./server.mjs', import.meta.url));

// Stand-ins still running end with the process that started them, also when
// it exits without stopping them (a test file stopped at its time limit).
const running = new Set();
process.on('exit', () => {
  for (const child of running) child.kill();
});

export async function spawnStandin({ seedFile, port = 0 } = {}) {
  const args = [SERVER, '--port', String(port)];
  if (seedFile) args.push('--seed', seedFile);
  const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'inherit'] });
  running.add(child);
  const exited = new Promise((ok) => child.once('exit', ok));
  child.once('exit', () => running.delete(child));
  const origin = await new Promise((ok, bad) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /^listening on (http:\/\/127\.0\.0\.1:\d+)\n/.exec(out);
      if (m) ok(m[1]);
    });
    child.once('exit', (code) => bad(new Error(`stand-in ended with ${code} before listening`)));
  });
  const hook = async (method, path, body) => {
    const res = await fetch(origin + path, { method, body: body === undefined ? undefined : JSON.stringify(body) });
    if (!res.ok) throw new Error(`${method} ${path}: HTTP ${res.status}`);
    return res.json();
  };
  return {
    origin,
    pid: child.pid,
    appUrl: `${origin}/__standin/app/index.html`,
    log: () => hook('GET', '/__standin/log'),
    reset: () => hook('POST', '/__standin/reset'),
    fault: (fault) => hook('POST', '/__standin/faults', fault),
    clearFaults: () => hook('DELETE', '/__standin/faults'),
    // Scripted chat answers (one or an array), taken in order by the AI service.
    scriptAi: (answers) => hook('POST', '/__standin/ai', answers),
    async stop() {
      if (child.exitCode === null && child.signalCode === null) process.kill(child.pid, 'SIGTERM');
      await exited;
    },
  };
}
