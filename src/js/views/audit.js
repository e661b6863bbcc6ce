// Audit log; until it is built the page keeps the loading line.
export async function renderAudit(_main) {}
