// What the pages show of the vendors' media in the real program: the seeded
// video plays in its submission preview, videos that cannot play say so in
// their place on the files tab and on the phone without being played, and the
// document symbol is drawn by a font on the files tab and in the phone preview.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { startProgram, startStandin } from './lib/index.mjs';
import {
  ADMIN, SEED, click, closeProgram, element, logInAsDeveloper, logInAsVendor, logOut, until,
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

const SEEDED_VIDEO = readFileSync(new URL('../../tools/standin/media/oven-demo.mp4', import.meta.url));
const PICTURE_AND_SOUND = readFileSync(new URL('./fixtures/h264-aac.mp4', import.meta.url));
// Every H.264 decoder GStreamer may offer, ranked so that none is picked:
// the picture of an H.264 file cannot be decoded, its sound still can.
const NO_H264_DECODER = ['avdec_h264', 'openh264dec', 'vah264dec', 'vaapih264dec', 'nvh264dec', 'nvh264sldec',
  'v4l2h264dec', 'v4l2slh264dec', 'msdkh264dec', 'qsvh264dec'].map((name) => `${name}:NONE`).join(',');
const lineOf = (name) => `${name} 无法在这里播放在系统浏览器中打开`;

// Uploads each file through the chooser of the kettle's files tab. The tab
// ignores files chosen while an upload runs, and the toast reads the same
// after every upload and stays a while: only the file's tile, drawn from the
// list read again once the run is over, says the next file may be chosen.
async function uploadToKettle(app, files) {
  await app.eval('location.hash = "#vendor/model:acme-kettle/detail"');
  await click(app, '[data-tab="media"]');
  await until(app, 'return !!document.querySelector("#pd-file-count")?.textContent', 'the files tab drawn');
  for (const [name, bytes] of Object.entries(files)) {
    await writeFile(join(work, name), bytes);
    await app.session.sendKeys(await element(app, '#pd-file-input'), join(work, name));
    await until(app, 'return [...document.querySelectorAll("#pd-file-grid .pd-file-name")].some((n) => n.textContent === arguments[0])',
      `the tile of ${name}`, [name]);
  }
}

// What each named video shows on the files tab and on the phone: its line, or
// its picture's width (null while it has neither); with `settled`, only once
// every one shows either.
const SHOWN = `
  const [names, settled] = arguments;
  const phone = document.querySelector('#pd-frame')?.contentDocument;
  const shown = (tiles, nameOf) => tiles.filter((tile) => names.includes(nameOf(tile))).map((tile) => {
    const line = tile.querySelector('.video-failed');
    return [nameOf(tile), line ? line.textContent : tile.querySelector('video')?.videoWidth || null];
  });
  const tab = shown([...document.querySelectorAll('#pd-file-grid .pd-file-tile')], (t) => t.querySelector('.pd-file-name').textContent);
  const onPhone = shown([...(phone?.querySelectorAll('.asset-tile') ?? [])], (t) => t.querySelector('.asset-caption')?.textContent);
  const done = (list) => list.length === names.length && list.every(([, what]) => what !== null);
  return !settled || (done(tab) && done(onPhone)) ? { tab: Object.fromEntries(tab), phone: Object.fromEntries(onPhone) } : null;`;

async function shownOnceSettled(app, expected) {
  const names = Object.keys(expected);
  const shown = await until(app, SHOWN, 'every video shown or replaced by its line', [names, true]).catch(async (error) => {
    throw new Error(`${error.message}: ${JSON.stringify(await app.eval(SHOWN, [names, false]))}`);
  });
  assert.deepEqual(shown, { tab: expected, phone: expected });
}

test('videos that cannot play give way to their name and the link at once, unplayed: a file no decoder takes, the seeded video cut after its index; whole ones stay', async () => {
  const app = await startProgram({ edition: 'vendor' });
  try {
    await logInAsVendor(app);
    // The cut ones load to the end, yet have no picture to show.
    await uploadToKettle(app, {
      'not-a-video.mp4': Buffer.from('not a video'), 'index-only.mp4': SEEDED_VIDEO.subarray(0, 1200),
      'no-frames.mp4': SEEDED_VIDEO.subarray(0, 3000), 'whole.mp4': SEEDED_VIDEO, 'with-sound.mp4': PICTURE_AND_SOUND,
    });
    await shownOnceSettled(app, {
      'not-a-video.mp4': lineOf('not-a-video.mp4'), 'index-only.mp4': lineOf('index-only.mp4'),
      'no-frames.mp4': lineOf('no-frames.mp4'), 'whole.mp4': 160, 'with-sound.mp4': 64,
    });
    assert.deepEqual(await app.eval('return [...document.querySelectorAll("#pd-file-grid .video-failed a")].map((a) => a.target)'), ['_blank', '_blank', '_blank']);
    await logOut(app);
  } finally {
    await closeProgram(app);
  }
});

test('a video whose picture no decoder takes while its sound plays gives way at once, unplayed', async () => {
  const app = await startProgram({ edition: 'vendor', env: { GST_PLUGIN_FEATURE_RANK: NO_H264_DECODER } });
  try {
    await logInAsVendor(app);
    await uploadToKettle(app, { 'h264-aac.mp4': PICTURE_AND_SOUND });
    await shownOnceSettled(app, { 'h264-aac.mp4': lineOf('h264-aac.mp4') });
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
