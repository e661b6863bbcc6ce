// Page steps that the developer console's end-to-end tests share: waiting
// on a page condition, and logging the demo developer in and out.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';

export const DEVELOPER = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).accounts.find((a) => a.toolRole === 'developer');

// Polls a script in the page until it returns a truthy value.
export async function until(app, script, what, timeoutMs = 60000, args = []) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await app.eval(script, args).catch(() => null);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

// Logs in afresh as the demo developer, or the account given (a stored
// session's token may be one the stand-in has forgotten), and waits for the
// console.
export async function logInAsDeveloper(app, { email, password } = DEVELOPER) {
  await until(app, 'return !!(document.getElementById("dev-email") || document.getElementById("logout"))', 'the first page');
  await app.eval('document.getElementById("logout")?.click()');
  await until(app, 'return !!document.getElementById("dev-email")', 'the login page');
  await app.eval(`
    document.getElementById('dev-email').value = arguments[0];
    document.getElementById('dev-password').value = arguments[1];
    document.getElementById('login-btn').click();`, [email, password]);
  await until(app, 'return location.hash === "#dev/vendors"', 'the developer console');
}

// Logs out, so no stored session outlives the test.
export async function logOut(app) {
  await app.eval('document.getElementById("logout")?.click()');
  await until(app, 'return !!document.getElementById("dev-email")', 'the login page', 10000);
  assert.deepEqual(await app.credentials('get', 'halvesta_tools_session'), { ok: true, value: null });
}
