// The processes below one process, read from /proc, so a test acts only on
// what its own program started, never on another test's.
import { readFile, readdir } from 'node:fs/promises';

async function childrenOf(pid) {
  const tasks = await readdir(`/proc/${pid}/task`).catch(() => []);
  const lists = await Promise.all(tasks.map((t) => readFile(`/proc/${pid}/task/${t}/children`, 'utf8').catch(() => '')));
  return lists.join(' ').split(/\s+/).filter(Boolean).map(Number);
}

// Every process below `pid`, at any depth, with its command name.
export async function descendants(pid) {
  const found = [];
  for (let next = await childrenOf(pid); next.length;) {
    const level = await Promise.all(next.map(async (p) => ({
      pid: p, name: (await readFile(`/proc/${p}/comm`, 'utf8').catch(() => '')).trim(),
    })));
    found.push(...level);
    next = (await Promise.all(next.map(childrenOf))).flat();
  }
  return found;
}

// A test file stopped at its time limit gets SIGTERM and would end at once,
// leaving the programs, drivers, simulators and stand-ins it started
// running; those hold the run's output open, and the whole run would wait on
// them for good. Everything below the file's process ends first, deepest
// first, and the exit handlers (the stand-in's) run.
process.once('SIGTERM', async () => {
  const below = await descendants(process.pid).catch(() => []);
  for (const { pid } of below.reverse()) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  process.exit(143);
});
