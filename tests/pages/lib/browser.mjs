// Headless Debian Chromium through playwright-core, kept off the network.
import { chromium } from 'playwright-core';
import { mkdirSync, mkdtempSync, readlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';

const FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-default-apps', '--disable-extensions',
];

// A test file stopped at its time limit gets SIGTERM. Playwright's own
// handler would close the browser and leave the process running, so the
// file's next test would wait on a closed browser for ever and hold the whole
// run; the process ends instead, and on its way out Playwright kills the
// browser and the stand-ins are stopped.
process.once('SIGTERM', () => process.exit(143));

// Profile folders of browsers not closed yet. A file that ends without
// closing its browser (stopped as above) removes them on its way out, after
// Playwright's own exit handler, installed at the first launch, has killed
// the browser.
const openProfiles = new Set();

// The folder of Chromium's one-instance lock, which it makes in the system's
// temporary folder (a socket path must stay short) and links from the
// profile; a browser that is killed leaves it behind.
function lockFolderOf(profile) {
  try {
    const folder = dirname(readlinkSync(join(profile, 'SingletonSocket')));
    return basename(folder).startsWith('org.chromium.Chromium.') ? folder : null;
  } catch {
    return null;
  }
}

const removeProfile = (profile) => {
  openProfiles.delete(profile);
  const lock = lockFolderOf(profile);
  if (lock) rmSync(lock, { recursive: true, force: true });
  rmSync(profile, { recursive: true, force: true });
};

function removeOpenProfiles() {
  for (const profile of openProfiles) removeProfile(profile);
}

// HOME and XDG folders inside the profile folder, so they go with it:
// Chromium keeps its crash reports below the config folder whatever its
// profile, and GLib's dconf writes below the runtime or cache folder.
function homeIn(profile) {
  const home = join(profile, 'home');
  const env = {
    HOME: home, XDG_CONFIG_HOME: join(home, '.config'), XDG_CACHE_HOME: join(home, '.cache'),
    XDG_DATA_HOME: join(home, '.local', 'share'), XDG_RUNTIME_DIR: join(home, 'runtime'),
  };
  for (const folder of Object.values(env)) mkdirSync(folder, { recursive: true, mode: 0o700 });
  return env;
}

// Starts a browser with a fresh profile folder; close() removes it again.
// options: context settings for every page, e.g. timezoneId.
export async function launchBrowser(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'halvesta-chromium-'));
  openProfiles.add(profile);
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    handleSIGTERM: false,
    args: FLAGS,
    env: { ...process.env, ...homeIn(profile) },
    viewport: { width: 1280, height: 800 },
    ...options,
  }).catch((error) => {
    removeProfile(profile);
    throw error;
  });
  if (!process.listeners('exit').includes(removeOpenProfiles)) process.on('exit', removeOpenProfiles);
  // Pages handed out and not closed yet.
  const pages = new Set();
  return {
    context,
    async newPage(options = {}) {
      let page;
      if (options.deviceScaleFactor) {
        // A second context is needed for another device scale factor.
        const browser = context.browser();
        if (browser) page = await (await browser.newContext(options)).newPage();
      }
      page ??= await context.newPage();
      pages.add(page);
      page.once('close', () => pages.delete(page));
      return page;
    },
    // Closes the pages still open, such as those of a test that failed, so
    // their timers and requests stop with them. Their routes go first: a
    // handler still fetching for a page ends quietly instead of failing on
    // a closed page or a stopped server.
    async closePages() {
      await Promise.all([...pages].map(async (page) => {
        await page.unrouteAll({ behavior: 'ignoreErrors' });
        await page.close();
      }));
    },
    async close() {
      await this.closePages();
      await context.unrouteAll({ behavior: 'ignoreErrors' });
      await context.close();
      removeProfile(profile);
    },
  };
}
