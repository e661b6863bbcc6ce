// Requests to `pattern` held back until release(), so a test reads the page
// while one is out for as long as it needs; a server's fixed delay gives a
// loaded machine no such time. prepare(page) routes them, before the page
// loads or on an open one; then `requested` settles once the page has asked
// (and fails after Playwright's wait limit if it never does).
export function heldRequests(pattern) {
  let release;
  const held = new Promise((ok) => { release = ok; });
  let requested;
  const prepare = async (page) => {
    requested = page.waitForRequest(pattern);
    requested.catch(() => {});
    await page.route(pattern, async (route) => {
      await held;
      // A request whose page was closed meanwhile is gone with it.
      await route.continue().catch((error) => {
        if (!page.isClosed()) throw error;
      });
    });
  };
  return { prepare, get requested() { return requested; }, release };
}
