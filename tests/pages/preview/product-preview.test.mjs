// Product preview frame in headless Chromium, driven as the designer drives
// it: ready handshake, every card type, group pages, the asset viewer,
// documents, locale and theme, foreign asset addresses and markup in texts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openProductPreview } from './product-harness/session.mjs';
import { failedVideoLines, soundOnlyWav } from '../lib/video-lines.mjs';

let s;
let frame;
let serial = 0;

// Opening and closing have limits of their own, so a browser that never
// answers fails the run instead of keeping its process alive.
const HOOK_LIMIT = { timeout: 60000 };

before(async () => {
  s = await openProductPreview();
  frame = s.frame;
}, HOOK_LIMIT);
after(async () => { await s?.close(); }, HOOK_LIMIT);

const asset = (filename, kind, url = `/files/${filename}`) => ({ id: filename, filename, kind, url });

const ASSETS = [
  asset('cover.png', 'image'), asset('photo.png', 'image'), asset('detail.png', 'image'),
  asset('manual.json', 'file'), asset('clip.mp4', 'video'),
];

const LAYOUT = [
  { type: 'summary' }, { type: 'media' }, { type: 'templates' }, { type: 'specs' }, { type: 'maker' },
  { type: 'devices' },
  { type: 'text', title: '文字标题', body: '文字正文' },
  { type: 'image', file: 'photo' },
  { type: 'custom', title: '参数卡', rows: [{ label: '功率', value: '1200 W' }] },
  { type: 'custom', title: '介绍卡', files: ['detail', { file: 'manual', title: '说明书' }, 'clip'], body: '介绍\n正文' },
  { type: 'group', id: 'care', title: '保养指南', summary: '怎么保养', coverFile: 'cover',
    items: [{ type: 'text', title: '第一步', body: '擦干净' }, { type: 'image', file: 'detail' }] },
  { type: 'button', text: '打开保养', groupId: 'care' },
];

// Each message gets its own summary, so a test can wait until it is drawn.
function message(over = {}) {
  serial += 1;
  const model = { id: 'HV-100', name: 'HV-100 冻干机', icon: 'freezedryer', summary: `第 ${serial} 版简介`,
    specs: [{ group: '电气', items: [{ label: '电压', value: '220', unit: 'V' }] }], ...over.model };
  return {
    type: 'halvesta-product-preview', theme: 'dark', locale: 'zh-CN', base: `${s.base}//`,
    maker: { name: 'Acme', intro: '做冻干机的' },
    templates: [{ templateId: 'tpl-a', title: '主模板', shortName: '主', currentVersion: '1.0.0' },
      { templateId: 'tpl-b', currentVersion: null }],
    assets: ASSETS, layout: LAYOUT, ...over, model,
  };
}

async function show(over) {
  const msg = message(over);
  await s.send(msg);
  await frame.locator('.device-head').waitFor();
  await frame.locator('.dev-title', { hasText: msg.model.name || msg.model.id }).waitFor();
  if (msg.model.summary) await frame.getByText(msg.model.summary).waitFor();
  return msg;
}

const texts = (selector) => frame.locator(selector).allTextContents();
const srcs = () => frame.locator('#preview-page img, #preview-page video, #layer img, #layer video')
  .evaluateAll((nodes) => nodes.map((n) => n.getAttribute('src')));

test('the frame posts its ready message once', async () => {
  await show();
  await show();
  const received = await s.received();
  assert.deepEqual(received.map((m) => m.type), ['halvesta-product-preview-ready']);
});

test('a layout with every card type draws in order', async () => {
  await show();
  assert.deepEqual(await texts('#preview-page > .section-title'),
    ['简介', '图片 / 视频', '模板', '电气', '厂商', '我的设备', '文字标题', '参数卡', '介绍卡']);
  assert.equal(await frame.locator('.dev-sub').textContent(), 'Acme · 机型 HV-100');
  assert.equal(await frame.locator('.asset-tile').count(), 4);
  assert.deepEqual(await texts('.tpl-head'), ['主当前 V1.0.0', 'tpl-b模板文件不在']);
  assert.deepEqual(await texts('.row'), ['电压220 V', '名称Acme', '简介做冻干机的', '功率1200 W']);
  assert.equal(await frame.locator('.product-image-card').count(), 2);
  assert.equal(await frame.locator('.product-video-card video').count(), 1);
  assert.equal(await frame.locator('.product-file-name').textContent(), '说明书');
  assert.equal(await frame.locator('.product-text-body').textContent(), '介绍\n正文');
  assert.equal(await frame.getByText('你名下还没有这个机型的设备').count(), 1);
  assert.equal(await frame.locator('.product-group-title').textContent(), '保养指南');
  assert.equal(await frame.locator('.btn-primary').isDisabled(), false);
  // Addresses join the base and the path with exactly one slash, and load.
  for (const src of await srcs()) assert.match(src, new RegExp(`^${s.base}/files/[a-z]+\\.(png|mp4)$`));
  // The cover loads lazily: brought into view it loads, within the wait's limit
  // (a page-side decode() of an image that never loads would wait for ever).
  await frame.locator('.product-group-cover').scrollIntoViewIfNeeded();
  await s.preview().waitForFunction(() => {
    const img = document.querySelector('.product-group-cover');
    return img && img.complete && img.naturalWidth > 0;
  });
});

test('an empty layout shows the default cards; a bare model shows its id and the products icon', async () => {
  await show({ layout: [] });
  assert.deepEqual(await texts('#preview-page > .section-title'),
    ['简介', '图片 / 视频', '模板', '电气', '厂商', '我的设备']);
  await show({ model: { id: 'BARE-1', name: '', icon: undefined, summary: `bare ${serial + 1}` }, maker: null });
  assert.equal(await frame.locator('.dev-sub').textContent(), '机型 BARE-1');
  assert.equal(await frame.locator('.dev-icon svg path').count(), 3);
});

test('a message that cannot be drawn shows the failure page, and the next one draws again', async () => {
  await frame.locator('html').evaluate(() => {
    window.savedSetItem = Storage.prototype.setItem;
    Storage.prototype.setItem = () => { throw new Error('存储已满'); };
  });
  await s.send(message());
  await frame.locator('.empty').waitFor();
  assert.deepEqual(await texts('#preview-page .empty > div'), ['⚠', '预览渲染失败：存储已满']);
  await frame.locator('html').evaluate(() => { Storage.prototype.setItem = window.savedSetItem; });
  await show();
  assert.equal(await frame.locator('.empty').count(), 0);
  assert.deepEqual((await s.received()).map((m) => m.type), ['halvesta-product-preview-ready']);
});

test('a group card opens its page, back and any new message return to the main page', async () => {
  await show();
  for (const opener of ['.product-group-card', '.btn-primary']) {
    await frame.locator(opener).click();
    const back = frame.locator('.preview-group-head .btn-link');
    await back.waitFor();
    assert.equal(await back.textContent(), '← 返回');
    assert.equal(await frame.locator('.preview-group-head .card-title').textContent(), '保养指南');
    assert.equal(await frame.locator('.device-head').count(), 0);
    assert.deepEqual(await texts('#preview-page > *'), ['← 返回保养指南', '怎么保养', '第一步', '擦干净', '']);
    await back.click();
    await frame.locator('.product-group-card').waitFor();
    assert.equal(await frame.locator('.device-head').count(), 1);
  }
  await frame.locator('.product-group-card').click();
  await frame.locator('.preview-group-head').waitFor();
  // Pictures of a group page open the same viewer.
  await frame.locator('#preview-page .product-image-card').click();
  assert.equal(await frame.locator('#layer img.asset-viewer-media').getAttribute('src'), `${s.base}/files/detail.png`);
  await frame.locator('.asset-viewer-close').click();
  await show();
  assert.equal(await frame.locator('.preview-group-head').count(), 0);
});

test('the viewer opens pictures and videos, survives redraws and closes', async () => {
  await show();
  await frame.locator('.product-image-card').first().click();
  const viewer = frame.locator('#layer .asset-viewer');
  await viewer.waitFor();
  assert.equal(await viewer.locator('img.asset-viewer-media').getAttribute('src'), `${s.base}/files/photo.png`);
  await show();
  assert.equal(await viewer.count(), 1);
  await frame.locator('.asset-viewer-media').click();
  assert.equal(await viewer.count(), 1, 'a tap on the media keeps the viewer');
  await frame.getByRole('button', { name: '关闭' }).click();
  assert.equal(await viewer.count(), 0);

  await frame.locator('.asset-tile', { hasText: 'clip.mp4' }).click();
  await viewer.waitFor();
  assert.equal(await viewer.locator('video.asset-viewer-media').getAttribute('src'), `${s.base}/files/clip.mp4`);
  await viewer.click({ position: { x: 5, y: 5 } });
  assert.equal(await viewer.count(), 0);
});

test('a video the frame cannot play gives way to its name, that it cannot be played here, and the link that opens it', async () => {
  await show({
    assets: [asset('坏视频.mp4', 'video', '/files/broken.mp4'), asset('clip.mp4', 'video')],
    layout: [{ type: 'summary' }, { type: 'media' }, { type: 'custom', title: '视频卡', files: ['坏视频', 'clip'] }],
  });
  const line = (name, url = `${s.base}/files/broken.mp4`) => [`${name} 无法在这里播放在系统浏览器中打开`, url, '_blank'];
  const preview = s.preview();
  assert.deepEqual(await failedVideoLines(preview, 2, '#preview-page'), [line('坏视频.mp4'), line('坏视频.mp4')]);
  // The playable clip stays a video, in its tile and on its card.
  await preview.waitForFunction(() => [...document.querySelectorAll('video')].every((v) => v.readyState >= HTMLMediaElement.HAVE_METADATA));
  assert.equal(await frame.locator('.asset-tile video, .product-video-card video').count(), 2);
  assert.equal(await frame.locator('.video-failed').count(), 2);
  const brokenTile = frame.locator('.asset-tile', { hasText: '坏视频.mp4' });
  assert.equal(await brokenTile.locator('.asset-play').isVisible(), false);

  // The link in a tile opens the file outside and leaves the viewer shut.
  const [popup] = await Promise.all([s.page.context().waitForEvent('page'), brokenTile.locator('.video-failed a').click()]);
  if (!popup.isClosed()) await popup.close();
  assert.equal(await frame.locator('.asset-viewer').count(), 0);
  await brokenTile.locator('.asset-caption').click();
  assert.deepEqual(await failedVideoLines(preview, 1, '#layer .asset-viewer'), [line('坏视频.mp4')]);
  await frame.getByRole('button', { name: '关闭' }).click();

  const late = await preview.evaluate(async (base) => {
    // Sources: only the last one failing fails the video, and its address is the one linked.
    const sources = document.createElement('div');
    sources.innerHTML = `<video data-filename="两段.mp4"><source src="${base}/files/broken.mp4"><source src="${base}/files/missing.webm"></video>`;
    document.getElementById('preview-page').append(sources);
    // A video that failed before its document was watched, named by its address.
    const { watchVideos } = await import('/js/video-fallback.js');
    const early = document.createElement('div');
    early.innerHTML = `<video src="${base}/files/broken.mp4?v=1"></video>`;
    await new Promise((ok) => early.firstChild.addEventListener('error', ok));
    document.body.append(early);
    watchVideos(early);
    return early.querySelector('.video-failed')?.textContent;
  }, s.base);
  assert.deepEqual(await failedVideoLines(preview, 1, '#preview-page > div:last-child'), [line('两段.mp4', `${s.base}/files/missing.webm`)]);
  assert.equal(late, 'broken.mp4 无法在这里播放在系统浏览器中打开');
});

test('a video that loads without a picture gives way at once, unplayed, in the language of the preview', async () => {
  const address = `${s.base}/files/voice.wav`;
  await s.page.context().route(address, (route) => route.fulfill({ contentType: 'audio/wav', body: soundOnlyWav() }));
  const assets = [asset('voice.mp4', 'video', '/files/voice.wav'), asset('clip.mp4', 'video')];
  const layout = [{ type: 'summary' }, { type: 'media' }, { type: 'custom', title: '视频卡', files: ['voice', 'clip'] }];
  const preview = s.preview();
  try {
    for (const [locale, text] of [['zh-CN', 'voice.mp4 无法在这里播放在系统浏览器中打开'], ['en', 'voice.mp4 cannot be played hereOpen in the system browser']]) {
      await show({ locale, assets, layout });
      assert.deepEqual(await failedVideoLines(preview, 2, '#preview-page'), [[text, address, '_blank'], [text, address, '_blank']], locale);
      // The playable clip has loaded its data too and stays a video, in its tile and on its card.
      await preview.waitForFunction(() => [...document.querySelectorAll('video')].every((v) => v.readyState >= HTMLMediaElement.HAVE_CURRENT_DATA));
      assert.equal(await frame.locator('.asset-tile video, .product-video-card video').count(), 2, locale);
    }
  } finally {
    await s.page.context().unroute(address);
  }
});

test('a document opens in a new window without an opener and leaves the preview as it was', async () => {
  await show();
  const before = await frame.locator('#preview-page').innerHTML();
  const context = s.page.context();
  const [request, popup] = await Promise.all([
    context.waitForEvent('request', (r) => r.url().endsWith('/manual.json')),
    context.waitForEvent('page'),
    frame.locator('.product-file-row').click(),
  ]);
  assert.equal(request.url(), `${s.base}/files/manual.json`);
  assert.notEqual(popup, s.page);
  await popup.waitForLoadState();
  assert.equal(await popup.evaluate(() => window.opener), null);
  if (!popup.isClosed()) await popup.close();
  assert.equal(await frame.locator('#preview-page').innerHTML(), before);
});

test('English locale and light theme relabel the page and its colours', async () => {
  await show({ locale: 'en', theme: 'light' });
  const root = frame.locator('html');
  assert.equal(await root.getAttribute('data-theme'), 'light');
  assert.equal(await frame.locator('body').evaluate((b) => getComputedStyle(b).backgroundColor), 'rgb(246, 248, 250)');
  assert.deepEqual((await texts('#preview-page > .section-title')).slice(0, 6),
    ['Overview', 'Photos / Videos', 'Template', '电气', 'Manufacturer', 'My devices']);
  assert.deepEqual(await texts('.tpl-head'), ['主Current v1.0.0', 'tpl-bTemplate file missing']);
  assert.equal(await frame.locator('.dev-sub').textContent(), 'Acme · Model HV-100');
  assert.deepEqual(await frame.locator('.asset-tile').evaluateAll((tiles) => tiles.map((b) => b.getAttribute('aria-label'))),
    ['Image：cover.png', 'Image：photo.png', 'Image：detail.png', 'Video：clip.mp4']);
  await frame.locator('.product-image-card').first().click();
  await frame.getByRole('button', { name: 'Close' }).click();
  await frame.locator('.product-group-card').click();
  assert.equal(await frame.locator('.preview-group-head .btn-link').textContent(), '← Back');
  await show({ theme: 'nope', locale: 'fr' });
  assert.equal(await root.getAttribute('data-theme'), 'dark');
  assert.equal(await frame.locator('#preview-page > .section-title').first().textContent(), '简介');
});

test('asset addresses that would leave the server origin are not used', async () => {
  const foreign = [asset('evil1.png', 'image', '.evil.com/x.png'), asset('evil2.png', 'image', '@evil.com/x.png'),
    asset('evil3.pdf', 'file', 'javascript:alert(1)'), asset('evil4.mp4', 'video', ':8443/x.mp4')];
  await show({
    assets: [...foreign, asset('photo.png', 'image')],
    layout: [{ type: 'summary' }, { type: 'media' }, { type: 'image', file: 'evil2' },
      { type: 'custom', title: '外链', files: ['evil1', 'evil2', 'evil3', 'evil4'] },
      { type: 'group', id: 'g', title: '组', coverFile: 'evil1', items: [{ type: 'file', file: 'evil3' }] }],
  });
  assert.deepEqual(await srcs(), [`${s.base}/files/photo.png`]);
  assert.equal(await frame.locator('.product-file-row, .product-group-cover').count(), 0);
  await frame.locator('.product-group-card').click();
  await frame.locator('.preview-group-head').waitFor();
  assert.equal(await frame.locator('.product-file-row').count(), 0);
  assert.deepEqual(s.refused, []);
});

test('markup in texts shows literally', async () => {
  const markup = '<img src=x onerror="parent.parent.pwned=1"><b>粗</b>';
  await show({
    model: { id: 'HV-1', name: markup, summary: `<i>简介</i> ${serial + 1}` },
    maker: { name: '<u>Acme</u>' },
    layout: [{ type: 'summary' }, { type: 'maker' }, { type: 'text', title: markup, body: '<script>x()</script>' },
      { type: 'group', id: 'g', title: markup, items: [] }],
  });
  assert.equal(await frame.locator('.dev-title').textContent(), markup);
  assert.equal(await frame.locator('#preview-page > .section-title').nth(2).textContent(), markup);
  assert.equal(await frame.locator('.product-group-title').textContent(), markup);
  assert.equal(await frame.locator('#preview-page b, #preview-page i, #preview-page u, #preview-page script, #preview-page img').count(), 0);
  await frame.locator('.product-group-card').click();
  assert.equal(await frame.locator('.preview-group-head .card-title').textContent(), markup);
  assert.equal(await s.page.evaluate(() => window.pwned), undefined);
});

test('messages from other windows, of other types or without object data draw nothing', async () => {
  const drawn = await show();
  const stray = message({ model: { id: 'STRAY', name: '不该出现' } });
  await s.page.evaluate((m) => window.harness.sendFromOther(m), stray);
  await s.page.evaluate((m) => window.harness.sendFromSelf(m), stray);
  await s.send({ ...stray, type: 'halvesta-preview' });
  await s.send('halvesta-product-preview');
  await s.send([stray]);
  const marker = await show();
  assert.notEqual(marker.model.summary, drawn.model.summary);
  assert.equal(await frame.getByText('不该出现').count(), 0);
});

test('before its first message the page wears the system theme, later the last sent one', async () => {
  const p = await openProductPreview({ beforeLoad: (tab) => tab.emulateMedia({ colorScheme: 'light' }) });
  const state = () => p.preview().evaluate(() => ({
    theme: document.documentElement.getAttribute('data-theme'),
    title: document.title,
    stored: localStorage.getItem('halvesta_theme'),
    children: document.getElementById('preview-page').children.length,
  }));
  try {
    assert.deepEqual(await state(), { theme: 'light', title: '产品页预览', stored: null, children: 0 });
    await p.send({ type: 'halvesta-product-preview', theme: 'dark', model: { id: 'M-1' } });
    await p.frame.locator('.device-head').waitFor();
    await p.preview().evaluate(() => location.reload());
    await p.waitFor('halvesta-product-preview-ready', 2);
    assert.deepEqual(await state(), { theme: 'dark', title: '产品页预览', stored: 'dark', children: 0 });
  } finally {
    await p.close();
  }
});
