// The desktop program's script bridge, as the flashing station uses it: the
// serial ports, the flash itself and the pending-upload queue file.
const NO_BRIDGE = '不在桌面工具里，无法烧录';

export function invoke(cmd, args = {}) {
  const core = globalThis.__HALVESTA__?.core;
  if (!core || typeof core.invoke !== 'function') return Promise.reject(new Error(NO_BRIDGE));
  return core.invoke(cmd, args);
}

// Host rejections are plain texts; everything else carries a message.
export function errorText(error) {
  return (error && error.message) || String(error);
}
