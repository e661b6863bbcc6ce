// Who may use the developer tool: the administrator grants the developer
// role to registered app accounts and takes it back. The role lives on the
// login record (`toolRole`, with `grantedBy` and `grantedAt`), so a revoked
// developer's open session loses its rights at its next request.
import { loginRecordOf, registeredAccount } from '../lib/app-accounts.mjs';

export default function toolUserRoutes({ db, fail, recordAudit }) {
  const toolUsers = () => db.data.accounts.filter((a) => a.toolRole);

  return [
    {
      method: 'GET', path: '/api/dev/tool-users', auth: 'admin',
      handler() {
        return {
          adminEmail: toolUsers().find((a) => a.toolRole === 'admin')?.email ?? '',
          users: toolUsers().map((a) => ({
            email: a.email ?? '', accountId: a.accountId, role: a.toolRole, grantedBy: a.grantedBy ?? 'seed', grantedAt: a.grantedAt ?? '',
          })),
        };
      },
    },
    {
      method: 'POST', path: '/api/dev/tool-users', auth: 'admin',
      handler(ctx) {
        const { email, role } = ctx.json();
        if (role !== 'developer') throw fail(400, '只能授予开发权限', 'bad_role');
        const registered = registeredAccount(db, typeof email === 'string' ? email : '');
        if (!registered) throw fail(400, `${String(email ?? '').trim() || '（空）'} 不是已注册的 App 账户`, 'account_not_found');
        if (db.account(registered.email)?.toolRole) throw fail(409, `${registered.email} 已有开发者工具权限`, 'already_tool_user');
        const login = loginRecordOf(db, registered);
        Object.assign(login, { toolRole: 'developer', grantedBy: ctx.session.email, grantedAt: new Date().toISOString() });
        recordAudit(ctx.session, {
          action: 'tool_user.grant', actionLabel: '授予开发权限', target: login.accountId, targetLabel: login.email,
          summary: `授予 ${login.email} 开发权限`,
        });
        return { ok: true };
      },
    },
    {
      method: 'POST', path: '/api/dev/tool-users/revoke', auth: 'admin',
      handler(ctx) {
        const { accountId } = ctx.json();
        const login = toolUsers().find((a) => a.accountId === accountId);
        if (!login) throw fail(404, '这个账户没有开发者工具权限', 'not_tool_user');
        if (login.toolRole !== 'developer') throw fail(403, '管理账户的权限不能撤销', 'admin_role');
        delete login.toolRole;
        delete login.grantedBy;
        delete login.grantedAt;
        recordAudit(ctx.session, {
          action: 'tool_user.revoke', actionLabel: '撤销开发权限', target: login.accountId, targetLabel: login.email || login.accountId,
          summary: `撤销 ${login.email || login.accountId} 的开发权限`,
        });
        return { ok: true };
      },
    },
  ];
}
