// In-memory data: a deep copy of the seed, plus the sessions of the logins
// (lib/sessions.mjs). reset() restores the seed and ends every session.
import { readFileSync } from 'node:fs';
import { Sessions } from './sessions.mjs';

export function readSeed(file) {
  const seed = JSON.parse(readFileSync(file, 'utf8'));
  if (!seed || typeof seed !== 'object' || !Array.isArray(seed.accounts)) {
    throw new Error(`${file}: a seed is an object with an "accounts" array`);
  }
  return seed;
}

export class Db {
  #seed;
  #sessions;

  constructor(seed, sessions = new Sessions()) {
    this.#seed = seed;
    this.#sessions = sessions;
    this.data = structuredClone(seed);
  }

  reset() {
    this.data = structuredClone(this.#seed);
    this.#sessions.clear();
  }

  account(email) {
    const wanted = String(email ?? '').trim().toLowerCase();
    return this.data.accounts.find((a) => a.email.toLowerCase() === wanted) ?? null;
  }

  // A fresh bearer token for the account; the session is what handlers see.
  issueToken(account) {
    return this.#sessions.issue(account.email);
  }

  revokeToken(token) {
    this.#sessions.revoke(token);
  }

  // The session behind a token: its account's fields, or null. An account
  // removed or changed since the login is seen as it is now.
  sessionOf(token) {
    const email = this.#sessions.emailOf(token);
    const account = email && this.account(email);
    return account ? { token, ...account, password: undefined } : null;
  }
}
