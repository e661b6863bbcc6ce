// The lines that stand in for videos a page could not play, once there are
// `count` of them under `scope`: [text, link address, link target] each, in
// document order. `where` is a page or a frame.
export async function failedVideoLines(where, count, scope = 'body') {
  const selector = `${scope} .video-failed`;
  await where.waitForFunction(([sel, n]) => document.querySelectorAll(sel).length === n, [selector, count]);
  return where.$$eval(selector, (lines) => lines.map((line) => {
    const link = line.querySelector('a');
    return [line.textContent, link?.href, link?.target];
  }));
}

// A fifth of a second of silence as WAV: a file that Chromium loads in a
// video element with no picture (videoWidth 0) and no error.
export function soundOnlyWav() {
  const samples = Buffer.alloc(1600, 0x80); // 8 kHz, 8 bit, one channel
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + samples.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20); // PCM
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(8000, 24);
  head.writeUInt32LE(8000, 28); // bytes a second
  head.writeUInt16LE(1, 32); // bytes a frame
  head.writeUInt16LE(8, 34);
  head.write('data', 36);
  head.writeUInt32LE(samples.length, 40);
  return Buffer.concat([head, samples]);
}
