// What the pages show of the vendors' media in the real program: the seeded
// video plays in its submission preview, videos that cannot play say so in
// their place, and the document symbol is drawn by a font on the files tab
// and in the phone preview.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startProgram, startStandin } from './lib/index.mjs';
import {
  ADMIN, SEED, click, closeProgram, element, logInAsDeveloper, logInAsVendor, logOut, toastIs, until,
} from './lib/page-steps.mjs';

const VIDEO = SEED.submissions.find((s) => s.status === 'pending' && s.preview?.kind === 'video');

let standin;
let work;
before(async () => {
  work = await mkdtemp(join(tmpdir(), 'halvesta-media-e2e-'));
  standin = await startStandin();
});
after(async () => {
  await standin?.stop();
  await rm(work, { recursive: true, force: true });
});

test('the seeded video submission plays in its preview: a decoded frame and its width', async () => {
  const app = await startProgram({ edition: 'all' });
  try {
    await logInAsDeveloper(app, ADMIN);
    await click(app, '[data-nav="#dev/submissions"]');
    await click(app, `#sub-body [data-act="preview"][data-id="${VIDEO.id}"]`);
    // Either the first frame is there, or the page has said it cannot play it.
    const outcome = await until(app, `
      const video = document.querySelector('.preview-card video');
      if (video && video.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA) return { width: video.videoWidth };
      const line = document.querySelector('.preview-card .video-failed');
      return line ? { failed: line.textContent } : null;`, 'the video to play');
    assert.equal(outcome.failed, undefined, `${VIDEO.preview.filename}: ${outcome.failed}\n${await app.stderr()}`);
    assert.ok(outcome.width > 0, `width ${outcome.width}`);
    await click(app, '.modal-mask [data-close]');
    await logOut(app);
  } finally {
    await closeProgram(app);
  }
});

test('videos that cannot play give way to their name and the link: a file no decoder takes at once, one without frames at its end', async () => {
  const app = await startProgram({ edition: 'vendor' });
  try {
    await logInAsVendor(app);
    await app.eval('location.hash = "#vendor/model:acme-kettle/detail"');
    await click(app, '[data-tab="media"]');
    await until(app, 'return document.querySelector("#pd-file-grid")?.textContent === "还没有文件"', 'the empty files tab');
    // The seeded video cut after its index: it loads, yet has no frame to show.
    const video = readFileSync(new URL('../../tools/standin/media/oven-demo.mp4', import.meta.url));
    const files = { 'no-frames.mp4': video.subarray(0, 3000), 'not-a-video.mp4': Buffer.from('not a video') };
    for (const [name, bytes] of Object.entries(files)) {
      await writeFile(join(work, name), bytes);
      await app.session.sendKeys(await element(app, '#pd-file-input'), join(work, name));
      await toastIs(app, '已上传 1 个文件（草稿），提交审批后发布', 'ok');
    }
    const lines = 'return [...document.querySelectorAll("#pd-file-grid .video-failed")].map((l) => [l.textContent, l.querySelector("a")?.target])';
    await until(app, `${lines}.length === 1`, 'the line for the file no decoder takes');
    assert.deepEqual(await app.eval(lines), [['not-a-video.mp4 无法在这里播放在系统浏览器中打开', '_blank']]);
    await until(app, 'return document.querySelector("#pd-file-grid video")?.readyState >= HTMLMediaElement.HAVE_METADATA', 'the cut video loaded');
    await app.eval('document.querySelector("#pd-file-grid video").play()');
    await until(app, `${lines}.length === 2`, 'the line for the video without frames');
    assert.deepEqual((await app.eval(lines)).sort(), [
      ['no-frames.mp4 无法在这里播放在系统浏览器中打开', '_blank'], ['not-a-video.mp4 无法在这里播放在系统浏览器中打开', '_blank'],
    ]);
    await logOut(app);
  } finally {
    await closeProgram(app);
  }
});

// A colour emoji font draws the symbol in colour; the empty box a missing
// glyph leaves is drawn in the text's own grey. The symbol is drawn on a
// canvas in the element's own font, so the font fallback is the page's.
const COLOURED_PIXELS = `
  const [selector, inFrame] = arguments;
  const page = inFrame ? document.querySelector('#pd-frame').contentDocument : document;
  const element = page.querySelector(selector);
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 64;
  const pen = canvas.getContext('2d');
  pen.font = getComputedStyle(element).font.replace(/\\d+(\\.\\d+)?px/, '48px');
  pen.fillStyle = '#808080';
  pen.textBaseline = 'top';
  pen.fillText(element.textContent.trim(), 4, 4);
  const { data } = pen.getImageData(0, 0, 64, 64);
  let coloured = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i + 3] && Math.max(data[i], data[i + 1], data[i + 2]) - Math.min(data[i], data[i + 1], data[i + 2]) > 40) coloured += 1;
  }
  return coloured;`;

test('the document symbol is drawn in colour on the files tab and in the phone preview', async () => {
  const app = await startProgram({ edition: 'vendor' });
  try {
    await logInAsVendor(app);
    await app.eval('location.hash = "#vendor/model:acme-oven/detail"');
    await click(app, '[data-tab="media"]');
    await until(app, 'return document.querySelector(".pd-file-doc")?.textContent === "📄"', 'a document tile');
    await until(app, 'return document.querySelector("#pd-frame")?.contentDocument?.querySelector(".product-file-icon")?.textContent === "📄"',
      'a document row on the phone');
    for (const [where, selector, inFrame] of [['files tab', '.pd-file-doc', false], ['phone preview', '.product-file-icon', true]]) {
      assert.ok(await app.eval(COLOURED_PIXELS, [selector, inFrame]) > 0, `the symbol on the ${where} is drawn in colour`);
    }
    await logOut(app);
  } finally {
    await closeProgram(app);
  }
});
