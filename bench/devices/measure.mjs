// Draws the ledger and a plain table of the same device list in turn, each
// from the stand-in's reply and up to a finished layout, and reports the
// medians and their ratio.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser } from '../../tests/pages/lib/browser.mjs';
import { benchPage, median } from '../lib/page-bench.mjs';
import { DEFAULT_SEED } from '../../tools/standin/server.mjs';
import { spawnStandin } from '../../tools/standin/spawn.mjs';

const rounds = Number(process.argv[2] || 7);
const MAKERS = 20;
const MODELS_PER_MAKER = 10;
const DEVICES = 10000;
const STATES = ['active', 'active', 'grace', 'expired', 'unbound'];

const hex = (n) => n.toString(16).toUpperCase().padStart(2, '0');

// The demo seed with a fleet of its own in place of the demo devices.
function fleetSeed() {
  const seed = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
  seed.manufacturers = Array.from({ length: MAKERS }, (_, i) => ({ id: `mk-${i + 1}`, name: `厂商 ${i + 1}`, loginEmail: '' }));
  seed.models = seed.manufacturers.flatMap((m, i) => Array.from({ length: MODELS_PER_MAKER }, (_, k) => ({
    id: `M${i + 1}-${k + 1}`, name: `M${i + 1}-${k + 1} 机型 ${k + 1}`, manufacturerId: m.id,
  })));
  seed.appAccounts = Array.from({ length: 3000 }, (_, i) => ({
    accountId: `app-${i}`, email: `user${i}@example.com`, status: i % 17 === 0 ? 'blocked' : 'active', protected: i % 101 === 0, createdAt: '2026-01-01T00:00:00',
  }));
  seed.devices = Array.from({ length: DEVICES }, (_, i) => {
    const model = seed.models[i % seed.models.length];
    const state = STATES[i % STATES.length];
    const mac = `3C-84-${hex((i >> 16) & 255)}-${hex((i >> 8) & 255)}-${hex(i & 255)}-00`;
    const activated = state !== 'unbound';
    return {
      deviceId: mac, mac, name: i % 7 === 0 ? '' : `设备 ${i}`, modelId: model.id, manufacturerId: model.manufacturerId,
      activated, serviceState: state, serviceExpiresAt: activated ? '2027-03-01T12:00:00' : '', boundAt: activated ? '2026-03-01T12:00:00' : '',
      pinned: i % 50 === 0, online: i % 3 === 0, accountIds: activated ? [`app-${i % 3000}`, ...(i % 4 === 0 ? [`app-${(i * 7) % 3000}`] : [])] : [],
    };
  });
  return seed;
}

// Runs in the page: both drawings over the same reply, measured to layout.
const PAGE_SIDE = `
  import { api } from './js/api.js';
  import { esc, fmtTime, statePill } from './js/ui.js';
  import { renderDevices } from './js/views/devices.js';
  const main = document.getElementById('main');
  const laidOut = () => main.getBoundingClientRect().height + document.body.offsetHeight;
  const accountCell = (list) => (list ?? []).map((a) => esc(a.email || a.accountId) + ' ' + esc(a.status)).join('<br>');
  async function plainTable() {
    const { devices } = await api.get('/api/dev/devices');
    main.innerHTML = '<table><thead><tr><th>设备</th><th>ID</th><th>服务状态</th><th>到期</th><th>绑定账号</th><th>操作</th><th>选择</th></tr></thead><tbody>'
      + devices.map((d) => '<tr><td>' + esc(d.name || d.deviceId) + '</td><td class="mono">' + esc(d.deviceId) + '</td><td>'
        + statePill(d.serviceState) + '</td><td>' + esc(fmtTime(d.serviceExpiresAt)) + '</td><td>' + accountCell(d.accounts)
        + '</td><td><button class="btn">置顶</button><button class="btn">改时长</button></td><td><input type="checkbox"></td></tr>').join('')
      + '</tbody></table>';
  }
  window.__draw = async (kind) => {
    main.innerHTML = '';
    laidOut();
    const started = performance.now();
    if (kind === 'ledger') await renderDevices(main, '', 'device');
    else await plainTable();
    laidOut();
    const rows = main.querySelectorAll('.device-row[data-device], tbody tr').length;
    return { ms: performance.now() - started, rows };
  };
`;

const work = mkdtempSync(join(tmpdir(), 'halvesta-bench-devices-'));
const seedFile = join(work, 'seed.json');
writeFileSync(seedFile, JSON.stringify(fleetSeed()));
const standin = await spawnStandin({ seedFile });
const browser = await launchBrowser();
try {
  const page = await benchPage(browser, standin, { body: '<main id="main"></main>', script: PAGE_SIDE });
  const developer = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).accounts.find((a) => a.toolRole === 'developer');
  await page.evaluate(async ([email, password]) => {
    const { api, setSession, FIXED_SERVER } = await import('./js/api.js');
    const reply = await api.toolLogin(FIXED_SERVER, email, password);
    setSession({ role: 'developer', server: FIXED_SERVER, token: reply.token, toolRole: reply.role });
    await import('./bench.js');
  }, [developer.email, developer.password]);

  const draw = (kind) => page.evaluate((k) => window.__draw(k), kind);
  // One warm-up each, then alternate so both see the same machine state.
  for (const kind of ['ledger', 'table']) {
    const { rows } = await draw(kind);
    if (rows !== DEVICES) throw new Error(`${kind}: ${rows} rows drawn, ${DEVICES} expected`);
  }
  const times = { ledger: [], table: [] };
  for (let i = 0; i < rounds; i += 1) {
    times.ledger.push((await draw('ledger')).ms);
    times.table.push((await draw('table')).ms);
  }
  const l = median(times.ledger);
  const t = median(times.table);
  const fmt = (xs) => xs.map((x) => x.toFixed(0)).join(' ');
  console.log(`device ledger, ${DEVICES} devices / ${MAKERS} makers / ${MAKERS * MODELS_PER_MAKER} models: median ${l.toFixed(1)} ms (${fmt(times.ledger)})`);
  console.log(`plain table of the same rows:                         median ${t.toFixed(1)} ms (${fmt(times.table)})`);
  console.log(`ledger/table ratio: ${(l / t).toFixed(3)} (target <= 2)`);
} finally {
  await browser.close();
  await standin.stop();
  rmSync(work, { recursive: true, force: true });
}
