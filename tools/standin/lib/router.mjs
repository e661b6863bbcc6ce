import { fail } from './replies.mjs';

// Route table with ":name" path parameters; each parameter matches one
// percent-encoded segment and is handed to the handler decoded.
function compile(path) {
  const names = [];
  const source = path.split('/').map((part) => {
    if (!part.startsWith(':')) return part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
    names.push(part.slice(1));
    return '([^/]+)';
  }).join('/');
  return { regex: new RegExp(`^${source}$`), names };
}

// The decoded parameters; a segment that is not valid percent-encoding is
// the caller's fault, answered as a refused request.
function decodeParams(names, match) {
  try {
    return Object.fromEntries(names.map((name, i) => [name, decodeURIComponent(match[i + 1])]));
  } catch {
    throw fail(400, '路径编码无效', 'bad_path');
  }
}

export class Router {
  #routes = [];

  add(route, origin) {
    const { method, path, handler } = route;
    if (!method || !path || typeof handler !== 'function') throw new Error(`${origin}: a route needs method, path and handler`);
    const key = `${method.toUpperCase()} ${path}`;
    if (this.#routes.some((r) => r.key === key)) throw new Error(`${origin}: route ${key} is declared twice`);
    this.#routes.push({ ...route, method: method.toUpperCase(), key, ...compile(path) });
  }

  // { route, params } for a request, or null; `methods` lists the methods
  // that the path has at all (for preflights and 405s).
  match(method, pathname) {
    const methods = [];
    let found = null;
    for (const route of this.#routes) {
      const m = route.regex.exec(pathname);
      if (!m) continue;
      methods.push(route.method);
      if (!found && route.method === method) {
        found = { route, params: decodeParams(route.names, m) };
      }
    }
    return { found, methods };
  }
}
