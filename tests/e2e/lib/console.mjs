// Waiting on the page and logging in to the developer console, for the
// end-to-end tests that work in the consoles.

// Polls a script in the page until it gives a true value, which it returns.
export async function until(app, script, what, timeoutMs = 60000, args = []) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await app.eval(script, args).catch(() => null);
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

// Logs in afresh (a stored session's token may be one the stand-in has
// forgotten) and waits for the developer console's first page.
export async function logInAsDeveloper(app, { email, password }) {
  await until(app, 'return !!(document.getElementById("dev-email") || document.getElementById("logout"))', 'the first page');
  await app.eval('document.getElementById("logout")?.click()');
  await until(app, 'return !!document.getElementById("dev-email")', 'the login page');
  await app.eval(`
    document.getElementById('dev-email').value = arguments[0];
    document.getElementById('dev-password').value = arguments[1];
    document.getElementById('login-btn').click();`, [email, password]);
  await until(app, 'return location.hash === "#dev/vendors"', 'the developer console');
}
