// Whether two JSON values hold the same data, whatever the order of their
// objects' keys: a server may hand a stored document back with its keys
// sorted.
const canonical = (value) => {
  if (Array.isArray(value)) return value.map(canonical);
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.keys(value).sort().map((key) => [key, canonical(value[key])]));
  }
  return value;
};

export const sameJson = (a, b) => JSON.stringify(canonical(a)) === JSON.stringify(canonical(b));
