// Addresses of a vendor model: the route of each of its screens and the
// base of its API paths, both with the id URI-encoded.
export const MODEL_SCREENS = ['title', 'detail', 'recipes'];

export const modelHash = (modelId, screen) => `#vendor/model:${encodeURIComponent(modelId)}/${screen}`;

export const modelPath = (modelId) => `/api/vendor/models/${encodeURIComponent(modelId)}`;
