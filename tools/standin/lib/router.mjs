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

  // A route marked `fallback` stands in for one that another area owns: it
  // answers only until a module declares the same method and path.
  add(route, origin) {
    const { method, path, handler } = route;
    if (!method || !path || typeof handler !== 'function') throw new Error(`${origin}: a route needs method, path and handler`);
    const key = `${method.toUpperCase()} ${path}`;
    const entry = { ...route, method: method.toUpperCase(), key, ...compile(path) };
    const at = this.#routes.findIndex((r) => r.key === key);
    if (at < 0) this.#routes.push(entry);
    else if (route.fallback) return;
    else if (this.#routes[at].fallback) this.#routes[at] = entry;
    else throw new Error(`${origin}: route ${key} is declared twice`);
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
