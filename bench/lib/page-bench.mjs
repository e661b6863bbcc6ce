// What the browser benchmarks share: a page of the front-end served by the
// stand-in (the app's style sheet, the test's markup and its module script)
// and the median of a run's times.
export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

// A page at the stand-in's app root: bench.html with the style sheet and
// `body`, and bench.js holding `script`, which the caller imports or loads.
export async function benchPage(browser, standin, { body, script }) {
  const page = await browser.newPage();
  const base = `${standin.origin}/__standin/app/`;
  await page.route(`${base}bench.html`, (route) => route.fulfill({
    contentType: 'text/html; charset=utf-8',
    body: `<!doctype html><html><head><meta charset="utf-8"><link rel="stylesheet" href="./styles.css"></head><body>${body}</body></html>`,
  }));
  await page.route(`${base}bench.js`, (route) => route.fulfill({ contentType: 'text/javascript', body: script }));
  await page.goto(`${base}bench.html`);
  return page;
}
