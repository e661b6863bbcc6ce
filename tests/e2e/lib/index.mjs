// End-to-end helpers: the real program (automation build) driven through
// WebKitWebDriver, inside the headless session that tests/e2e/run.sh sets up.
//
//   import { startProgram, appDataDir, startStandin } from './lib/index.mjs';
//
//   const app = await startProgram({ edition: 'vendor' });  // or 'all'; `env: {...}` adds to its
//                                                           // environment, `args: [...]` to its command line
//   await app.invoke('plugin:window|title');   // {ok: true, value} | {ok: false, error}
//   await app.credentials('get', 'name');      // same shape, through __HALVESTA__.credentials
//   await app.eval('return document.title');   // sync script in the page
//   await app.evalAsync('arguments[0](42)');   // async script: call the last argument
//   app.session                                 // the raw WebDriver Session (webdriver.mjs)
//   await app.webProcesses()                    // pids of the program's WebKitWebProcess children
//   await app.programPid()                      // the program's own pid
//   await app.attachAgain()                     // a new session on the running program, after
//                                               // its page's web process ended
//   await app.exitCode()                        // resolves once the program has ended
//   await app.stderr()                          // what the program wrote to its error output so far
//   await app.stop()                            // ends the session and the driver (always call it)
//
//   appDataDir('vendor')   // the program's application data folder (for test-ports, the queue file)
//   const standin = await startStandin();  // stand-in on the e2e builds' server port
//                                          // (HALVESTA_E2E_PORT, default 47831)
//   await standin.stop();
//
// The page is ready (document loaded, bridge present) when startProgram
// resolves. Each test file should start and stop its own programs; the steps
// in the page (waiting, clicks, typing, logins, closeProgram) are in
// page-steps.mjs.
import { readFile, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { spawnStandin } from '../../../tools/standin/spawn.mjs';
import { descendants } from './processes.mjs';
import './temp-folder.mjs';
import { startDriver, waitFor } from './webdriver.mjs';

export const ROOT = fileURLToPath(new URL('../../..', import.meta.url));
export const E2E_SERVER_PORT = Number(process.env.HALVESTA_E2E_PORT || 47831);
const RECORD_EXIT = fileURLToPath(new URL('./record-exit.sh', import.meta.url));

export function programPath(edition = 'vendor') {
  return join(ROOT, `build-e2e-${edition}`, 'halvesta-tools');
}

export function identifier(edition = 'vendor') {
  return `com.halvesta.tools.${edition}`;
}

export function appDataDir(edition = 'vendor') {
  const base = process.env.XDG_DATA_HOME || join(process.env.HOME, '.local', 'share');
  return join(base, identifier(edition));
}

export function startStandin(options = {}) {
  return spawnStandin({ port: E2E_SERVER_PORT, ...options });
}

const INVOKE = `
  const [cmd, args, done] = arguments;
  window.__HALVESTA__.core.invoke(cmd, args).then(
    (value) => done({ ok: true, value: value === undefined ? null : value }),
    (error) => done({ ok: false, error, type: typeof error }));`;

const CREDENTIALS = `
  const [op, name, value, done] = arguments;
  window.__HALVESTA__.credentials[op](name, value).then(
    (result) => done({ ok: true, value: result === undefined ? null : result }),
    (error) => done({ ok: false, error, type: typeof error }));`;

export async function startProgram({ edition = 'vendor', env = {}, args = [] } = {}) {
  const dir = await mkdtemp(join(tmpdir(), 'halvesta-run-'));
  const exitFile = join(dir, 'exit');
  const driver = await startDriver({
    env: { ...env, HALVESTA_E2E_PROGRAM: programPath(edition), HALVESTA_E2E_EXIT_FILE: exitFile },
  });
  let session;
  try {
    session = await driver.newSession({ 'webkitgtk:browserOptions': { binary: RECORD_EXIT, args } });
    await waitFor(
      () => session.execute('return document.readyState === "complete" && !!window.__HALVESTA__'),
      'the start page',
    );
  } catch (error) {
    await driver.stop();
    const programErrors = await readFile(`${exitFile}.stderr`, 'utf8').catch(() => '');
    await rm(dir, { recursive: true, force: true });
    throw new Error(`${error.message}\n${driver.stderr()}${programErrors}`);
  }

  const exitCode = () =>
    waitFor(async () => {
      const text = await readFile(exitFile, 'utf8');
      return { code: Number(text.trim()) };
    }, 'the program to end').then((r) => r.code);

  // Only what this program started: the driver's child is the wrapper, the
  // program below it, and WebKit's processes below the program.
  const below = () => descendants(driver.pid);
  const programPid = async () => (await below()).find((p) => p.name === 'halvesta-tools')?.pid;

  // WebKitWebDriver drops its session when the page's web process ends
  // ("session deleted because of page crash or hang"), while the program and
  // its window go on. The driver started the program with the address of
  // WebKit's inspector server in its environment; a second driver aimed at
  // that address opens a new session on the same window.
  let attached = null;
  async function attachAgain() {
    const environ = await readFile(`/proc/${await programPid()}/environ`, 'utf8');
    const target = environ.split('\0').find((v) => v.startsWith('WEBKIT_INSPECTOR_SERVER='))?.split('=')[1];
    if (!target) throw new Error('the program has no inspector server to attach to');
    await attached?.stop();
    attached = await startDriver({ args: [`--target=${target}`] });
    session = await attached.newSession({});
  }

  return {
    get session() { return session; },
    edition,
    invoke: (cmd, args = {}) => session.executeAsync(INVOKE, [cmd, args]),
    credentials: (op, name, value = null) => session.executeAsync(CREDENTIALS, [op, name, value]),
    eval: (script, args = []) => session.execute(script, args),
    evalAsync: (script, args = []) => session.executeAsync(script, args),
    exitCode,
    stderr: () => readFile(`${exitFile}.stderr`, 'utf8'),
    programPid,
    webProcesses: async () => (await below()).filter((p) => p.name === 'WebKitWebProces').map((p) => p.pid),
    attachAgain,
    async stop() {
      // Ending the first session ends the program, unless its page's web
      // process had ended; a session attached later never does. Then the
      // program is ended by its id; either way its wrapper records how.
      const deleted = await session.delete().then(() => true, () => false);
      const ended = deleted && !attached && (await exitCode().then(() => true, () => false));
      const pid = ended ? undefined : await programPid();
      if (pid) process.kill(pid, 'SIGTERM');
      await exitCode().catch(() => {});
      await attached?.stop();
      await driver.stop();
      await rm(dir, { recursive: true, force: true, maxRetries: 5 });
    },
  };
}
