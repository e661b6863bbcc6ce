// Template editor; until it is built the page keeps the loading line.
export async function renderTemplateEditor(_main, _modelId, _templateId) {}
