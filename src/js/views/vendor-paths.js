// Addresses of a vendor model: the route of each of its screens and the
// base of its API paths, both with the id URI-encoded; and the session
// storage key under which the model list hands a refused product page to
// the designer.
export const MODEL_SCREENS = ['title', 'detail', 'recipes'];

export const modelHash = (modelId, screen) => `#vendor/model:${encodeURIComponent(modelId)}/${screen}`;

export const modelPath = (modelId) => `/api/vendor/models/${encodeURIComponent(modelId)}`;

export const RESTORE_KEY = 'halvesta_vendor_restore';
