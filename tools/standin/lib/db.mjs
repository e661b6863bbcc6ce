// In-memory data: a deep copy of the seed, plus the tokens handed out by the
// logins. reset() brings both back to the state right after start.
import { randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';

export function readSeed(file) {
  const seed = JSON.parse(readFileSync(file, 'utf8'));
  if (!seed || typeof seed !== 'object' || !Array.isArray(seed.accounts)) {
    throw new Error(`${file}: a seed is an object with an "accounts" array`);
  }
  return seed;
}

export class Db {
  #seed;
  #tokens = new Map();

  constructor(seed) {
    this.#seed = seed;
    this.data = structuredClone(seed);
  }

  reset() {
    this.data = structuredClone(this.#seed);
    this.#tokens.clear();
  }

  account(email) {
    const wanted = String(email ?? '').trim().toLowerCase();
    return this.data.accounts.find((a) => a.email.toLowerCase() === wanted) ?? null;
  }

  // A fresh bearer token for the account; the session is what handlers see.
  issueToken(account) {
    const token = randomBytes(24).toString('hex');
    this.#tokens.set(token, { email: account.email });
    return token;
  }

  revokeToken(token) {
    this.#tokens.delete(token);
  }

  // The session behind a token: its account's fields, or null. An account
  // removed or changed since the login is seen as it is now.
  sessionOf(token) {
    const entry = token ? this.#tokens.get(token) : null;
    const account = entry && this.account(entry.email);
    return account ? { token, ...account, password: undefined } : null;
  }
}
