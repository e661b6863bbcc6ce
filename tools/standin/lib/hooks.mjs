// Test hooks under /__standin/: the request log, scripted faults, scripted
// AI answers, reset and the front-end served against this server.
import { fileInside, loadFile, SRC_DIR } from './static-files.mjs';
import { fail, json, raw, redirect } from './replies.mjs';

export const HOOK_PREFIX = '/__standin/';
const APP_PREFIX = `${HOOK_PREFIX}app/`;

export class Hooks {
  log = [];
  #faults = new Map();
  #aiScript;

  constructor(aiScript) {
    this.#aiScript = aiScript;
  }

  // Bodies are kept as received and turned into text only when the log is
  // read, so a large upload costs no conversion on its way in.
  record(req, url, body) {
    this.log.push({
      method: req.method,
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers: { ...req.headers },
      body,
    });
  }

  // The fault scripted for "METHOD /path", by the concrete path or the
  // route's declared pattern; one given `times` is gone after that many.
  faultFor(method, pathname, pattern) {
    const keys = [`${method} ${pathname}`, ...(pattern ? [`${method} ${pattern}`] : [])];
    const key = keys.find((k) => this.#faults.has(k));
    if (!key) return undefined;
    const fault = this.#faults.get(key);
    if (fault.times !== null && --fault.times === 0) this.#faults.delete(key);
    return fault;
  }

  clear() {
    this.log = [];
    this.#faults.clear();
    this.#aiScript.clear();
  }

  // Answers a hook request, or returns null when the path is no hook.
  async handle({ req, url, body, db, origin }) {
    const p = url.pathname;
    if (p === APP_PREFIX.slice(0, -1)) return redirect(APP_PREFIX);
    if (p.startsWith(APP_PREFIX)) return serveApp(p.slice(APP_PREFIX.length), origin);
    const key = `${req.method} ${p}`;
    if (key === `GET ${HOOK_PREFIX}log`) return json(this.log.map((entry) => ({ ...entry, body: entry.body.toString('utf8') })));
    if (key === `POST ${HOOK_PREFIX}reset`) {
      db.reset();
      this.clear();
      return json({ ok: true });
    }
    if (key === `DELETE ${HOOK_PREFIX}faults`) {
      this.#faults.clear();
      return json({ ok: true });
    }
    if (key === `POST ${HOOK_PREFIX}faults`) return this.#addFault(body);
    if (key === `POST ${HOOK_PREFIX}ai`) return this.#addAiAnswers(body);
    if (key === `DELETE ${HOOK_PREFIX}ai`) {
      this.#aiScript.clear();
      return json({ ok: true });
    }
    return null;
  }

  #addAiAnswers(body) {
    try {
      return json({ ok: true, queued: this.#aiScript.push(JSON.parse(body.toString('utf8'))) });
    } catch (err) {
      return fail(400, `scripted AI answer: ${err.message}`, 'bad_ai_script');
    }
  }

  #addFault(body) {
    let fault;
    try {
      fault = JSON.parse(body.toString('utf8'));
    } catch {
      return fail(400, 'fault is not JSON', 'bad_fault');
    }
    const m = /^([A-Z]+) (\/\S*)$/.exec(fault?.route ?? '');
    if (!m) return fail(400, 'fault.route must read "METHOD /path"', 'bad_fault');
    this.#faults.set(`${m[1]} ${m[2]}`, {
      status: Number.isInteger(fault.status) ? fault.status : null,
      body: fault.body,
      delayMs: Number(fault.delayMs) > 0 ? Number(fault.delayMs) : 0,
      drop: Boolean(fault.drop),
      unanswered: Boolean(fault.unanswered),
      lost: Boolean(fault.lost),
      times: Number.isInteger(fault.times) && fault.times > 0 ? fault.times : null,
    });
    return json({ ok: true });
  }
}

// The scripted reply of a fault that answers by itself (a status was given).
export function faultReply(fault) {
  const { status, body } = fault;
  if (body === undefined || body === null) return raw(Buffer.alloc(0), 'application/json; charset=utf-8', status);
  if (typeof body === 'string') return raw(Buffer.from(body), 'text/plain; charset=utf-8', status);
  return json(body, status);
}

async function serveApp(rel, origin) {
  let path;
  try {
    path = decodeURIComponent(rel);
  } catch {
    return fail(404, 'not found', 'not_found');
  }
  const file = fileInside(SRC_DIR, path);
  const loaded = file && await loadFile(file, { edition: 'all', server: origin, aiBase: `${origin}/ai` });
  if (!loaded) return fail(404, 'not found', 'not_found');
  return raw(loaded.body, loaded.type);
}
