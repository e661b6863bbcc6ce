// Who may call a route. A route names its `auth` kind; without one the kind
// follows the path: /api/dev/ and /api/templates need a tool account,
// /api/vendor/ a manufacturer account, anything else any signed-in account.
import { fail } from './replies.mjs';

export const KINDS = ['none', 'any', 'tool', 'admin', 'vendor'];

export function authKindOf(route) {
  if (route.auth) {
    if (!KINDS.includes(route.auth)) throw new Error(`route ${route.key}: unknown auth kind ${route.auth}`);
    return route.auth;
  }
  if (route.path.startsWith('/api/dev/') || route.path.startsWith('/api/templates')) return 'tool';
  if (route.path.startsWith('/api/vendor/')) return 'vendor';
  return 'any';
}

export function bearerOf(req) {
  const m = /^Bearer (\S+)$/.exec(req.headers.authorization ?? '');
  return m ? m[1] : '';
}

// The session for a request of the given kind, or a thrown refusal.
export function requireSession(db, req, kind = 'any') {
  const session = db.sessionOf(bearerOf(req));
  if (!session) throw fail(401, '未登录或登录已过期', 'unauthorized');
  const tool = Boolean(session.toolRole);
  const allowed = kind === 'any'
    || (kind === 'tool' && tool)
    || (kind === 'admin' && session.toolRole === 'admin')
    || (kind === 'vendor' && Boolean(session.manufacturerId));
  if (!allowed) throw fail(403, '没有权限', 'forbidden');
  return session;
}
