// The user goes to another window and comes back: the page loses the focus
// to another page brought to the front and gets it back, so the browser
// itself sends its blur and focus. Playwright keeps every page focused
// unless told not to, which would hold both events back.
export async function focusFromElsewhere(page) {
  const session = await page.context().newCDPSession(page);
  await session.send('Emulation.setFocusEmulationEnabled', { enabled: false });
  await session.detach();
  const focused = page.evaluate(() => new Promise((resolve) => window.addEventListener('focus', resolve, { once: true })));
  const elsewhere = await page.context().newPage();
  try {
    await elsewhere.bringToFront();
    await page.bringToFront();
    await focused;
  } finally {
    await elsewhere.close();
  }
}
