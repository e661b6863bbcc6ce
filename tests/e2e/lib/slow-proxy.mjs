// A loopback proxy in front of the stand-in that can be slow on purpose, as
// a slow network or server is: it holds a CORS preflight before passing it
// on, or holds reading a request's body, for a given time; or it passes a
// request on whole and holds the stand-in's answer for good, as a server
// that stores a file and never answers.
//
//   const standin = await startStandin({ port: 0 });
//   const proxy = await startSlowProxy(standin.origin);  // on the e2e builds' server port
//   const hold = proxy.holdBody('/api/dev/app/releases', 15000);  // or holdPreflight(path, ms);
//                                                // Infinity: until the client gives up;
//                                                // both hold an upload's (a POST's) only
//   ... hold.met                                 // a request was held
//   hold.release()                               // passes it on now (or once it comes)
//   const kept = proxy.holdAnswer('/ai/chat/completions');  // or (path, 'POST'): that method's only
//   ... await kept.answered                      // the stand-in's status, never passed on
//   await proxy.stop();
//
// A hold applies to the next request of that path only (the query is not
// compared), and a preflight's to the preflight of its method. A client that leaves during a hold reaches the stand-in with
// nothing: its request is never passed on.
import { createServer, request } from 'node:http';
import { E2E_SERVER_PORT } from './index.mjs';

export async function startSlowProxy(target, { port = E2E_SERVER_PORT } = {}) {
  const holds = [];
  // only: the request method a hold applies to, or that a held preflight
  // asks for (any when absent).
  const hold = (method, path, ms, only = null) => {
    const entry = { method, path, ms, only, met: false, released: false, pass: null };
    entry.answered = new Promise((ok) => { entry.answer = ok; });
    entry.release = () => {
      entry.released = true;
      entry.pass?.();
    };
    holds.push(entry);
    return entry;
  };
  const takeHold = (req, path) => {
    const preflight = req.method === 'OPTIONS';
    const asked = preflight ? req.headers['access-control-request-method'] : req.method;
    const i = holds.findIndex((h) => h.path === path && (h.method === 'OPTIONS') === preflight && (!h.only || h.only === asked));
    if (i < 0) return null;
    const [entry] = holds.splice(i, 1);
    entry.met = true;
    return entry;
  };

  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://proxy').pathname;
    const entry = takeHold(req, path);
    let left = false;
    // The client gone: whatever is on its way to the stand-in goes too.
    res.on('close', () => {
      left = !res.writableFinished;
      if (left) upstream?.destroy();
    });
    let upstream = null;
    const pass = () => {
      if (left || upstream) return;
      upstream = request(target + req.url, { method: req.method, headers: req.headers }, (reply) => {
        if (entry?.method === 'ANSWER') {
          // Read and dropped: the client keeps waiting until it gives up.
          reply.resume();
          entry.answer(reply.statusCode);
          return;
        }
        res.writeHead(reply.statusCode, reply.headers);
        reply.pipe(res);
      });
      upstream.on('error', () => res.destroy());
      req.pipe(upstream);
    };
    // Until the request is passed on, nothing reads its body: the client's
    // sending stops once the connection's buffers are full.
    req.pause();
    if (!entry || entry.method === 'ANSWER' || entry.released) pass();
    else {
      entry.pass = pass;
      if (Number.isFinite(entry.ms)) setTimeout(pass, entry.ms);
    }
  });
  server.keepAliveTimeout = 0;
  await new Promise((ok, bad) => {
    server.once('error', bad);
    server.listen(port, '127.0.0.1', ok);
  });
  return {
    origin: `http://127.0.0.1:${port}`,
    holdPreflight: (path, ms) => hold('OPTIONS', path, ms, 'POST'),
    holdBody: (path, ms) => hold('BODY', path, ms, 'POST'),
    holdAnswer: (path, only) => hold('ANSWER', path, Infinity, only),
    stop: () => new Promise((ok) => {
      server.closeAllConnections();
      server.close(ok);
    }),
  };
}
