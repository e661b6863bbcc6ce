// Registered app accounts as the developer console's vendor logins and tool
// grants see them. The app's accounts are `appAccounts`; the seeded login
// accounts (`accounts`, which hold the passwords the stand-in checks) are
// app accounts as well. Rights (a tool role, a manufacturer) live on the
// login record, so a login sees them at once.

const same = (a, b) => String(a ?? '').trim().toLowerCase() === String(b ?? '').trim().toLowerCase();

// {email, accountId} of the registered account with that e-mail, or null.
export function registeredAccount(db, email) {
  if (!String(email ?? '').trim()) return null;
  const login = db.account(email);
  if (login) return { email: login.email, accountId: login.accountId };
  const app = (db.data.appAccounts ?? []).find((a) => a.email && same(a.email, email));
  return app ? { email: app.email, accountId: app.accountId } : null;
}

// The login record of a registered account. An app account whose password
// the stand-in does not know gets one without a password: its rights are
// kept, and it logs in once a seed gives it credentials.
export function loginRecordOf(db, registered) {
  let login = db.account(registered.email);
  if (!login) {
    login = { email: registered.email, accountId: registered.accountId };
    db.data.accounts.push(login);
  }
  return login;
}
