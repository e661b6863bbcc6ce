// The audit trail as the developer console reads it: the latest entries,
// newest first (written by lib/audit.mjs; seeded entries show each group).
const MAX = 1000;
const DEFAULT = 200;

export default function auditRoutes({ db }) {
  return [
    {
      method: 'GET', path: '/api/dev/audit',
      handler(ctx) {
        const asked = Number.parseInt(ctx.query.get('limit') ?? '', 10);
        const limit = Number.isInteger(asked) && asked > 0 ? Math.min(asked, MAX) : DEFAULT;
        return { audit: (db.data.audit ?? []).slice(0, limit) };
      },
    },
  ];
}
