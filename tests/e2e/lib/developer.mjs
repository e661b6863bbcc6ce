// Page steps that the end-to-end tests share: waiting on a page condition,
// clicks and typing in the page, toasts, and logging the demo developer or
// vendor in and out.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';

const ACCOUNTS = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8')).accounts;
export const DEVELOPER = ACCOUNTS.find((a) => a.toolRole === 'developer');
export const VENDOR = ACCOUNTS.find((a) => a.email === 'vendor@halvesta.test');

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

export const click = (app, selector) => app.eval('document.querySelector(arguments[0]).click()', [selector]);

// Types into a field as the user does: the value, then its input event.
export const type = (app, selector, value) => app.eval(`
  const field = document.querySelector(arguments[0]);
  field.value = arguments[1];
  field.dispatchEvent(new Event('input', { bubbles: true }));`, [selector, value]);

export const toastIs = (app, message) => until(app, 'return document.getElementById("toast")?.textContent === arguments[0]', `the toast "${message}"`, 30000, [message]);

// Logs in afresh through the login form whose fields begin with `prefix` (a
// stored session's token may be one the stand-in has forgotten), and waits
// for the console's first address.
async function logIn(app, prefix, { email, password }, landing) {
  await until(app, `return !!(document.getElementById("${prefix}-email") || document.getElementById("logout"))`, 'the first page');
  await app.eval('document.getElementById("logout")?.click()');
  await until(app, `return !!document.getElementById("${prefix}-email")`, 'the login page');
  await app.eval(`
    document.getElementById(arguments[0] + '-email').value = arguments[1];
    document.getElementById(arguments[0] + '-password').value = arguments[2];
    document.getElementById('login-btn').click();`, [prefix, email, password]);
  await until(app, 'return location.hash === arguments[0]', `the console at ${landing}`, 60000, [landing]);
}

// As the demo developer, or the account given.
export const logInAsDeveloper = (app, account = DEVELOPER) => logIn(app, 'dev', account, '#dev/vendors');

export const logInAsVendor = (app, account = VENDOR) => logIn(app, 'vendor', account, '#vendor/models');

// Logs out, so no stored session outlives the test.
export async function logOut(app) {
  await app.eval('document.getElementById("logout")?.click()');
  await until(app, 'return !!document.getElementById("dev-email")', 'the login page', 10000);
  assert.deepEqual(await app.credentials('get', 'halvesta_tools_session'), { ok: true, value: null });
}
