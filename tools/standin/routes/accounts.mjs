// App accounts: the list the developer console searches, and blocking and
// unblocking them (from the account page and from the device ledger).
//
// Seed collections read here:
//   appAccounts [{accountId, email, status ("active" | "blocked"), protected,
//                 createdAt, blockReason?}]
//   devices     [{deviceId, ..., accountIds: [accountId]}] (bound accounts)
export default function accountRoutes({ db, fail, recordAudit }) {
  const accounts = () => db.data.appAccounts ?? [];
  const devicesOf = (accountId) => (db.data.devices ?? []).filter((d) => (d.accountIds ?? []).includes(accountId));

  function knownAccount(id) {
    const account = accounts().find((a) => a.accountId === id);
    if (!account) throw fail(404, '没有这个账户', 'account_not_found');
    return account;
  }

  const matches = (account, q) => !q
    || account.email.toLowerCase().includes(q)
    || account.accountId.toLowerCase().includes(q);

  function setBlocked(ctx, blocked) {
    const account = knownAccount(ctx.params.id);
    const { reason = '' } = ctx.json();
    if (blocked && account.protected) throw fail(403, '白名单账户不能封号', 'account_protected');
    account.status = blocked ? 'blocked' : 'active';
    account.blockReason = blocked ? String(reason) : '';
    recordAudit(ctx.session, {
      action: blocked ? 'account.block' : 'account.unblock',
      actionLabel: blocked ? '封号' : '解封',
      target: account.accountId,
      targetLabel: account.email || account.accountId,
      summary: blocked ? `封号原因：${reason || '—'}` : '解除封号',
    });
    return { ok: true };
  }

  return [
    {
      method: 'GET', path: '/api/dev/accounts',
      handler(ctx) {
        const q = (ctx.query.get('q') ?? '').trim().toLowerCase();
        return {
          accounts: accounts().filter((a) => matches(a, q)).map(({ blockReason, ...a }) => ({
            ...a, deviceCount: devicesOf(a.accountId).length,
          })),
        };
      },
    },
    { method: 'POST', path: '/api/dev/accounts/:id/block', handler: (ctx) => setBlocked(ctx, true) },
    { method: 'POST', path: '/api/dev/accounts/:id/unblock', handler: (ctx) => setBlocked(ctx, false) },
  ];
}
