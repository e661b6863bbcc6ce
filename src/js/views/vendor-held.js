// What the server holds of a vendor's changes, read back after one was left
// unanswered: whether a submission is pending, and a model's bundle.
import { api } from '../api.js';
import { sameJson } from '../same-json.js';
import { modelPath } from './vendor-paths.js';

// Whether one of the vendor's pending submissions of `kind` for the model
// carries a payload that `matches`.
export async function submissionPending(modelId, kind, matches) {
  const reply = await api.get('/api/vendor/submissions');
  const requests = Array.isArray(reply?.requests) ? reply.requests : [];
  return requests.some((r) => r && r.status === 'pending' && r.kind === kind
    && String(r.model_id) === String(modelId) && matches(r.payload ?? {}));
}

// Whether a pending change of the model's information carries exactly `patch`.
export const infoSubmissionPending = (modelId, patch) => submissionPending(modelId, 'model_info', (payload) => sameJson(payload, patch));

export const vendorBundle = (modelId) => api.get(`${modelPath(modelId)}/bundle`);
