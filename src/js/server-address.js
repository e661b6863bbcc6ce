// Addresses that the server hands out (media files, downloads), resolved
// against the API server. Only an http(s) address on the server's own origin
// is used; anything else gives '' and is not loaded.
import { FIXED_SERVER, getSession } from './api.js';

export function serverAddress(path) {
  const text = path === undefined || path === null ? '' : String(path).trim();
  if (!text) return '';
  const base = String(getSession()?.server || FIXED_SERVER).trim().replace(/\/+$/, '');
  try {
    const origin = new URL(base).origin;
    const address = new URL(text, `${base}/`);
    if (!/^https?:$/.test(address.protocol) || address.origin !== origin) return '';
    return address.href;
  } catch {
    return '';
  }
}
