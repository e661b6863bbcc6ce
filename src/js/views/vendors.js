// Vendors and manufacturers; until it is built the page keeps the loading line.
export async function renderVendors(_main) {}
