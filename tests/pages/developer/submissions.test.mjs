// "待审批": the pending list, its 5 s refresh, approving and rejecting with a
// note, and the preview dialog of every kind of change.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { answers, cells, dialog, lastToast, markKept, openConsole, reopen, SEED, sent, settle, shellFixture, until, untilAnswered } from './lib/console.mjs';
import { failedVideoLines, soundOnlyWav } from '../lib/video-lines.mjs';

const fx = shellFixture();
const LIST = 'GET /api/dev/submissions';
const pending = SEED.submissions.filter((s) => s.status === 'pending').sort((a, b) => b.submittedAt.localeCompare(a.submittedAt));

async function openList(options) {
  const page = await openConsole(fx, { hash: '#dev/submissions', ...options });
  await page.waitForSelector('#sub-body tr');
  return page;
}

const ids = (page) => page.$$eval('#sub-body tr td.mono', (tds) => tds.map((td) => td.textContent));

test('the pending list as the seed has it, newest first', async () => {
  const page = await openList();
  assert.equal(await page.textContent('#main h2'), '待审批');
  assert.deepEqual(await page.$$eval('#main thead th', (ths) => ths.map((th) => th.textContent)), ['提交时间', '审批号', '厂商', '类型', '内容', '操作']);
  assert.deepEqual(await ids(page), pending.map((s) => s.id));
  const first = pending[0];
  assert.deepEqual((await cells(page, '#sub-body'))[0], [
    first.submittedAt.replace('T', ' ').slice(0, 16), first.id, `${first.group}${first.submittedBy}`,
    first.kindLabel, `${first.summary}${first.modelLabel}`, '预览通过拒绝',
  ]);
  await page.close();
});

test('fallbacks of the list: snake-case fields, missing labels, an empty list', async () => {
  const page = await openList();
  const requests = [
    { id: 'r1', kind: 'recipe', status: 'pending', submitted_at: '2026-12-01T08:00:00Z', manufacturerId: 'm1', submitted_by: 'v@x', summary: 's', model_id: 'mid' },
    { id: 'r2', kind: 'model_new', status: 'pending', modelId: 'm2' },
  ];
  await fx.standin.fault({ route: LIST, status: 200, body: { requests } });
  await reopen(page, '#dev/submissions', '#sub-body tr td.mono');
  assert.deepEqual((await cells(page, '#sub-body')).map((r) => r.slice(0, 5)), [
    ['2026-12-01 08:00', 'r1', 'm1v@x', 'recipe', 'smid'],
    ['—', 'r2', '—', 'model_new', 'm2'],
  ]);
  await fx.standin.fault({ route: LIST, status: 200, body: { requests: [] } });
  await reopen(page, '#dev/submissions', '#sub-body td.empty');
  assert.deepEqual(await cells(page, '#sub-body'), [['没有待审批的提交']]);
  await page.close();
});

async function review(page, id, button, note) {
  await page.click(`#sub-body [data-act="${button}"][data-id="${id}"]`);
  const shown = await dialog(page);
  if (note === null) await page.click('.modal-mask [data-cancel]');
  else {
    await page.fill('.modal-input', note);
    await page.press('.modal-input', 'Enter');
  }
  return shown;
}

test('approve and reject with a note; a cancelled note sends nothing; the page is drawn anew', async () => {
  const page = await openList({ clock: true });
  const cases = [
    ['approve', pending[0].id, null, null, null],
    ['approve', pending[0].id, '看过了，可以发布', { title: '通过审批' }, '已通过并发布'],
    ['reject', pending[1].id, '', { title: '拒绝审批' }, '已拒绝'],
  ];
  for (const [action, id, note, face, toastText] of cases) {
    const shown = await review(page, id, action, note);
    assert.deepEqual([shown.message, shown.value], ['审批备注（可留空）：', '']);
    if (face) assert.equal(shown.title, face.title);
    const posted = () => sent(fx, `POST /api/dev/submissions/${id}/${action}`);
    if (note === null) {
      await settle(page);
      assert.deepEqual(await posted(), [], 'cancelled: nothing sent');
      continue;
    }
    await lastToast(page, toastText, 'ok');
    assert.deepEqual(await posted(), [{ note }]);
    await page.waitForFunction((gone) => ![...document.querySelectorAll('#sub-body td.mono')].some((td) => td.textContent === gone), id);
  }
  assert.deepEqual(await ids(page), pending.slice(2).map((s) => s.id));
  const audit = (await (await fetch(`${fx.standin.origin}/api/dev/audit?limit=2`, {
    headers: { authorization: `Bearer ${await page.evaluate(() => JSON.parse(window.__fake.store.get('halvesta_tools_session')).token)}` },
  })).json()).audit;
  assert.deepEqual(audit.map((e) => [e.action, e.refId]), [['submission.reject', pending[1].id], ['submission.approve', pending[0].id]]);
  await page.close();
});

test('a refused review is told in a toast and the list stays', async () => {
  const page = await openList({ clock: true });
  const id = pending[0].id;
  await fx.standin.fault({ route: 'POST /api/dev/submissions/:id/approve', status: 409, body: { error: '这个提交已经审批过了' } });
  const before = await sent(fx, LIST);
  await review(page, id, 'approve', 'x');
  await lastToast(page, '这个提交已经审批过了', 'err');
  await settle(page);
  assert.equal((await sent(fx, LIST)).length, before.length, 'not read again');
  assert.deepEqual(await ids(page), pending.map((s) => s.id));
  await page.close();
});

test('ids with "/" and "?" reach the review call encoded', async () => {
  const page = await openList();
  await fx.standin.fault({ route: LIST, status: 200, body: { requests: [{ id: 'a/b?c', kind: 'recipe', status: 'pending' }] } });
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await page.waitForFunction(() => document.querySelector('#sub-body td.mono')?.textContent === 'a/b?c');
  await review(page, 'a/b?c', 'reject', 'n');
  const rejection = async () => (await fx.standin.log()).find((e) => e.method === 'POST' && e.path.endsWith('/reject'));
  await until(rejection, 'the rejection');
  const post = await rejection();
  assert.equal(post.path, '/api/dev/submissions/a%2Fb%3Fc/reject');
  await page.close();
});

test('the 5 s refresh redraws only the rows, and only when the list changed', async () => {
  const page = await openList({ clock: true });
  await markKept(page, ['#main h2', '#sub-body tr']);
  const tick = async () => {
    const before = await answers(page, LIST);
    await page.clock.runFor(5000);
    await untilAnswered(page, LIST, before + 1);
  };
  await tick();
  assert.equal(await page.getAttribute('#sub-body tr', 'data-mark'), 'kept', 'an unchanged list is not redrawn');

  await page.click(`#sub-body [data-act="preview"][data-id="${pending[0].id}"]`);
  const newer = { id: 'sub-new', kind: 'recipe', kindLabel: '配方修改', status: 'pending', submittedAt: '2026-12-15T09:00:00Z', group: 'Acme 家电', summary: '新的一条' };
  await fx.standin.fault({ route: LIST, status: 200, body: { requests: [newer, ...pending] } });
  await tick();
  assert.equal(await page.textContent('#sub-body td.mono'), 'sub-new');
  assert.equal(await page.getAttribute('#main h2', 'data-mark'), 'kept', 'the rest of the page stays');
  assert.equal(await page.locator('.modal-mask .preview-card').count(), 1, 'the open preview stays');
  await page.click('.modal-mask [data-close]');
  await page.click('#sub-body [data-act="preview"][data-id="sub-new"]');
  assert.equal(await page.textContent('.preview-summary'), '新的一条', 'the preview reads the refreshed list');
  await page.click('.modal-mask [data-close]');

  await fx.standin.fault({ route: LIST, status: 503, body: { error: 'down' } });
  await tick();
  assert.equal(await page.locator('#sub-body td.mono').first().textContent(), 'sub-new', 'a failed tick keeps the list');
  await page.close();
});

test('a tick that answers after a review has drawn the page anew is dropped', async () => {
  const page = await openList({ clock: true });
  const [first] = pending;
  // The tick's read gets the list as it is now, before the approval, and
  // hands it to the page only once the test lets it.
  let release;
  const gate = new Promise((ok) => { release = ok; });
  let heldTaken;
  const held = new Promise((ok) => { heldTaken = ok; });
  let holding = true;
  await page.route((url) => url.pathname === '/api/dev/submissions', async (route) => {
    if (!holding || route.request().method() !== 'GET') return route.continue();
    holding = false;
    const response = await route.fetch();
    heldTaken();
    await gate;
    await route.fulfill({ response });
  });
  const before = await answers(page, LIST);
  await page.clock.runFor(5000);
  await held;

  await review(page, first.id, 'approve', '');
  await lastToast(page, '已通过并发布', 'ok');
  await untilAnswered(page, LIST, before + 1);
  assert.equal((await ids(page)).includes(first.id), false, 'the approved row is gone');
  release();
  await untilAnswered(page, LIST, before + 2);
  assert.deepEqual(await ids(page), pending.slice(1).map((s) => s.id), 'the older answer brings nothing back');
  await page.close();
});

test('the preview dialog: title, line, summary, media from the server, closing', async () => {
  const page = await openList();
  const image = pending.find((s) => s.preview?.type === 'asset' && s.preview.kind === 'image');
  await page.click(`#sub-body [data-act="preview"][data-id="${image.id}"]`);
  await page.waitForSelector('.modal-mask .preview-card');
  assert.equal(await page.textContent('.preview-card .modal-title'), `${image.group} · ${image.kindLabel}`);
  assert.equal(await page.textContent('.preview-card > .muted'),
    `审批号 ${image.id} · ${image.modelLabel} · 提交人 ${image.submittedBy} · ${image.submittedAt.replace('T', ' ').slice(0, 16)}`);
  assert.equal(await page.textContent('.preview-summary'), image.summary);
  await page.waitForFunction(() => document.querySelector('.preview-card img.preview-media')?.naturalWidth > 0);
  assert.deepEqual(await page.$eval('.preview-card img.preview-media', (img) => [img.src, img.alt]), [`${fx.standin.origin}${image.preview.url}`, image.preview.filename]);
  await page.click('.modal-mask [data-close]');
  assert.equal(await page.locator('.modal-mask').count(), 0);

  const video = pending.find((s) => s.preview?.kind === 'video');
  await page.click(`#sub-body [data-act="preview"][data-id="${video.id}"]`);
  assert.deepEqual(await page.$eval('.preview-card video', (v) => [v.src, v.controls, v.preload]), [`${fx.standin.origin}${video.preview.url}`, true, 'metadata']);
  await page.mouse.click(5, 400);
  assert.equal(await page.locator('.modal-mask').count(), 0, 'a click on the mask closes');
  await page.close();
});

// submissionPreviewHtml drawn into a bare element of the app's page.
async function previews(page, requests) {
  return page.evaluate(async (list) => {
    const { submissionPreviewHtml } = await import('./js/views/submissions.js');
    return list.map((req) => {
      const box = document.createElement('div');
      box.innerHTML = submissionPreviewHtml(req);
      const pick = (sel) => [...box.querySelectorAll(sel)];
      return {
        text: box.textContent,
        media: pick('img, video, a').map((el) => [el.tagName, el.getAttribute('src') ?? el.getAttribute('href'), el.getAttribute('target')]),
        titles: pick('.section-title').map((el) => el.textContent),
        json: pick('pre.payload').map((el) => JSON.parse(el.textContent)),
        rows: pick('tbody tr').map((tr) => [...tr.children].map((td) => td.textContent)),
      };
    });
  }, requests);
}

// A file no decoder takes fails; sound alone loads without a picture and says
// so at once, unplayed.
for (const [what, contentType, body] of [['cannot be played', 'video/mp4', 'not a video'], ['loads without a picture', 'audio/wav', soundOnlyWav()]]) {
  test(`a submitted video that ${what} shows its name, that it cannot be played here, and the link that opens it`, async () => {
    const page = await openList();
    await page.route('**/media/oven-broken.mp4', (route) => route.fulfill({ contentType, body }));
    const request = { id: 'v1', kind: 'model_info', status: 'pending', summary: '新视频',
      preview: { type: 'asset', kind: 'video', url: '/media/oven-broken.mp4', filename: '烤箱演示.mp4' } };
    await fx.standin.fault({ route: LIST, status: 200, body: { requests: [request] } });
    await reopen(page, '#dev/submissions', '#sub-body [data-act="preview"][data-id="v1"]');
    await page.click('#sub-body [data-act="preview"][data-id="v1"]');
    assert.deepEqual(await failedVideoLines(page, 1, '.preview-card'),
      [['烤箱演示.mp4 无法在这里播放在系统浏览器中打开', `${fx.standin.origin}/media/oven-broken.mp4`, '_blank']]);
    await page.close();
  });
}

test('preview bodies by type', async () => {
  const page = await openList();
  const origin = fx.standin.origin;
  const cases = [
    [{ preview: { type: 'asset', kind: 'image', url: '/media/a.png', filename: 'a.png' } }, (r) => assert.deepEqual(r.media, [['IMG', `${origin}/media/a.png`, null]])],
    [{ preview: { type: 'asset', kind: 'file', url: '/media/g.pdf', filename: '' } }, (r) => {
      assert.equal(r.text, '文件未命名下载 / 打开');
      assert.deepEqual(r.media, [['A', `${origin}/media/g.pdf`, '_blank']]);
    }],
    [{ preview: { type: 'asset', kind: 'file', url: '/media/g.pdf', filename: '说明.pdf' } }, (r) => assert.equal(r.text, '文件说明.pdf下载 / 打开')],
    ...['https://evil.example/x.png', '//evil.example/x.png', 'javascript:alert(1)', 'data:image/png;base64,AA', ''].map((url) => [
      { preview: { type: 'asset', kind: 'image', url, filename: 'x.png' } }, (r) => {
        assert.deepEqual(r.media, [], url);
        assert.match(r.text, /地址不在平台服务器上，未加载/, url);
      }]),
    [{ preview: { type: 'asset', kind: 'image', url: '@evil.example/x.png' } }, (r) => assert.deepEqual(r.media, [['IMG', `${origin}/@evil.example/x.png`, null]])],
    [{ preview: { type: 'model_info', fields: [{ label: '名称', before: '', after: 'B' }, { label: '简介', before: 'a' }], specsAfter: [], layoutAfter: [] } }, (r) => {
      assert.deepEqual(r.rows, [['名称', '—', 'B'], ['简介', 'a', '—']]);
      assert.deepEqual([r.titles, r.json], [['产品页排版（提交后）'], [[]]]);
    }],
    [{ preview: { type: 'model_info', specsAfter: [{ group: 'g' }] } }, (r) => {
      assert.deepEqual(r.rows, [['没有字段变更']]);
      assert.deepEqual([r.titles, r.json], [['规格参数（提交后）'], [[{ group: 'g' }]]]);
    }],
    [{ preview: { type: 'model_new', fields: [{ label: '名称', after: 'N' }, { label: '简介', after: '' }, { label: '简称' }] } }, (r) => assert.deepEqual(r.rows, [['名称', 'N'], ['简介', ''], ['简称', '—']])],
    [{ preview: { type: 'model_new', fields: [] } }, (r) => assert.deepEqual(r.rows, [['没有内容']])],
    [{ preview: { type: 'recipe', variants: ['小', '大'], params: { 小: { t: 1 } } } }, (r) => {
      assert.ok(r.text.startsWith('档位小 / 大'));
      assert.deepEqual([r.titles, r.json], [['工艺参数'], [{ 小: { t: 1 } }]]);
    }],
    [{ preview: { type: 'recipe' } }, (r) => {
      assert.ok(r.text.startsWith('档位—'));
      assert.deepEqual(r.json, [{}]);
    }],
    [{ preview: { type: 'other', payload: { p: 1 } }, payload: { q: 2 } }, (r) => assert.deepEqual(r.json, [{ p: 1 }])],
    [{ preview: { type: 'other' }, payload: { q: 2 } }, (r) => assert.deepEqual(r.json, [{ q: 2 }])],
    [{ payload: { q: 2 } }, (r) => assert.deepEqual(r.json, [{ q: 2 }])],
    [{ preview: null }, (r) => assert.equal(r.text, '{}')],
    [{}, (r) => assert.equal(r.text, '{}')],
  ];
  const drawn = await previews(page, cases.map(([req]) => req));
  cases.forEach(([, check], i) => check(drawn[i]));
  await page.close();
});
