// The browser's own processes, for ending one that no longer answers. They
// are found in /proc: a launch's browser is the child of this test process
// that was not there before it.
import { readdirSync, readFileSync, rmSync } from 'node:fs';

export function ownChildren() {
  const pids = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      // Fields after the command in parentheses: state, then the parent's id.
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === process.pid) pids.push(Number(name));
    } catch {
      // The process ended while the list was read.
    }
  }
  return pids;
}

function profileOf(pid) {
  try {
    const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    const flag = args.find((a) => a.startsWith('--user-data-dir='));
    return flag ? flag.slice('--user-data-dir='.length) : null;
  } catch {
    return null;
  }
}

// Kills each browser with its whole process group (it leads its own) and
// removes the profile folder it was started with.
export function endBrowser(pids) {
  for (const pid of pids) {
    const profile = profileOf(pid);
    try {
      process.kill(-pid, 'SIGKILL');
    } catch {
      // Already gone.
    }
    if (profile) rmSync(profile, { recursive: true, force: true });
  }
}
