// The processes below one process, read from /proc, so a test acts only on
// what its own program started, never on another test's.
import { readFileSync, readdirSync } from 'node:fs';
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

// A thread's state letter, or '' once it is gone.
function threadState(pid, task) {
  try {
    const stat = readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0];
  } catch {
    return '';
  }
}

// Still running or ending: some thread of it is neither gone nor a zombie.
// The first thread of a killed program can end at once and show as a
// zombie while the last one is still giving back the memory and closing the
// files, which takes a while for a large one. Synchronous, for exit
// handlers too.
export function running(pid) {
  let tasks;
  try {
    tasks = readdirSync(`/proc/${pid}/task`);
  } catch {
    return false;
  }
  return tasks.some((task) => !['', 'Z'].includes(threadState(pid, task)));
}

const GONE_TICK_MS = 20;
const GONE_LIMIT_MS = 10000;

// Waits until none of `pids` runs, for at most GONE_LIMIT_MS.
async function gone(pids) {
  for (const end = Date.now() + GONE_LIMIT_MS; Date.now() < end;) {
    if (!pids.some(running)) return;
    await new Promise((ok) => { setTimeout(ok, GONE_TICK_MS); });
  }
}

// A test file stopped at its time limit gets SIGTERM and would end at once,
// leaving the programs, drivers, simulators and stand-ins it started
// running; those hold the run's output open, and the whole run would wait on
// them for good. Everything below the file's process ends first, deepest
// first, and once it has ended (so nothing writes into the file's
// temporary folders any more) the exit handlers run: the stand-in's, and
// temp-folder.mjs's, which removes them.
process.once('SIGTERM', async () => {
  const below = await descendants(process.pid).catch(() => []);
  for (const { pid } of below.reverse()) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  await gone(below.map(({ pid }) => pid));
  process.exit(143);
});
