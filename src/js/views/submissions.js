// Pending submissions; until it is built the page keeps the loading line.
export async function renderSubmissions(_main) {}
