// Stand-in for the platform API server, for development and tests.
//
//   node tools/standin/server.mjs --port PORT [--seed FILE] [--state-dir DIR]
//
// Listens on 127.0.0.1 only and prints one line, "listening on
// http://127.0.0.1:PORT" (PORT 0 picks a free port; the line names it).
// Data lives in memory, copied from the seed (default: seed.json here) at
// every start. The logins' sessions live in memory too, or with --state-dir
// in a file in DIR, where they outlive a restart until their logout
// (lib/sessions.mjs); scripts/run-with-standin.sh keeps them so.
//
// Route modules: every tools/standin/routes/*.mjs is loaded at start, in
// name order. A module default-exports a function that receives the helpers
//   { db, json, fail, raw, requireSession, recordAudit, applyApproval, aiScript }
// and returns an array of routes
//   { method: 'GET', path: '/api/dev/models/:id/factory', auth?, handler }.
// - db.data is the seed's object (each module reads and changes its own
//   collections); db.account(email) finds an account.
// - Path parameters match one segment and arrive decoded in ctx.params.
// - auth: 'none' | 'any' | 'tool' | 'admin' | 'vendor'. Without it, paths
//   under /api/dev/ and /api/templates need a tool account, /api/vendor/ a
//   manufacturer account, and any other path any signed-in account. The
//   bearer token is checked before the handler runs.
// - handler(ctx) gets { req, params, query (URLSearchParams), body (Buffer),
//   text, json() (parsed body; a 400 reply when it is not JSON), session }
//   and returns a plain value (sent as JSON, 200) or json(value, status),
//   fail(status, error, code) (the platform's {error, code} body) or
//   raw(bytes, type, status). A thrown reply is sent as well;
//   requireSession(req, kind) throws the 401/403 reply.
// - recordAudit(session, {action, actionLabel, target, targetLabel, summary,
//   refId?, approvalId?}) adds an audit entry (lib/audit.mjs);
//   applyApproval(submission) publishes an approved submission through the
//   effect of its kind (lib/approvals.mjs, approvals/*.mjs).
// - aiScript.next() takes the next scripted chat answer (lib/ai-script.mjs).
// - Declaring one method and path twice stops the server at start.
//
// Test hooks (never logged, never faulted):
//   GET    /__standin/log     every request so far: [{method, path, query,
//                             headers, body (text)}]; preflights are not kept
//   POST   /__standin/faults  {route: "POST /api/dev/devices", status, body,
//                             delayMs, drop, lost, unanswered, times}: that
//                             route (by concrete path or declared pattern,
//                             any method) waits delayMs, then drops the
//                             connection (drop), neither runs nor answers
//                             (lost: a request that never reached the
//                             server), answers status with body (object as
//                             JSON, text as is, none empty), or goes on as
//                             usual, its answer (a refusal too) never sent
//                             when unanswered (the client waits until it
//                             leaves);
//                             for the next `times` requests, else until
//                             DELETE /__standin/faults
//   POST   /__standin/reset   restores the seed; clears tokens, log, faults
//                             and scripted AI answers
//   POST   /__standin/ai      one scripted chat answer or an array of them,
//                             queued for POST /ai/chat/completions: {status,
//                             body, content, finishReason, delayMs}
//                             (lib/ai-script.mjs); DELETE empties the queue
//   GET    /__standin/app/    src/ as the front-end, edition "all", with this
//                             server as FIXED_SERVER and ${origin}/ai as the
//                             AI base
// The chat-completions service: GET /ai/models and POST
// /ai/chat/completions (routes/ai.mjs), with its own bearer check; without a
// scripted answer it proposes a small change of the document it was sent.
// CORS: the program's origin (halvesta://localhost) may call every path;
// the server's own origin needs no CORS.
import { createServer } from 'node:http';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { Db, readSeed } from './lib/db.mjs';
import { loadApprovalEffects } from './lib/approvals.mjs';
import { recordAudit } from './lib/audit.mjs';
import { authKindOf, requireSession } from './lib/auth.mjs';
import { AiScript } from './lib/ai-script.mjs';
import { Hooks, HOOK_PREFIX, faultReply } from './lib/hooks.mjs';
import { Router } from './lib/router.mjs';
import { Sessions } from './lib/sessions.mjs';
import { fail, json, raw, toReply, Reply } from './lib/replies.mjs';

const HERE = fileURLToPath(new URL('.', import.meta.url));
export const DEFAULT_SEED = join(HERE, 'seed.json');
export const PROGRAM_ORIGIN = 'halvesta://localhost';

async function loadRoutes(router, helpers) {
  const dir = join(HERE, 'routes');
  for (const name of readdirSync(dir).filter((f) => f.endsWith('.mjs')).sort()) {
    const module = await import(pathToFileURL(join(dir, name)).href);
    const routes = module.default(helpers);
    if (!Array.isArray(routes)) throw new Error(`routes/${name}: the default export must return an array of routes`);
    for (const route of routes) router.add(route, `routes/${name}`);
  }
}

function corsHeaders(req) {
  if (req.headers.origin !== PROGRAM_ORIGIN) return {};
  return {
    'access-control-allow-origin': PROGRAM_ORIGIN,
    'access-control-allow-methods': 'GET, POST, DELETE, OPTIONS',
    'access-control-allow-headers': 'Authorization, Content-Type',
    'access-control-max-age': '600',
    vary: 'Origin',
  };
}

function readBody(req) {
  return new Promise((ok, bad) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => ok(Buffer.concat(chunks)));
    req.on('error', bad);
  });
}

function send(res, req, reply) {
  res.writeHead(reply.status, {
    'content-type': reply.type,
    'content-length': reply.body.length,
    'cache-control': 'no-store',
    ...reply.headers,
    ...corsHeaders(req),
  });
  res.end(reply.body);
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

// The body's text is decoded only when a handler asks for it: decoding a
// large binary upload as UTF-8 costs seconds that no route needs.
function handlerContext(req, url, body, params) {
  let text;
  return {
    req, params, query: url.searchParams, body,
    get text() {
      text ??= body.toString('utf8');
      return text;
    },
    json() {
      if (this.text === '') return {};
      try {
        return JSON.parse(this.text);
      } catch {
        throw fail(400, '请求体不是 JSON', 'bad_json');
      }
    },
  };
}

async function answer({ req, url, body, db, router, hooks }) {
  const { found, methods } = router.match(req.method, url.pathname);
  const fault = hooks.faultFor(req.method, url.pathname, found?.route.path);
  if (fault) {
    if (fault.delayMs) await sleep(fault.delayMs);
    if (fault.drop) return 'drop';
    if (fault.lost) return 'unanswered';
    if (fault.status !== null) return faultReply(fault);
  }
  if (!found) return methods.length ? fail(405, '不支持的请求方法', 'method_not_allowed') : fail(404, '没有这个接口', 'not_found');
  const { route, params } = found;
  const ctx = handlerContext(req, url, body, params);
  const kind = authKindOf(route);
  try {
    if (kind !== 'none') ctx.session = requireSession(db, req, kind);
    const reply = toReply(await route.handler(ctx));
    return fault?.unanswered ? 'unanswered' : reply;
  } catch (err) {
    // Unanswered withholds every answer, a refusal too.
    if (fault?.unanswered && err instanceof Reply) return 'unanswered';
    throw err;
  }
}

export async function startStandin({ port = 0, seedFile = DEFAULT_SEED, stateDir } = {}) {
  const db = new Db(readSeed(seedFile), new Sessions(stateDir));
  const aiScript = new AiScript();
  const hooks = new Hooks(aiScript);
  const router = new Router();
  const publish = await loadApprovalEffects();
  await loadRoutes(router, {
    db, json, fail, raw,
    requireSession: (req, kind) => requireSession(db, req, kind),
    recordAudit: (session, entry) => recordAudit(db, session, entry),
    applyApproval: (submission) => publish(db, submission),
    aiScript,
  });
  let origin = '';
  const server = createServer(async (req, res) => {
    try {
      const url = new URL(req.url, origin);
      const body = await readBody(req);
      if (url.pathname.startsWith(HOOK_PREFIX) || url.pathname === HOOK_PREFIX.slice(0, -1)) {
        send(res, req, (await hooks.handle({ req, url, body, db, origin })) ?? fail(404, 'no such hook', 'not_found'));
        return;
      }
      if (req.method === 'OPTIONS') {
        send(res, req, new Reply(204));
        return;
      }
      hooks.record(req, url, body);
      let reply;
      try {
        reply = await answer({ req, url, body, db, router, hooks });
      } catch (err) {
        if (!(err instanceof Reply)) throw err;
        reply = err;
      }
      if (reply === 'drop') req.socket.destroy();
      else if (reply !== 'unanswered') send(res, req, reply);
    } catch (err) {
      // A client that gave up on its request (an upload it stopped) is no fault here.
      if (err?.code === 'ECONNRESET') return;
      console.error(err);
      if (!res.headersSent) send(res, req, fail(500, String(err?.message ?? err), 'internal'));
    }
  });
  // Idle connections stay open until their client ends them (close() cuts
  // any left). Node drops them after 5 s by default, and a client whose
  // process a loaded machine has stalled for that long then sends its next
  // request down the dropped connection and fails ("other side closed").
  server.keepAliveTimeout = 0;
  await new Promise((ok, bad) => {
    server.once('error', bad);
    server.listen(port, '127.0.0.1', ok);
  });
  origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    close: () => new Promise((ok) => {
      server.closeAllConnections();
      server.close(ok);
    }),
  };
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  const { values } = parseArgs({
    options: { port: { type: 'string', default: '8787' }, seed: { type: 'string' }, 'state-dir': { type: 'string' } },
  });
  const port = Number(values.port);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    console.error(`--port: not a port number: ${values.port}`);
    process.exit(2);
  }
  try {
    const { origin } = await startStandin({ port, seedFile: values.seed ?? DEFAULT_SEED, stateDir: values['state-dir'] });
    console.log(`listening on ${origin}`);
  } catch (err) {
    console.error(`stand-in: ${err.message}`);
    process.exit(1);
  }
}
