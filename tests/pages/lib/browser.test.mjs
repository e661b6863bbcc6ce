// The page tests' browser writes nothing into the HOME or XDG folders of the
// user running them: its own lie in its profile folder and go with it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const BROWSER = new URL('./browser.mjs', import.meta.url).href;
// A browser opens a page, draws it and closes.
const A_PAGE_SHOWN = `
  import { launchBrowser } from ${JSON.stringify(BROWSER)};
  const browser = await launchBrowser();
  const page = await browser.newPage();
  await page.setContent('<p>shown</p>');
  await page.locator('p').waitFor();
  await browser.close();`;

const XDG = ['XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_DATA_HOME', 'XDG_RUNTIME_DIR'];

// The user's folders: HOME alone (the XDG ones below it by default), or
// each XDG folder set apart.
const CASES = [
  { name: 'HOME alone', folders: ['HOME'] },
  { name: 'HOME and XDG folders set', folders: ['HOME', ...XDG] },
];

for (const { name, folders } of CASES) {
  test(`the browser leaves the user's folders empty (${name})`, async () => {
    const dir = mkdtempSync(join(tmpdir(), 'halvesta-user-'));
    try {
      const user = Object.fromEntries(folders.map((folder) => [folder, join(dir, folder)]));
      for (const folder of Object.values(user)) mkdirSync(folder, { mode: 0o700 });
      const env = { ...process.env, ...user };
      for (const folder of XDG) if (!folders.includes(folder)) delete env[folder];
      await run(process.execPath, ['--input-type=module', '-e', A_PAGE_SHOWN], { env, timeout: 120000 });
      const written = Object.fromEntries(Object.entries(user).map(([folder, path]) => [folder, readdirSync(path, { recursive: true })]));
      assert.deepEqual(written, Object.fromEntries(folders.map((folder) => [folder, []])));
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
}
