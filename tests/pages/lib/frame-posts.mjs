// Records every message a preview frame receives, in the top window as
// window.__posts, with whether the frame's parent sent it. The recorder is
// written into the frame's page ahead of its own scripts: an init script can
// reach a frame too late on a loaded machine.
const RECORDER = `window.addEventListener('message', (event) => {
  (window.top.__posts ||= []).push({ fromParent: event.source === window.parent, origin: event.origin, data: JSON.parse(JSON.stringify(event.data)) });
});`;

async function withRecorder(route, pathname) {
  const reply = await route.fetch();
  const html = await reply.text();
  if (!html.includes('<head>')) throw new Error(`${pathname} has no <head> to record in`);
  await route.fulfill({ response: reply, body: html.replace('<head>', `<head><script>${RECORDER}</script>`) });
}

// A frame still loading when its page was closed (a test ending, its
// stand-in stopped) has nobody left to answer.
export async function recordFramePosts(page, pathname) {
  await page.route(`**${pathname}`, (route) => withRecorder(route, pathname).catch((error) => {
    if (!page.isClosed()) throw error;
  }));
}
