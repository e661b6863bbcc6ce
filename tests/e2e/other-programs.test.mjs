// The real program next to other programs, with real X input: an address
// the desktop has no program for (the test session has none for http) is
// said in a toast.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { programForFile } from './lib/file-program.mjs';
import { SEED, click, logInAsDeveloper, toastIs, until } from './lib/page-steps.mjs';

const FILE_SUBMISSION = SEED.submissions.find((s) => s.status === 'pending' && s.preview?.kind === 'file');

const run = programForFile({ edition: 'all', prefix: 'halvesta-outside-e2e-' });

async function openFilePreview(app) {
  await app.eval('location.hash = "#dev/submissions"');
  await click(app, `#sub-body [data-act="preview"][data-id="${FILE_SUBMISSION.id}"]`);
  await until(app, 'return !!document.querySelector(".preview-card a.btn")', 'the file\'s preview');
}

test('"下载 / 打开" of a submitted file with no program for the address says so', async () => {
  const { app } = run;
  await logInAsDeveloper(app);
  await openFilePreview(app);
  const address = await app.eval('return document.querySelector(".preview-card a.btn").href');
  assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/media\//);
  await click(app, '.preview-card a.btn');
  await toastIs(app, `没有程序能打开这个地址：${address}`, 'err');
  assert.equal(await app.eval('return location.href.startsWith("halvesta://localhost/")'), true);
});
