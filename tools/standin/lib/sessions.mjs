// The bearer tokens the logins hand out, each standing for an account's
// e-mail. Without a state folder they live in memory and end with the
// process (the tests' stand-ins). With one (`make run`) they are kept in a
// file there, so a token stays valid across restarts until its logout, as
// on the platform. The file holds each token's SHA-256, never the token,
// and only its owner may read it.
import { createHash, randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const FILE_NAME = 'sessions.json';
const DIGEST = /^[0-9a-f]{64}$/;

const digestOf = (token) => createHash('sha256').update(token).digest('hex');

// The sessions of a file's text, or null when it is not a sessions file.
function parseSessions(text) {
  let sessions;
  try {
    ({ sessions } = JSON.parse(text));
  } catch {
    return null;
  }
  if (!sessions || typeof sessions !== 'object' || Array.isArray(sessions)) return null;
  const entries = Object.entries(sessions);
  return entries.every(([digest, email]) => DIGEST.test(digest) && typeof email === 'string') ? new Map(entries) : null;
}

// A file that is not a sessions file is moved aside, never overwritten.
function readSessions(file) {
  let text;
  try {
    text = readFileSync(file, 'utf8');
  } catch (err) {
    if (err.code === 'ENOENT') return new Map();
    throw err;
  }
  const sessions = parseSessions(text);
  if (sessions) return sessions;
  const aside = `${file}.unreadable-${Date.now()}`;
  renameSync(file, aside);
  console.error(`stand-in: ${file} is not a sessions file; moved it to ${aside} and started without earlier logins`);
  return new Map();
}

export class Sessions {
  #emails = new Map();
  #file = null;

  constructor(stateDir) {
    if (!stateDir) return;
    mkdirSync(stateDir, { recursive: true, mode: 0o700 });
    this.#file = join(stateDir, FILE_NAME);
    this.#emails = readSessions(this.#file);
  }

  issue(email) {
    const token = randomBytes(24).toString('hex');
    this.#emails.set(digestOf(token), email);
    this.#save();
    return token;
  }

  revoke(token) {
    if (this.#emails.delete(digestOf(token))) this.#save();
  }

  emailOf(token) {
    return token ? this.#emails.get(digestOf(token)) ?? null : null;
  }

  clear() {
    this.#emails.clear();
    this.#save();
  }

  // Written whole beside the file and renamed over it, so a stand-in
  // stopped at any moment leaves the old sessions or the new ones.
  #save() {
    if (!this.#file) return;
    const temp = `${this.#file}.new`;
    rmSync(temp, { force: true });
    writeFileSync(temp, JSON.stringify({ sessions: Object.fromEntries(this.#emails) }), { mode: 0o600, flag: 'wx' });
    renameSync(temp, this.#file);
  }
}
