// What the server holds of a vendor's changes, read back after one was left
// unanswered: whether a submission was made, and a model's bundle.
import { api } from '../api.js';
import { sameJson } from '../same-json.js';
import { comparedReads } from './change-run.js';
import { modelPath } from './vendor-paths.js';

async function vendorSubmissions() {
  const reply = await api.get('/api/vendor/submissions');
  return Array.isArray(reply?.requests) ? reply.requests.filter((r) => r && typeof r === 'object') : [];
}

// A submission as one version of it: the server may keep only the newest
// version under the same id.
const versionOf = (r) => `${r.id}\n${r.submitted_at ?? ''}`;

// The read-back of a submission of `kind` for the model: made by this change
// is one the server did not list just before the send, whose payload
// `matches` what was sent. An older one alike is not this one.
export const submissionChange = (modelId, kind, matches) => comparedReads(vendorSubmissions, (before, after) => {
  const known = new Set(before.map(versionOf));
  return after.some((r) => !known.has(versionOf(r)) && r.kind === kind
    && String(r.model_id) === String(modelId) && matches(r.payload ?? {}));
});

// A change of the model's information carrying exactly `patch`.
export const infoSubmissionChange = (modelId, patch) => submissionChange(modelId, 'model_info', (payload) => sameJson(payload, patch));

export const vendorBundle = (modelId) => api.get(`${modelPath(modelId)}/bundle`);
