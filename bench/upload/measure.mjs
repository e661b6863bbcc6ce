// Uploads one 64 MiB firmware file to the stand-in, in turns, through the
// program's firmware dialog and with curl, and reports the medians and the
// ratio. The program's time runs from the click on "上传" to the success
// toast; curl's from its start to its end. Each round starts from the seed,
// so the stand-in's request log never holds more than one upload.
import { spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { DEVELOPER, click, closeProgram, logInAsDeveloper, logOut, until } from '../../tests/e2e/lib/page-steps.mjs';
import { startProgram, startStandin } from '../../tests/e2e/lib/index.mjs';

const rounds = Number(process.argv[2] || 5);
const SIZE = 64 * 1048576;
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
  await app.eval(`
    window.__uploadMs = null;
    // The last round's toast may still show.
    document.getElementById('toast')?.remove();
    const started = performance.now();
    const watch = new MutationObserver(() => {
      const toast = document.getElementById('toast');
      if (!toast || !toast.classList.contains('show')) return;
      if (toast.classList.contains('ok')) window.__uploadMs = performance.now() - started;
      else if (toast.classList.contains('err')) window.__uploadMs = toast.textContent;
      if (window.__uploadMs !== null) watch.disconnect();
    });
    watch.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    document.querySelector('.modal-mask [data-upload]').click();`);
  const ms = await until(app, 'return window.__uploadMs', 'the upload to end', [], 600000);
  if (typeof ms !== 'number') throw new Error(`program upload failed: ${ms}`);
  await checkArrived('program');
  return ms;
}

async function throughCurl() {
  await standin.reset();
  const bearer = await token();
  const started = process.hrtime.bigint();
  const out = await new Promise((ok, bad) => {
    const child = spawn('curl', ['-sS', '-o', '/dev/null', '-w', '%{http_code}', '-X', 'POST', '-T', file,
      '-H', 'Expect:', '-H', 'Content-Type: application/octet-stream', '-H', `Authorization: Bearer ${bearer}`, standin.origin + UPLOAD]);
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

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

try {
  // One warm-up each, then alternate so both see the same machine state.
  await throughProgram();
  await throughCurl();
  const times = { program: [], curl: [] };
  for (let i = 0; i < rounds; i += 1) {
    times.program.push(await throughProgram());
    times.curl.push(await throughCurl());
  }
  const p = median(times.program);
  const c = median(times.curl);
  const fmt = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
  console.log(`upload 64 MiB, program (firmware dialog): median ${p.toFixed(1)} ms (${fmt(times.program)})`);
  console.log(`upload 64 MiB, curl:                      median ${c.toFixed(1)} ms (${fmt(times.curl)})`);
  console.log(`upload ratio program/curl: ${(p / c).toFixed(3)} (target <= 1.5)`);
} finally {
  await logOut(app).catch(() => {});
  await closeProgram(app);
  await standin.stop();
  await rm(work, { recursive: true, force: true });
}
