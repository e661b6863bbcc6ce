// Every toast a preview frame draws, in order, as [text, classes] at the
// moment it appears: a toast lives about a second on the real clock, so a
// wait for one still showing can miss it on a slow machine.
export function recordDrawnToasts() {
  window.__drawnToasts = [];
  new MutationObserver((records) => {
    for (const node of records.flatMap((r) => [...r.addedNodes])) {
      if (!(node instanceof Element)) continue;
      const drawn = node.matches('.toast') ? [node] : [...node.querySelectorAll('.toast')];
      window.__drawnToasts.push(...drawn.map((t) => [t.textContent, t.className]));
    }
  }).observe(document.body, { childList: true, subtree: true });
}

// Waits until the latest toast the frame (recording) drew reads `text`;
// answers its classes as drawn.
export async function drawnToast(frame, text) {
  const last = await frame.waitForFunction((want) => {
    const toast = window.__drawnToasts.at(-1);
    return toast?.[0] === want && toast[1];
  }, text);
  return last.jsonValue();
}
