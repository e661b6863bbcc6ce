// A model's display name: its name (its id when nameless) without a leading
// "<model id> ", so "QX-01 冷冻干燥机" of the model QX-01 reads "冷冻干燥机".
export function displayNameOf(model) {
  const id = String(model?.id ?? '');
  const name = String(model?.name || id);
  return (id && name.startsWith(`${id} `) ? name.slice(id.length + 1) : name) || id;
}
