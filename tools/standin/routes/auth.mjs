// Tool and vendor logins and the logout.
import { bearerOf } from '../lib/auth.mjs';

export default function authRoutes({ db, fail }) {
  function checkedAccount(ctx) {
    const { email, password } = ctx.json();
    const account = db.account(email);
    if (!account || typeof password !== 'string' || account.password !== password) {
      throw fail(401, '邮箱或密码不对', 'bad_credentials');
    }
    return account;
  }

  return [
    {
      method: 'POST', path: '/api/tool/login', auth: 'none',
      handler(ctx) {
        const account = checkedAccount(ctx);
        if (!account.toolRole) return fail(403, '该账户没有开发者工具权限', 'not_tool_user');
        return {
          token: db.issueToken(account),
          role: account.toolRole,
          user: { email: account.email, accountId: account.accountId },
        };
      },
    },
    {
      method: 'POST', path: '/api/vendor/login', auth: 'none',
      handler(ctx) {
        const account = checkedAccount(ctx);
        if (!account.manufacturerId) return fail(403, '该账户没有关联厂商', 'not_vendor');
        const maker = (db.data.manufacturers ?? []).find((m) => m.id === account.manufacturerId);
        return { token: db.issueToken(account), manufacturerId: account.manufacturerId, name: maker?.name ?? '' };
      },
    },
    {
      method: 'POST', path: '/api/auth/logout', auth: 'any',
      handler(ctx) {
        db.revokeToken(bearerOf(ctx.req));
        return { ok: true };
      },
    },
  ];
}
