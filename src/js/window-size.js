// The window's two modes: the small fixed login window and the work window
// fitted to the screen. Outside the program (no shell bridge) they do nothing.
export const LOGIN_W = 460;
export const LOGIN_H = 660;

// The current-window handle of the shell bridge, or null without a bridge.
export function currentWindow() {
  const getCurrentWindow = globalThis.window?.__HALVESTA__?.window?.getCurrentWindow;
  return typeof getCurrentWindow === 'function' ? getCurrentWindow() : null;
}

// Work-mode size for the screen's available area (0 or missing: unknown).
export function workSize(availWidth, availHeight) {
  const width = Math.max(1000, Math.min(1680, (availWidth || 1680) - 40));
  const height = Math.max(680, Math.min(960, (availHeight || 960) - 40));
  return { width, height, minWidth: Math.min(1280, width), minHeight: Math.min(760, height) };
}

async function apply(width, height, minWidth, minHeight, resizable) {
  const win = currentWindow();
  if (!win) return;
  const LogicalSize = globalThis.window.__HALVESTA__.dpi?.LogicalSize;
  try {
    if (LogicalSize && typeof win.setSize === 'function') {
      if (typeof win.setMinSize === 'function') await win.setMinSize(new LogicalSize(minWidth, minHeight));
      await win.setSize(new LogicalSize(width, height));
    }
    if (typeof win.setResizable === 'function') await win.setResizable(resizable);
    if (typeof win.center === 'function') await win.center();
  } catch (err) {
    globalThis.console?.warn('[window] 调整窗口失败', err);
  }
  window.dispatchEvent(new CustomEvent('halvesta:window-mode', { detail: { resizable } }));
}

export function loginWindow() {
  return apply(LOGIN_W, LOGIN_H, 440, 560, false);
}

export function mainWindow() {
  const { width, height, minWidth, minHeight } = workSize(screen.availWidth, screen.availHeight);
  return apply(width, height, minWidth, minHeight, true);
}
