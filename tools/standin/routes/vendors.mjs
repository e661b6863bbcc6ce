// Manufacturers as the developer console manages them: administrators create
// them, every developer binds the app account a manufacturer's vendor logs
// in with. (The manufacturer list itself is answered in flash.mjs.)
//
// Seed collections read here:
//   manufacturers [{id, name, loginEmail, website, intro}]
//   accounts      the login records; a vendor login is the one whose
//                 manufacturerId names the manufacturer
import { loginRecordOf, registeredAccount } from '../lib/app-accounts.mjs';

const MAKER_ID = /^[A-Za-z0-9]+$/;
const text = (value) => (typeof value === 'string' ? value.trim() : '');

export default function vendorRoutes({ db, fail, recordAudit }) {
  const makers = () => {
    if (!Array.isArray(db.data.manufacturers)) db.data.manufacturers = [];
    return db.data.manufacturers;
  };

  // The account that will log in for the manufacturer; refused when it is
  // not registered or already logs in for another manufacturer.
  function vendorLogin(email, makerId) {
    const registered = registeredAccount(db, email);
    if (!registered) throw fail(400, `${email} 不是已注册的 App 账户`, 'account_not_found');
    const boundTo = db.account(registered.email)?.manufacturerId;
    if (boundTo && boundTo !== makerId) throw fail(409, `${registered.email} 已是厂商 ${boundTo} 的登录账户`, 'account_bound');
    return loginRecordOf(db, registered);
  }

  // Moves the manufacturer's vendor login to `login` (none: no login).
  function bind(maker, login) {
    for (const account of db.data.accounts) {
      if (account.manufacturerId === maker.id && account !== login) delete account.manufacturerId;
    }
    if (login) login.manufacturerId = maker.id;
    maker.loginEmail = login ? login.email : '';
  }

  return [
    {
      method: 'POST', path: '/api/dev/manufacturers', auth: 'admin',
      handler(ctx) {
        const body = ctx.json();
        const maker = { id: text(body.id), name: text(body.name), loginEmail: '', website: text(body.website), intro: text(body.intro) };
        if (!maker.id || !maker.name) throw fail(400, '厂商 id 和名称必填', 'bad_manufacturer');
        if (!MAKER_ID.test(maker.id)) throw fail(400, '厂商 id 只能是英文字母和数字', 'bad_manufacturer_id');
        if (makers().some((m) => m.id.toLowerCase() === maker.id.toLowerCase())) throw fail(409, `厂商 id ${maker.id} 已存在`, 'manufacturer_exists');
        const email = text(body.loginEmail);
        const login = email ? vendorLogin(email, maker.id) : null;
        makers().push(maker);
        bind(maker, login);
        recordAudit(ctx.session, {
          action: 'manufacturer.create', actionLabel: '新增厂商', target: maker.id, targetLabel: maker.name,
          summary: `新增厂商 ${maker.name}（${maker.id}）；登录邮箱：${maker.loginEmail || '未设置'}`,
        });
        return { manufacturer: maker };
      },
    },
    {
      method: 'POST', path: '/api/dev/vendors/:id/email',
      handler(ctx) {
        const maker = makers().find((m) => m.id === ctx.params.id);
        if (!maker) throw fail(404, '没有这个厂商', 'manufacturer_not_found');
        const email = text(ctx.json().email);
        const before = maker.loginEmail || '';
        bind(maker, email ? vendorLogin(email, maker.id) : null);
        recordAudit(ctx.session, {
          action: 'manufacturer.email', actionLabel: '改绑定邮箱', target: maker.id, targetLabel: maker.name,
          summary: `登录邮箱：${before || '未设置'} → ${maker.loginEmail || '未设置'}`,
        });
        return { ok: true, loginEmail: maker.loginEmail };
      },
    },
  ];
}
