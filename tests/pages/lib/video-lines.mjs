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
