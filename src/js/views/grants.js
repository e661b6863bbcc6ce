// Developer grants; until it is built the page keeps the loading line.
export async function renderGrants(_main) {}
