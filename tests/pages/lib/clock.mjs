// A page clock paused at a given time, set before the page loads. The clock
// runs in real time between the two calls, which a loaded machine can hold
// apart for seconds, so it is installed an hour early: the pause never lies
// in its past, and with no page loaded yet no timer sees the jump.
const HOUR_MS = 3_600_000;

export async function pauseClockAt(page, at) {
  await page.clock.install({ time: new Date(at.getTime() - HOUR_MS) });
  await page.clock.pauseAt(at);
}
