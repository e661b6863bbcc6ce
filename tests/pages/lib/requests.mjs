// What a page has asked and taken in, counted inside the page by
// "METHOD path", so a test waits for the page's own state instead of polling
// the stand-in or waiting a fixed time. A request counts as sent when the
// page calls fetch; its answer counts once the body is in and before the
// caller's code runs on, so when a wait on it is over the page has taken
// that answer in (drawn it or dropped it).
function countRequests() {
  window.__sent = {};
  window.__answers = {};
  const plain = window.fetch;
  const bump = (counts, key) => { counts[key] = (counts[key] ?? 0) + 1; };
  window.fetch = async (input, init) => {
    const method = init?.method ?? input?.method ?? 'GET';
    bump(window.__sent, `${method} ${new URL(input?.url ?? input, location.href).pathname}`);
    const reply = await plain(input, init);
    const key = `${method} ${new URL(reply.url).pathname}`;
    const text = reply.text.bind(reply);
    reply.text = async () => {
      try {
        return await text();
      } finally {
        bump(window.__answers, key);
      }
    };
    return reply;
  };
}

// Counts from the page's first script on.
export const countPageRequests = (page) => page.addInitScript(countRequests);

export const sentCount = (page, route) => page.evaluate((r) => window.__sent[r] ?? 0, route);
export const answers = (page, route) => page.evaluate((r) => window.__answers[r] ?? 0, route);

// Waits until the page has sent `count` requests of route.
export async function untilSent(page, route, count) {
  await page.waitForFunction(([r, n]) => (window.__sent[r] ?? 0) >= n, [route, count]);
}

// Waits until the page has taken in `count` answers of route.
export async function untilAnswered(page, route, count) {
  await page.waitForFunction(([r, n]) => (window.__answers[r] ?? 0) >= n, [route, count]);
}

// Lets every task the page has queued run (network answers already in), so
// what the page would do next has been done.
export const settle = (page) => page.evaluate(() => new Promise((ok) => {
  let n = 0;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => { if (++n > 20) ok(); else channel.port2.postMessage(0); };
  channel.port2.postMessage(0);
}));
