// How a model record of the catalogue reads: its display name and the ids
// of its device UI templates.

// The name without a leading "<model id> ": "QX-01 冷冻干燥机" shows as
// "冷冻干燥机"; a nameless model, or one named only by its id, shows its id.
export function displayNameOf(model) {
  const id = model?.id === undefined || model?.id === null ? '' : String(model.id);
  const name = model?.name ? String(model.name) : id;
  return (id && name.startsWith(`${id} `) ? name.slice(id.length + 1) : name) || id;
}

export function templateIdsOf(model) {
  if (Array.isArray(model?.templateIds) && model.templateIds.length) return model.templateIds;
  return model?.templateId ? [model.templateId] : [];
}

// The template that the catalogue's edit button opens.
export const mainTemplateOf = (model) => model?.templateId || templateIdsOf(model)[0] || '';
