// Vendor submissions as each console lists them. The seed keeps one form
// (camel case); the vendor list is answered in the server's snake case.
export default function submissionRoutes({ db }) {
  const all = () => db.data.submissions ?? [];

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
        return { requests: all().filter((s) => !status || s.status === status) };
      },
    },
    {
      method: 'GET', path: '/api/vendor/submissions',
      handler(ctx) {
        const mine = all().filter((s) => s.manufacturerId === ctx.session.manufacturerId);
        return { requests: mine.map(vendorForm) };
      },
    },
  ];
}
