// Product page renderer: layout rules, file stems, asset addresses and the
// card rules, drawn into a small element tree instead of a browser page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPreview } from './load.mjs';

// Element stand-in with the kit builder's rules: falsy attribute values are
// skipped, `text` is text content, `on…` functions become listeners.
function fakeEl(tag, attrs, children) {
  const node = {
    tag, attrs: {}, listeners: {}, children: [], text: '',
    append(...nodes) { this.children.push(...nodes); },
  };
  for (const [key, value] of Object.entries(attrs || {})) {
    if (value === null || value === undefined || value === false) continue;
    if (key === 'text') node.text = String(value);
    else if (key.startsWith('on') && typeof value === 'function') node.listeners[key.slice(2).toLowerCase()] = value;
    else node.attrs[key] = String(value);
  }
  const add = (child) => {
    if (child === null || child === undefined || child === false) return;
    if (Array.isArray(child)) child.forEach(add);
    else node.children.push(typeof child === 'object' ? child : { tag: '#text', text: String(child), children: [] });
  };
  add(children);
  return node;
}

const host = () => fakeEl('div');
const classOf = (node) => node.attrs?.class || '';
const walk = (node, out = []) => { out.push(node); node.children.forEach((c) => walk(c, out)); return out; };
const find = (node, cls) => walk(node).filter((n) => classOf(n).split(' ').includes(cls));
const textIn = (node) => node.text + node.children.map(textIn).join('');
const shape = (root) => root.children.map((n) => `${classOf(n)}${n.text ? `:${n.text}` : ''}`);

function load() {
  const { App } = loadPreview(
    ['js/core/pref.js', 'js/core/i18n.js', 'js/render/product-page.js'],
    { globals: { URL, App: { ui: { el: fakeEl } } } },
  );
  return App.productPage;
}

const pp = load();

const ASSETS = [
  { filename: 'cover.png', kind: 'image', url: '/f/cover.png' },
  { filename: 'photo.png', kind: 'image', url: '/f/photo.png' },
  { filename: 'photo.jpg', kind: 'image', url: '/f/photo.jpg' },
  { filename: 'manual.PDF', kind: 'file', url: '/f/manual.PDF' },
  { filename: 'demo.mp4', kind: 'video', url: '/f/demo.mp4' },
  { filename: 'plain.bin', url: '/f/plain.bin' },
];

function draw(layout, extra = {}) {
  const root = host();
  pp.render(root, {
    model: { productLayout: layout, summary: '', specs: [], ...extra.model },
    assets: ASSETS,
    assetUrl: (a) => `https://srv${a.url}`,
    ...extra.ctx,
  });
  return root;
}

test('the constants list the default cards and every card type in order', () => {
  assert.deepEqual([...pp.DEFAULT_LAYOUT].map((c) => c.type),
    ['summary', 'media', 'templates', 'specs', 'maker', 'devices']);
  assert.deepEqual([...pp.CARD_TYPES], ['summary', 'media', 'templates', 'specs', 'maker', 'devices',
    'text', 'image', 'custom', 'group', 'button']);
  assert.ok(Object.isFrozen(pp.DEFAULT_LAYOUT) && Object.isFrozen(pp.DEFAULT_LAYOUT[0]));
});

test('absent, empty and unrecognised layouts fall back to the default one', () => {
  const cases = [
    undefined, null, {}, { productLayout: null }, { productLayout: 'summary' }, { productLayout: [] },
    { productLayout: [{ type: 'nope' }, null, 5, 'text', [], { type: 'constructor' }, { type: '__proto__' }] },
  ];
  for (const model of cases) assert.equal(pp.layoutOf(model), pp.DEFAULT_LAYOUT, JSON.stringify(model));
  const kept = pp.layoutOf({ productLayout: [{ type: 'nope' }, { type: 'text', title: 'a' }, { type: 'Text' }] });
  assert.deepEqual(JSON.parse(JSON.stringify(kept)), [{ type: 'text', title: 'a' }]);
});

test('file stems cut at the last dot that does not lead the name', () => {
  const cases = [['manual.en.pdf', 'manual.en'], ['README', 'README'], ['.env', '.env'],
    ['  photo.png  ', 'photo'], ['a.', 'a'], ['', ''], [undefined, '']];
  for (const [name, stem] of cases) assert.equal(pp.stemOf(name), stem, String(name));
});

test('references find assets by stem without case, the last match winning', () => {
  const cases = [
    ['Manual', 'manual.PDF'], [' Manual ', 'manual.PDF'], ['manual.pdf', null], ['photo', 'photo.jpg'],
    ['PHOTO', 'photo.jpg'], ['', null], ['   ', null], [42, null], [null, null], ['missing', null],
  ];
  for (const [ref, filename] of cases) {
    assert.equal(pp.findAsset(ASSETS, ref)?.filename ?? null, filename, String(ref));
  }
  assert.equal(pp.findAsset(null, 'photo'), null);
});

test('groups are found by exact id, the last one winning', () => {
  const model = { productLayout: [
    { type: 'group', id: 'g', title: 'first' }, { type: 'group', id: 'g', title: 'second' },
    { type: 'group', title: 'no id' }, { type: 'text', id: 'x' },
  ] };
  assert.equal(pp.findGroup(model, 'g').title, 'second');
  for (const id of ['G', ' g', 'x', undefined, null]) assert.equal(pp.findGroup(model, id), null, String(id));
  assert.equal(pp.findGroup({}, 'g'), null);
});

test('asset addresses join base and path and never leave the base origin', () => {
  const cases = [
    ['https://api.example.com', '/files/a.png', 'https://api.example.com/files/a.png'],
    ['https://api.example.com///', '/files/a.png', 'https://api.example.com/files/a.png'],
    ['http://127.0.0.1:8787/', '/f/x.mp4', 'http://127.0.0.1:8787/f/x.mp4'],
    ['https://api.example.com', '.evil.com/x', ''],
    ['https://api.example.com', '@evil.com/x', ''],
    ['https://api.example.com', ':8443/x', ''],
    ['https://api.example.com', 'javascript:alert(1)', ''],
    ['javascript:alert(1)//', '/x', ''],
    ['https://api.example.com/v1/', '/f/a b.png', 'https://api.example.com/v1/f/a%20b.png'],
    // Doubled or backward slashes after the host stay paths on the same server.
    ['https://api.example.com', '//evil.com/x', 'https://api.example.com//evil.com/x'],
    ['https://api.example.com', '\\evil.com/x', 'https://api.example.com/evil.com/x'],
    ['https://api.example.com', '\t@evil.com/x', ''],
    ['ftp://files.example.com', '/x', ''],
    ['', '/files/a.png', ''],
    [undefined, undefined, ''],
  ];
  for (const [base, path, address] of cases) assert.equal(pp.assetAddress(base, path), address, `${base} ${path}`);
});

test('a custom card shows its rows alone, else its files and body', () => {
  const rows = [{ label: '功率', value: '1200 W' }, { label: '', value: '' }, 'junk'];
  const cases = [
    [{ title: ' 参数 ', rows, body: 'hidden', files: ['cover'] }, ['section-title:参数', 'card']],
    [{ rows: [{ label: '' }, {}], body: ' 说明\n第二行 ', files: ['cover'] },
      ['product-image-card', 'card']],
    [{ files: [], file: 'cover' }, ['product-image-card']],
    [{ files: ['manual'], file: 'cover' }, ['product-file-row']],
    [{ files: ['demo', 'plain', 'gone', null] }, ['card product-video-card', 'product-file-row']],
  ];
  for (const [data, expected] of cases) {
    assert.deepEqual(shape(draw([{ type: 'custom', ...data }])), expected, JSON.stringify(data));
  }
  const withRows = draw([{ type: 'custom', rows }]);
  assert.deepEqual(find(withRows, 'row').map(textIn), ['功率1200 W']);
  assert.equal(find(draw([{ type: 'custom', body: 'a\nb' }]), 'product-text-body')[0].text, 'a\nb');
});

test('stems and reference objects draw the same pictures', () => {
  const srcs = (files) => walk(draw([{ type: 'custom', files }])).filter((n) => n.tag === 'img').map((n) => n.attrs.src);
  assert.deepEqual(srcs(['cover', 'photo']), srcs([{ file: 'cover' }, { file: 'photo', title: 'x' }]));
  assert.deepEqual(srcs(['photo']), ['https://srv/f/photo.jpg']);
});

test('legacy sections show rows, else body, and leave empty sections out', () => {
  const root = draw([{ type: 'custom', sections: [
    { title: 'A', rows: [{ label: 'k', value: 'v' }], body: 'not shown' },
    { title: 'B', body: 'text' }, { title: 'C', rows: [{}] }, {}, 'junk',
  ] }]);
  const [sections] = find(root, 'product-sections');
  assert.deepEqual(sections.children.map(textIn), ['Akv', 'Btext', 'C']);
});

test('an asset without a kind is a picture in the gallery and a document in a card', () => {
  const gallery = find(draw([{ type: 'media' }]), 'asset-tile').map((n) => n.attrs['aria-label']);
  assert.deepEqual(gallery, ['图片：cover.png', '图片：photo.png', '图片：photo.jpg', '视频：demo.mp4', '图片：plain.bin']);
  assert.deepEqual(shape(draw([{ type: 'custom', files: ['plain'] }])), ['product-file-row']);
});

test('assets whose address cannot be used draw nothing', () => {
  const ctx = { assetUrl: (a) => (a.filename === 'cover.png' ? '' : `https://srv${a.url}`) };
  assert.deepEqual(shape(draw([{ type: 'image', file: 'cover' }], { ctx })), []);
  assert.equal(find(draw([{ type: 'media' }], { ctx }), 'asset-tile').length, 4);
  assert.equal(find(draw([{ type: 'group', title: 'g', coverFile: 'cover' }], { ctx }), 'product-group-cover').length, 0);
});

test('template badges show the version, a missing file or nothing', () => {
  const templates = [
    { templateId: 't1', shortName: 'S', title: 'T', currentVersion: '1.2.0' },
    { templateId: 't2', title: 'T2', currentVersion: null },
    { templateId: 't3' },
  ];
  const root = draw([{ type: 'templates' }], { ctx: { templates } });
  assert.deepEqual(find(root, 'tpl-head').map(textIn), ['S当前 V1.2.0', 'T2模板文件不在', 't3']);
  assert.deepEqual(find(root, 'badge-warn').length, 1);
  assert.deepEqual(shape(draw([{ type: 'templates' }], { ctx: { templates: [] } })), []);
});

test('specs, maker and summary cards draw their data rows', () => {
  const model = { summary: '简介文字', specs: [
    { group: '电气', items: [{ label: '电压', value: '220', unit: 'V' }, { label: '频率', value: '50' }] },
    { group: '空', items: [] }, { items: [{ label: 'x', value: 'y' }] },
  ] };
  const maker = { name: 'Acme', intro: '做冰箱' };
  const root = draw([{ type: 'summary' }, { type: 'specs' }, { type: 'maker' }], { model, ctx: { maker } });
  assert.deepEqual(find(root, 'section-title').map((n) => n.text), ['简介', '电气', '参数', '厂商']);
  assert.deepEqual(find(root, 'row').map(textIn), ['电压220 V', '频率50', 'xy', '名称Acme', '简介做冰箱']);
  assert.equal(find(root, 'text-wrap').length, 2);
  assert.deepEqual(shape(draw([{ type: 'maker' }, { type: 'summary' }])), []);
});

test('buttons open their group, or are disabled when no group matches', () => {
  const opened = [];
  const layout = [{ type: 'group', id: 'care', title: '保养' }, { type: 'button', text: '看看', groupId: 'care' },
    { type: 'button', text: '大小写', groupId: 'Care' }, { type: 'button', text: '空格', groupId: ' care ' }];
  const root = draw(layout, { ctx: { openGroup: (g) => opened.push(g.title) } });
  const buttons = walk(root).filter((n) => classOf(n).startsWith('btn '));
  assert.deepEqual(buttons.map((b) => [b.text, 'disabled' in b.attrs]), [['看看', false], ['大小写', true], ['空格', true]]);
  buttons[0].listeners.click();
  find(root, 'product-group-card')[0].listeners.click();
  assert.deepEqual(opened, ['保养', '保养']);
});

test('the devices card is drawn in place by the host, or not at all', () => {
  const layout = [{ type: 'text', title: 'a' }, { type: 'devices' }, { type: 'text', title: 'b' }];
  const renderDevices = (h) => h.append(fakeEl('div', { class: 'mine' }));
  assert.deepEqual(shape(draw(layout, { ctx: { renderDevices } })), ['section-title:a', 'mine', 'section-title:b']);
  assert.deepEqual(shape(draw(layout)), ['section-title:a', 'section-title:b']);
});

test('a group page shows its summary and items by the item type', () => {
  const root = host();
  const clicks = [];
  pp.renderGroupPage(root, {
    assets: ASSETS, assetUrl: (a) => `https://srv${a.url}`,
    onFileClick: (a, address) => clicks.push(address),
  }, {
    summary: '概要', items: [
      { type: 'text', title: ' 标题 ', body: '正文' }, { type: 'text', title: ' ', body: '' },
      { type: 'file', file: 'cover', title: '封面说明' }, { type: 'image', file: 'photo' },
      { type: 'video', file: 'demo' }, { type: 'image', file: 'gone' }, { file: 'cover' }, null,
    ],
  });
  assert.deepEqual(shape(root), ['card', 'section-title:标题', 'card', 'product-file-row',
    'product-image-card', 'card product-video-card']);
  const fileRow = find(root, 'product-file-row')[0];
  assert.equal(textIn(fileRow), '📄封面说明cover.png›');
  fileRow.listeners.click();
  assert.deepEqual(clicks, ['https://srv/f/cover.png']);
});

// One line per element: tag, attributes in order, text; children indented.
const markup = (node, depth = 0) => [
  `${'  '.repeat(depth)}${node.tag}${Object.entries(node.attrs || {}).map(([k, v]) => ` ${k}=${v}`).join('')}${node.text ? ` "${node.text}"` : ''}`,
  ...node.children.flatMap((child) => markup(child, depth + 1)),
];

test('asset blocks, gallery tiles and group cards carry their exact markup', () => {
  const nameless = { kind: 'image', url: '/f/x.png', filename: '' };
  const cases = [
    [[{ type: 'image', file: 'cover' }], [
      'button class=product-image-card type=button aria-label=cover.png',
      '  img src=https://srv/f/cover.png alt=cover.png loading=lazy']],
    [[{ type: 'custom', files: ['demo'] }], [
      'div class=card product-video-card',
      '  video src=https://srv/f/demo.mp4 controls=true preload=metadata playsinline=true']],
    [[{ type: 'custom', files: [{ file: 'manual', title: ' 说明书 ' }] }], [
      'button class=product-file-row type=button',
      '  span class=product-file-icon "📄"',
      '  div class=product-file-main',
      '    div class=product-file-name "说明书"',
      '    div class=product-file-meta muted "manual.PDF"',
      '  span class=row-go aria-hidden=true "›"']],
    [[{ type: 'group', id: 'g', title: '组', summary: ' 概要 ', coverFile: 'cover' }], [
      'button class=product-group-card type=button',
      '  img class=product-group-cover src=https://srv/f/cover.png alt=组 loading=lazy',
      '  div class=product-group-main',
      '    div class=product-group-title "组"',
      '    div class=product-group-summary "概要"',
      '  span class=row-go aria-hidden=true "›"']],
    [[{ type: 'text', title: ' 标题 ', body: ' 正文 ' }], [
      'div class=section-title "标题"', 'div class=card', '  div class=muted text-wrap "正文"']],
  ];
  for (const [layout, expected] of cases) {
    assert.deepEqual(draw(layout).children.flatMap((n) => markup(n)), expected, JSON.stringify(layout));
  }
  const gallery = find(draw([{ type: 'media' }], { ctx: { assets: [ASSETS[4], nameless] } }), 'asset-tile');
  assert.deepEqual(gallery.flatMap((n) => markup(n)), [
    'button class=asset-tile type=button aria-label=视频：demo.mp4',
    '  div class=asset-media',
    '    video src=https://srv/f/demo.mp4 preload=metadata muted=true playsinline=true',
    '    span class=asset-play aria-hidden=true "▶"',
    '  span class=asset-caption "demo.mp4"',
    'button class=asset-tile type=button aria-label=图片',
    '  img src=https://srv/f/x.png alt= loading=lazy',
  ]);
  const image = draw([{ type: 'image', file: 'x' }], { ctx: { assets: [{ ...nameless, filename: ' ' }] } });
  assert.equal(image.children.length, 0, 'a blank file name has no stem to refer to');
});
