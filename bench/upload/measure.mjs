// Uploads one 64 MiB firmware file to the stand-in, in turns, through the
// program's firmware dialog, through the floor (a bare web view sending the
// chosen file with fetch) and with curl, and reports the medians and the
// ratios. The program's time runs from the click on "上传" to the success
// toast; the floor's from the page's taking the chosen file to the end of
// the reply; curl's from its start to its end. Each round starts from the
// seed, so the stand-in's request log never holds more than one upload.
//
//   node measure.mjs FLOOR_PROGRAM [ROUNDS]
import { spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';

import { median } from '../lib/page-bench.mjs';
import { DEVELOPER, click, closeProgram, logInAsDeveloper, logOut, until } from '../../tests/e2e/lib/page-steps.mjs';
import { startProgram, startStandin } from '../../tests/e2e/lib/index.mjs';

const [floor, rounds = '5'] = process.argv.slice(2);
const SIZE = 64 * 1048576;
const TYPE = 'application/octet-stream';
const LONGEST_MS = 600000;
// Each timed part starts once the web views have drawn what came before
// (the program's dialog, the last round's toast and redraw), so that no way
// pays for its own set-up or for another's.
const settle = () => sleep(2000);
const MODEL = 'acme-oven';
const NAME = 'BENCH_V1.0.64.bin';
const UPLOAD = `/api/dev/models/${MODEL}/firmware?version=1.0.64&filename=${NAME}&notes=&rolloutPercent=100`;

const work = await mkdtemp(join(tmpdir(), 'halvesta-bench-upload-'));
const file = join(work, NAME);
const bytes = randomBytes(SIZE);
const digest = createHash('sha256').update(bytes).digest('hex');
await writeFile(file, bytes);

const standin = await startStandin();
const app = await startProgram({ edition: 'all' });
await app.session.cmd('POST', '/timeouts', { script: LONGEST_MS });
const bare = await startFloor();

async function token() {
  const res = await fetch(`${standin.origin}/api/tool/login`, { method: 'POST', body: JSON.stringify({ email: DEVELOPER.email, password: DEVELOPER.password }) });
  return (await res.json()).token;
}

// The upload must have arrived whole, whoever sent it.
async function checkArrived(who) {
  const res = await fetch(`${standin.origin}/api/dev/models/${MODEL}/bundle`, { headers: { authorization: `Bearer ${await token()}` } });
  const [firmware] = (await res.json()).firmware;
  if (firmware?.size !== SIZE || firmware?.sha256 !== digest) throw new Error(`${who}: the stand-in did not receive the file whole`);
}

async function throughProgram() {
  await standin.reset();
  await logInAsDeveloper(app);
  await app.eval('location.hash = "#dev/models"');
  await until(app, 'return !!document.querySelector(\'[data-vendor="acme"]\')', 'the catalogue');
  await click(app, '[data-vendor="acme"]');
  await click(app, `[data-act="firmware"][data-model="${MODEL}"]`);
  await until(app, 'return !!document.querySelector(".modal-mask input[type=file]")', 'the firmware dialog');
  await app.session.sendKeys(await app.session.findElement('.modal-mask input[type="file"]'), file);
  await until(app, 'return document.querySelector(".modal-mask [data-field=version]")?.value === "1.0.64"', 'the chosen file');
  await settle();
  // One script waits in the page for the toast, so no polling from here
  // competes with the upload.
  const ms = await app.evalAsync(`
    const done = arguments[0];
    // The last round's toast may still show.
    document.getElementById('toast')?.remove();
    const started = performance.now();
    const watch = new MutationObserver(() => {
      const toast = document.getElementById('toast');
      if (!toast || !toast.classList.contains('show')) return;
      if (toast.classList.contains('ok')) done(performance.now() - started);
      else if (toast.classList.contains('err')) done(toast.textContent);
      else return;
      watch.disconnect();
    });
    watch.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    document.querySelector('.modal-mask [data-upload]').click();`);
  if (typeof ms !== 'number') throw new Error(`program upload failed: ${ms}`);
  await checkArrived('program');
  return ms;
}

// The floor's page: each upload(bearer) opens the file chooser, whose file
// goes out as the program's request does (method, headers, the file as the
// body), from the stand-in's own origin, so without the preflight that the
// program's page needs once.
function floorPage() {
  return `<!doctype html><meta charset="utf-8"><input type="file"><script>
  const input = document.querySelector('input');
  let bearer = '';
  window.upload = (token) => {
    bearer = token;
    document.title = '';
    input.value = '';
    input.click();
  };
  input.addEventListener('change', async () => {
    const started = performance.now();
    try {
      const headers = { 'Content-Type': ${JSON.stringify(TYPE)}, Authorization: 'Bearer ' + bearer };
      const res = await fetch(${JSON.stringify(UPLOAD)}, { method: 'POST', headers, body: input.files[0] });
      await res.text();
      document.title = res.ok ? 'upload-done ' + (performance.now() - started) : 'upload-failed HTTP ' + res.status;
    } catch (err) {
      document.title = 'upload-failed ' + err;
    }
  });
</script>`;
}

// The floor runs for the whole benchmark, as the program does; each line it
// prints is one answer.
async function startFloor() {
  const page = join(work, 'floor.html');
  await writeFile(page, floorPage());
  const child = spawn(floor, [page, `${standin.origin}/`, file], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((ok) => child.once('exit', ok));
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async (what) => {
    let timer;
    const late = new Promise((ok, bad) => { timer = setTimeout(() => bad(new Error(`floor: timed out waiting for ${what}`)), LONGEST_MS); });
    const line = await Promise.race([lines.next(), late]).finally(() => clearTimeout(timer));
    if (line.done) throw new Error(`floor ended before ${what}`);
    return line.value;
  };
  if ((await next('its page')) !== 'ready') throw new Error('floor: no page');
  return {
    async upload(bearer) {
      child.stdin.write(`upload(${JSON.stringify(bearer)})\n`);
      return next('the upload to end');
    },
    async stop() {
      // Its input's end ends it; one that hangs is stopped.
      const timer = setTimeout(() => child.kill(), 5000);
      child.stdin.end();
      await exited;
      clearTimeout(timer);
    },
  };
}

async function throughFloor(bare) {
  await standin.reset();
  const bearer = await token();
  await settle();
  const out = await bare.upload(bearer);
  const done = /^upload-done ([\d.]+)$/.exec(out);
  if (!done) throw new Error(`floor upload failed: ${out}`);
  await checkArrived('floor');
  return Number(done[1]);
}

async function throughCurl() {
  await standin.reset();
  const bearer = await token();
  await settle();
  const started = process.hrtime.bigint();
  const out = await new Promise((ok, bad) => {
    const child = spawn('curl', ['-sS', '-o', '/dev/null', '-w', '%{http_code}', '-X', 'POST', '-T', file,
      '-H', 'Expect:', '-H', `Content-Type: ${TYPE}`, '-H', `Authorization: Bearer ${bearer}`, standin.origin + UPLOAD]);
    let text = '';
    child.stdout.on('data', (c) => { text += c; });
    child.once('error', bad);
    child.once('exit', (code) => (code === 0 ? ok(text) : bad(new Error(`curl ended with ${code}`))));
  });
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (out !== '200') throw new Error(`curl upload answered ${out}`);
  await checkArrived('curl');
  return ms;
}

try {
  // One warm-up each, then in turns so all see the same machine state.
  const ways = { program: throughProgram, floor: () => throughFloor(bare), curl: throughCurl };
  for (const way of Object.values(ways)) await way();
  const times = { program: [], floor: [], curl: [] };
  for (let i = 0; i < Number(rounds); i += 1) {
    for (const [name, way] of Object.entries(ways)) times[name].push(await way());
  }
  const m = Object.fromEntries(Object.entries(times).map(([name, xs]) => [name, median(xs)]));
  const line = (label, name) => {
    const rate = SIZE / 1e6 / (m[name] / 1000);
    const each = times[name].map((x) => x.toFixed(0)).join(' ');
    console.log(`upload 64 MiB, ${label} median ${m[name].toFixed(1)} ms, ${rate.toFixed(1)} MB/s (${each})`);
  };
  line('program (firmware dialog):', 'program');
  line('floor (bare web view):    ', 'floor');
  line('curl:                     ', 'curl');
  console.log(`upload ratio program/floor: ${(m.program / m.floor).toFixed(3)} (target <= 1.10)`);
  console.log(`upload ratio program/curl:  ${(m.program / m.curl).toFixed(3)} (target <= 1.5)`);
} finally {
  await logOut(app).catch(() => {});
  await closeProgram(app);
  await bare.stop();
  await standin.stop();
  await rm(work, { recursive: true, force: true });
}
