// The audit trail that the developer console's audit page reads. Any route
// that changes data records what happened here, newest first, in the
// readable form the page shows; the raw fields stay beside it.
const GROUPS = { admin: '管理', developer: '开发' };

// The readable group of the account behind a session.
export function groupOf(session, db) {
  if (session?.toolRole) return GROUPS[session.toolRole] ?? '开发';
  if (session?.manufacturerId) {
    const maker = (db.data.manufacturers ?? []).find((m) => m.id === session.manufacturerId);
    return maker ? `厂商 · ${maker.name}` : '厂商';
  }
  return '用户';
}

// entry: {action, actionLabel, target, targetLabel, summary, refId?, approvalId?}
export function recordAudit(db, session, entry) {
  if (!Array.isArray(db.data.audit)) db.data.audit = [];
  db.data.auditSeq = (db.data.auditSeq ?? db.data.audit.length) + 1;
  const now = new Date().toISOString();
  db.data.audit.unshift({
    id: `a-${db.data.auditSeq}`,
    time: now,
    createdAt: now,
    group: groupOf(session, db),
    operator: session?.email ?? '',
    actor: session?.accountId ?? session?.email ?? '',
    ...entry,
  });
}
