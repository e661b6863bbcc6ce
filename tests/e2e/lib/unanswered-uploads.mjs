// Steps of the tests whose uploads the server leaves unanswered (the slow
// proxy holds the stand-in's answer): choosing a file as a user's chooser
// does, the catalogue's upload dialogs of QX-01, the wait for the answer and
// the dialog settled after it.
//
//   const run = programForFile({ edition: 'all', prefix, slowProxy: true });
//   const steps = unansweredUploadSteps(run);
//   await steps.openDialog('firmware', 'TVQ_QX_V1.0.70.bin', '1.0.70');
import { beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';

import { UPLOAD_ANSWER_WAIT } from '../../../src/js/views/upload-run.js';
import { countSentBodies } from '../../pages/lib/sent-bodies.mjs';
import { click, element, until } from './page-steps.mjs';

const MIB = 1048576;
// The end may come this much after the limit on a loaded machine.
export const MARGIN_MS = 20000;
const STATUS = '.modal-mask .upload-status';

export function unansweredUploadSteps(run) {
  // Each case starts from a page with no dialog open: one a failed case left
  // open is closed by its own way out, so it never covers the next login.
  beforeEach(async () => {
    await run.app.eval('document.querySelectorAll(".modal-mask [data-cancel]").forEach((button) => button.click())');
    await until(run.app, 'return !document.querySelector(".modal-mask")', 'no dialog open');
  });

  // Writes a file and chooses it in the file input the way a user's chooser does.
  async function chooseFile(selector, name, bytes) {
    const path = join(run.work, name);
    await writeFile(path, bytes);
    await run.app.session.sendKeys(await element(run.app, selector), path);
  }

  // The dialog of `act` for QX-01 with `name` chosen and its version parsed.
  async function openDialog(act, name, version) {
    const { app } = run;
    await app.eval('location.hash = "#dev/models"');
    await element(app, '[data-vendor="—"]');
    if (!(await app.eval('return !!document.querySelector(\'.vendor-group.is-open [data-vendor="—"]\')'))) await click(app, '[data-vendor="—"]');
    await click(app, `[data-act="${act}"][data-model="QX-01"]`);
    // Starts as a zip does, which the package's upload checks.
    const bytes = Buffer.alloc(MIB, 0x5a);
    Buffer.from('PK\x03\x04', 'latin1').copy(bytes);
    await chooseFile('.modal-mask input[type="file"]', name, bytes);
    await until(app, 'return document.querySelector(".modal-mask [data-field=version]")?.value === arguments[0]', 'the parsed version', [version]);
  }

  // Clicks 上传 with the bodies counted; once the body has all gone the dialog
  // says it waits for the answer, offers 停止上传 and keeps 上传 disabled.
  async function uploadWaitsForAnswer() {
    const { app } = run;
    await app.eval(`(${countSentBodies})();`);
    await click(app, '.modal-mask [data-upload]');
    await until(app, 'return window.__bodiesSent === 1', 'the body sent', [], 30000);
    assert.deepEqual(await app.eval(`return [document.querySelector(arguments[0]).textContent,
      document.querySelector('.modal-mask [data-stop-upload]').matches(':not(.hidden)'), document.querySelector('.modal-mask [data-upload]').disabled]`, [STATUS]),
    [UPLOAD_ANSWER_WAIT, true, true]);
  }

  // The dialog settled after an unanswered end that began with `message`:
  // the read-back said, 上传 usable again, no stop offered, the file chosen.
  // Gives [status, the dialog's current line].
  function settledUnanswered(message, withinMs) {
    return until(run.app, `
      const [status, message] = arguments;
      const line = document.querySelector(status)?.textContent ?? '';
      const card = document.querySelector('.modal-card');
      const done = line.startsWith(message) && !line.endsWith('…') && !card.querySelector('[data-upload]').disabled
        && card.querySelector('[data-stop-upload]').classList.contains('hidden') && card.querySelector('input[type=file]').files.length === 1;
      return done && [line, card.querySelector('.modal-title + .muted').textContent];`, `the end after "${message}"`, [STATUS, message], withinMs);
  }

  return { chooseFile, openDialog, uploadWaitsForAnswer, settledUnanswered };
}
