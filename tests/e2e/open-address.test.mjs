// "下载 / 打开" of a submitted file hands the file's address to the desktop's
// browser, or says in a toast that no program could open it. The browser is
// the test's own (lib/recording-browser.mjs), never the machine's.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { recordingBrowser } from './lib/recording-browser.mjs';
import { startProgram, startStandin } from './lib/index.mjs';
import { click, closeProgram, logInAsDeveloper, openFilePreview, toastIs } from './lib/page-steps.mjs';
import { waitFor } from './lib/webdriver.mjs';

let standin;
before(async () => { standin = await startStandin(); });
after(() => standin?.stop());

const CASES = [
  { name: 'hands the address to the browser', startable: true },
  { name: 'with a browser that cannot be started says so', startable: false },
];

for (const { name, startable } of CASES) {
  test(`"下载 / 打开" of a submitted file ${name}`, async () => {
    const browser = await recordingBrowser({ startable });
    let app;
    try {
      app = await startProgram({ edition: 'all', env: browser.env });
      await logInAsDeveloper(app);
      await openFilePreview(app);
      const address = await app.eval('return document.querySelector(".preview-card a.btn").href');
      assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/media\//);
      await click(app, '.preview-card a.btn');
      if (startable) {
        await waitFor(async () => (await browser.opened()).length > 0, 'the browser to get the address');
        assert.deepEqual(await browser.opened(), [address]);
      } else {
        // The launch fails at once, on the session bus: no long wait.
        await toastIs(app, `没有程序能打开这个地址：${address}`, 'err', 15000);
        assert.deepEqual(await browser.opened(), []);
      }
      assert.equal(await app.eval('return location.href.startsWith("halvesta://localhost/")'), true);
    } finally {
      await closeProgram(app);
      await browser.remove();
    }
  });
}
