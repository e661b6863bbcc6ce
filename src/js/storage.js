// The stored session, kept in the shell's protected credential store (it
// holds the bearer token). Outside the program an in-memory store stands in,
// so a secret never lands in web storage.
const SESSION_KEY = 'halvesta_tools_session';

const memory = new Map();
const memoryStore = {
  get: async (name) => (memory.has(name) ? memory.get(name) : null),
  set: async (name, value) => { memory.set(name, String(value)); },
  delete: async (name) => { memory.delete(name); },
};

export function credentialStore() {
  return globalThis.window?.__HALVESTA__?.credentials ?? memoryStore;
}

export async function loadSession() {
  try {
    const text = await credentialStore().get(SESSION_KEY);
    if (!text) return null;
    const value = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
  } catch {
    return null;
  }
}

export async function saveSession(session) {
  await credentialStore().set(SESSION_KEY, JSON.stringify(session));
}

export async function clearSession() {
  await credentialStore().delete(SESSION_KEY);
}
