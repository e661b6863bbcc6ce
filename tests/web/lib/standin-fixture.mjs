// A stand-in of the test file's own, back at its seed before every test,
// with a fresh token of the demo developer; stopped at the file's end.
import { after, before, beforeEach } from 'node:test';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { spawnStandin } from '../../../tools/standin/spawn.mjs';

export const DEVELOPER = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).accounts.find((a) => a.toolRole === 'developer');

export function standinFixture() {
  const fx = {};
  before(async () => { fx.standin = await spawnStandin(); });
  after(() => fx.standin.stop());
  beforeEach(async () => {
    await fx.standin.reset();
    const res = await fetch(`${fx.standin.origin}/api/tool/login`, {
      method: 'POST', body: JSON.stringify({ email: DEVELOPER.email, password: DEVELOPER.password }),
    });
    fx.token = (await res.json()).token;
  });
  return fx;
}
