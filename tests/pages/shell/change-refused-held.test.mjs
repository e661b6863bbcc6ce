// A change the server refuses because it holds that state already (granted,
// revoked or reviewed by someone else, a template, category or model request
// made meanwhile, a category or file already gone, a manufacturer id or an
// APK's versionCode taken meanwhile): the page reads its list again and
// shows what the server holds; a form whose input was refused stays as typed,
// and what the user types into it meanwhile lands there.
import assert from 'node:assert/strict';
import { openConsole, until } from '../developer/lib/console.mjs';
import { fileBytes } from '../models/harness.mjs';
import { standinUpload } from '../vendor/lib.mjs';
import {
  changeTableTest, rowsNamed, runHeldRefusalCase, saidFrom, toastCount,
} from './lib/change-table.mjs';

const field = (page, selector) => page.inputValue(selector).catch(() => null);
const usable = (page, selector) => page.$eval(selector, (b) => !b.disabled).catch(() => false);

const [maker, grant] = rowsNamed('新建厂商', '授予');
const makerTaken = {
  ...maker,
  keeps: async (page) => (await page.$eval('#vd-form', (f) => !f.classList.contains('hidden')))
    && (await field(page, '#vd-id')) === 'brightline' && usable(page, '[data-act="vendor-create"]'),
  // The name typed on while the list is read again.
  typesOn: { field: '#vd-name', keys: ' Lab' },
  // The kept form's 创建 sends another id, and the form starts anew.
  async retried(page) {
    await page.fill('#vd-id', 'brightlab');
    await page.click('[data-act="vendor-create"]');
    await page.waitForFunction(() => [...document.querySelectorAll('#main tbody td.mono')].some((td) => td.textContent === 'brightlab'));
    assert.equal(await page.isVisible('#vd-form'), false);
  },
};
const grantTaken = {
  ...grant,
  keeps: (page) => usable(page, '#grant-btn'),
  typesOn: { field: '#grant-email', keys: '.cn' },
};

// The seed's stable channel is live at code 28, so the page proposes 29.
const APK = { name: 'halvesta-1.0.28.apk', bytes: fileBytes(40000, { zip: true, salt: 61 }) };
const apkCodeTaken = {
  name: 'APK release',
  async open(fx) {
    const page = await openConsole(fx, { as: 'admin', hash: '#dev/app-release', clock: true });
    await page.waitForSelector('[data-act="publish"]');
    return page;
  },
  otherEnd: {
    make: (fx) => standinUpload(fx, 'dev', '/api/dev/app/releases', { versionCode: '29', versionName: '1.0.28-other', channel: 'stable' }, APK.bytes),
  },
  async act(page) {
    await page.fill('#main [data-field="name"]', '1.0.28');
    await page.locator('#main [data-field="file"]').setInputFiles({ name: APK.name, mimeType: '', buffer: APK.bytes });
    await page.click('[data-act="publish"]');
  },
  // The release published meanwhile live, and the first code after it that
  // no release holds proposed (the seed's beta holds 30).
  shows: async (page) => (await page.textContent('#main .release-live')).includes('1.0.28-other')
    && (await field(page, '#main [data-field="code"]')) === '31',
  keeps: async (page) => (await field(page, '#main [data-field="name"]')) === '1.0.28'
    && (await page.textContent('#main .file-drop')) === APK.name && usable(page, '[data-act="publish"]'),
  // 发布 again from the form as it stands publishes it.
  async retried(page) {
    const from = await toastCount(page);
    await page.click('[data-act="publish"]');
    await until(async () => (await saidFrom(page, from)).some(([text, kind]) => text === 'App 1.0.28（code 31）已发布' && kind === 'show ok'), 'the release published');
  },
};

changeTableTest('a refusal that the server holds the state already draws the list again', runHeldRefusalCase, [
  ...rowsNamed('通过', '拒绝', '撤销', '建模板', '新增分类', '删除分类', '新增机型', '删除文件'), makerTaken, grantTaken, apkCodeTaken,
]);
