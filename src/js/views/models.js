// Model catalogue; until it is built the pages keep the loading line.
export async function renderModelList(_main, _mode) {}
export async function renderModelConfig(_main, _modelId) {}
