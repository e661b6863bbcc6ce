// Vendor submissions as each console lists them, and their review. The seed
// keeps one form (camel case); the vendor list is answered in the server's
// snake case. An approval publishes the change through its kind's effect.
// The developer list carries each submission's preview as it was made when
// the submission arrived (lib/previews.mjs).

// A review's line in the audit trail names the submission's kind once: most
// summaries already start with it ("改配方：烤鸡翅", "申请新机型：…"), the
// others ("修改标题") get it in front.
export function reviewSummary(submission, note) {
  const kind = submission.kindLabel || submission.kind || '';
  const summary = String(submission.summary ?? '');
  const named = summary.split('：')[0].includes(kind);
  return `${named ? summary : `${kind}：${summary}`}${note ? `；备注：${note}` : ''}`;
}

export default function submissionRoutes({ db, fail, recordAudit, applyApproval }) {
  const all = () => db.data.submissions ?? [];
  // Submission times are ISO texts, so text order is time order.
  const newestFirst = (a, b) => String(b.submittedAt ?? '').localeCompare(String(a.submittedAt ?? ''));

  function review(ctx, status) {
    const submission = all().find((s) => s.id === ctx.params.id);
    if (!submission) throw fail(404, '没有这个提交', 'submission_not_found');
    if (submission.status !== 'pending') throw fail(409, '这个提交已经审批过了', 'already_reviewed');
    const { note = '' } = ctx.json();
    if (status === 'approved') applyApproval(submission);
    Object.assign(submission, { status, reviewNote: String(note), reviewedAt: new Date().toISOString(), reviewedBy: ctx.session.email });
    recordAudit(ctx.session, {
      action: status === 'approved' ? 'submission.approve' : 'submission.reject',
      actionLabel: status === 'approved' ? '通过审批' : '拒绝审批',
      target: submission.modelId ?? '',
      targetLabel: submission.modelLabel || submission.modelId || '',
      summary: reviewSummary(submission, note),
      refId: submission.id,
      approvalId: submission.id,
    });
    return { ok: true };
  }

  const vendorForm = (s) => ({
    id: s.id,
    kind: s.kind,
    status: s.status,
    model_id: s.modelId,
    submitted_at: s.submittedAt,
    payload: s.payload,
    review_note: s.reviewNote ?? '',
    reviewed_at: s.reviewedAt ?? '',
  });

  return [
    {
      method: 'GET', path: '/api/dev/submissions',
      handler(ctx) {
        const status = ctx.query.get('status');
        return {
          requests: all().filter((s) => !status || s.status === status)
            .sort(newestFirst),
        };
      },
    },
    { method: 'POST', path: '/api/dev/submissions/:id/approve', handler: (ctx) => review(ctx, 'approved') },
    { method: 'POST', path: '/api/dev/submissions/:id/reject', handler: (ctx) => review(ctx, 'rejected') },
    {
      method: 'GET', path: '/api/vendor/submissions',
      handler(ctx) {
        const mine = all().filter((s) => s.manufacturerId === ctx.session.manufacturerId);
        return { requests: mine.map(vendorForm) };
      },
    },
  ];
}
