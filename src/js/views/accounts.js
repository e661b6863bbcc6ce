// App accounts; until it is built the page keeps the loading line.
export async function renderAccounts(_main, _query) {}
