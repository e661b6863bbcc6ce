// Page steps the end-to-end tests share: waiting on a page condition, real
// clicks and typing through the driver, reading the page, and logging the
// demo accounts in and out.
//
//   await until(app, 'return location.hash === arguments[0]', 'the list', ['#vendor/models']);
//   await click(app, '#login-btn');            // a pointer click, as a user makes it
//   await type(app, '.modal-input', 'ok\uE007'); // keys after what the field holds
//   await fill(app, '#vendor-email', 'a@b');  // the field emptied first, then keys
//   await logInAsVendor(app); ... await logOut(app);
//   finally { await closeProgram(app); }       // never leaves a stored session behind
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { isDeepStrictEqual } from 'node:util';
import { DEFAULT_SEED } from '../../../tools/standin/server.mjs';
import { waitFor } from './webdriver.mjs';

export const SEED = JSON.parse(readFileSync(DEFAULT_SEED, 'utf8'));
export const ADMIN = SEED.accounts.find((a) => a.toolRole === 'admin');
export const DEVELOPER = SEED.accounts.find((a) => a.toolRole === 'developer');
export const VENDOR = SEED.accounts.find((a) => a.email === 'vendor@halvesta.test');

const SESSION_ENTRY = 'halvesta_tools_session';

// Polls a script in the page until it returns a truthy value, and gives that value.
export async function until(app, script, what, args = [], timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await app.eval(script, args).catch(() => null);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

// The first element matching a CSS selector, once there, as a WebDriver element id.
export async function element(app, selector) {
  await until(app, 'return !!document.querySelector(arguments[0])', selector, [selector]);
  return app.session.findElement(selector);
}

// Acts on an element the way a user waits for it: one that cannot be used yet
// (the window still changing size, an overlay on its way out) is tried again.
async function whenUsable(app, selector, act, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await act(await element(app, selector));
    } catch (error) {
      if (!/not interactable|click intercepted|stale element/.test(error.message) || Date.now() > end) throw error;
      await new Promise((ok) => setTimeout(ok, 100));
    }
  }
}

export const click = (app, selector) => whenUsable(app, selector, (id) => app.session.click(id));

// Keys typed after what the field already holds ("\uE007" is Enter).
export const type = (app, selector, text) => whenUsable(app, selector, (id) => app.session.sendKeys(id, text));

// The field emptied, then the value typed; an empty value is typed and
// erased, so the page sees the input events a user makes.
export const fill = (app, selector, value) => whenUsable(app, selector, async (id) => {
  await app.session.cmd('POST', `/element/${id}/clear`, {});
  await app.session.sendKeys(id, value || 'x\uE003');
});

export const text = (app, selector) => app.eval('return document.querySelector(arguments[0])?.textContent ?? null', [selector]);

// The cell texts of every row under a table body.
export const rowTexts = (app, body) => app.eval(
  'return [...document.querySelectorAll(arguments[0] + " tr")].map((tr) => [...tr.cells].map((td) => td.textContent))', [body],
);

// The toast with this text, and of this kind ("ok", "err") when one is given.
export const toastIs = (app, message, kind = '', timeoutMs = undefined) => until(app, `
  const toast = document.getElementById('toast');
  return !!toast && toast.textContent === arguments[0] && (!arguments[1] || toast.classList.contains(arguments[1]));`,
`the toast "${message}"`, [message, kind], timeoutMs);

// The preview of the seed's pending file submission under 待审批, whose
// "下载 / 打开" is a link to the file on the server; a preview left open by an
// earlier step is closed first.
const FILE_SUBMISSION = SEED.submissions.find((s) => s.status === 'pending' && s.preview?.kind === 'file');
export const closePreview = (app) => app.eval('document.querySelector(".modal-mask [data-close]")?.click()');
export async function openFilePreview(app) {
  await closePreview(app);
  await app.eval('location.hash = "#dev/submissions"');
  await click(app, `#sub-body [data-act="preview"][data-id="${FILE_SUBMISSION.id}"]`);
  await until(app, 'return !!document.querySelector(".preview-card a.btn")', 'the file\'s preview');
}

// The JSON bodies the stand-in received by POST on a path, in order.
export const postedBodies = async (standin, path) => (await standin.log())
  .filter((r) => r.method === 'POST' && r.path === path).map((r) => JSON.parse(r.body));

const LOGINS = {
  developer: { fields: 'dev', home: '#dev/vendors' },
  vendor: { fields: 'vendor', home: '#vendor/models' },
};

// Logs in afresh with the role's form (a stored session's token may be one
// the stand-in has forgotten), choosing the role's tab where the edition has
// tabs, and waits for the role's first page.
// The window at the size of its mode ("login" or "work"): a click aimed
// while a mode switch is still on its way lands where the element was.
async function windowAtModeSize(app, mode) {
  const { width, height } = await app.evalAsync(`
    const [mode, done] = arguments;
    import('/js/window-size.js').then((m) => done(mode === 'login'
      ? { width: m.LOGIN_W, height: m.LOGIN_H } : m.workSize(screen.availWidth, screen.availHeight)));`, [mode]);
  await until(app, 'return innerWidth === arguments[0] && innerHeight === arguments[1]', `the ${mode} window's size`, [width, height]);
}

export const LOGIN_WINDOW = { size: { width: 460, height: 660 }, resizable: false };

// The window as the host reports it: a mode's size ({ size, resizable }),
// centred in its monitor's work area and not maximised; fails with what it
// was when it never gets there.
export async function windowCentredAt(app, { size, resizable }, label = 'the window') {
  const value = async (cmd) => (await app.invoke(cmd)).value;
  const { workArea } = await value('plugin:window|current_monitor');
  const position = {
    x: workArea.position.x + Math.trunc((workArea.size.width - size.width) / 2),
    y: workArea.position.y + Math.trunc((workArea.size.height - size.height) / 2),
  };
  const want = { size, position, resizable, maximized: false };
  let seen;
  await waitFor(async () => {
    seen = {
      size: await value('plugin:window|inner_size'),
      position: await value('plugin:window|outer_position'),
      resizable: await value('plugin:window|is_resizable'),
      maximized: await value('plugin:window|is_maximized'),
    };
    // The host answers objects with their keys sorted; compare without order.
    return isDeepStrictEqual(seen, want);
  }, `${label}: ${JSON.stringify(want)}`).catch(() => {});
  assert.deepEqual(seen, want, label);
}

export async function logIn(app, role, { email, password }) {
  const { fields, home } = LOGINS[role];
  await until(app, 'return !!(document.getElementById("login-btn") || document.getElementById("logout"))', 'the first page');
  await app.eval('document.getElementById("logout")?.click()');
  await until(app, 'return !!document.getElementById("login-btn")', 'the login page');
  await windowAtModeSize(app, 'login');
  if (await app.eval('return !!document.querySelector(".role-tabs")')) await click(app, `.role-tabs [data-role="${role}"]`);
  await fill(app, `#${fields}-email`, email);
  await fill(app, `#${fields}-password`, password);
  await click(app, '#login-btn');
  await until(app, 'return location.hash === arguments[0] && !!document.getElementById("main")', `the ${role} console`, [home]);
  await windowAtModeSize(app, 'work');
}

// The vendor's model list drawn again, where a submission sends the vendor
// back to; only then is the next address the test sets the page's own.
export const backAtModelList = (app) => until(app,
  'return location.hash === "#vendor/models" && !!document.querySelector("#vm-model-body tr")', 'the model list after the submission');

export const logInAsDeveloper = (app, account = DEVELOPER) => logIn(app, 'developer', account);
export const logInAsVendor = (app, account = VENDOR) => logIn(app, 'vendor', account);

// Logs out through the button and checks that no stored session is left.
export async function logOut(app) {
  await click(app, '#logout');
  await until(app, 'return !!document.getElementById("login-btn")', 'the login page');
  await windowAtModeSize(app, 'login');
  assert.deepEqual(await app.credentials('get', SESSION_ENTRY), { ok: true, value: null });
}

// Ends the program with its stored session removed, whatever state a failed
// test left the page in, so the next test file never starts logged in.
export async function closeProgram(app) {
  if (!app) return;
  try {
    await app.credentials('delete', SESSION_ENTRY);
  } catch {
    // the page no longer answers; the next login logs out what is stored
  } finally {
    await app.stop();
  }
}

// A call to the stand-in's API as the account, logged in afresh for it: what
// somebody at another desk does meanwhile. A tool account logs in as a
// developer, any other as a vendor; anything but 200 fails the test.
export async function apiAs(standin, account, method, path, body) {
  const kind = account.toolRole ? 'tool' : 'vendor';
  const login = await fetch(`${standin.origin}/api/${kind}/login`, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify({ email: account.email, password: account.password }),
  });
  const { token } = await login.json();
  const res = await fetch(standin.origin + path, {
    method, headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` }, body: body && JSON.stringify(body),
  });
  assert.equal(res.status, 200, `${method} ${path}`);
  return res.json();
}
