// Headless Debian Chromium through playwright-core, kept off the network.
import { chromium } from 'playwright-core';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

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

// Starts a browser with a fresh profile folder; close() removes it again.
// options: context settings for every page, e.g. timezoneId.
export async function launchBrowser(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'halvesta-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    handleSIGTERM: false,
    args: FLAGS,
    viewport: { width: 1280, height: 800 },
    ...options,
  });
  return {
    context,
    async newPage(options = {}) {
      if (options.deviceScaleFactor) {
        // A second context is needed for another device scale factor.
        const browser = context.browser();
        if (browser) return (await browser.newContext(options)).newPage();
      }
      return context.newPage();
    },
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
