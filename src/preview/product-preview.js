// Product preview frame: draws the product page that the designer sends in
// each message, with a full-screen viewer for pictures and videos and group
// pages opened in place. It holds no data of its own and calls no server.
(function (global) {
  'use strict';

  const App = global.App;
  const { el, clear } = App.ui;
  const productPage = App.productPage;
  const t = (source) => App.i18n.t(source);

  const MESSAGE_TYPE = 'halvesta-product-preview';
  const READY_TYPE = 'halvesta-product-preview-ready';

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const textOf = (v) => (v === null || v === undefined ? '' : String(v));
  const listOf = (v) => (Array.isArray(v) ? v : []);

  let current = null;

  const pageElement = () => document.getElementById('preview-page');

  function openViewer(asset, address) {
    const layer = document.getElementById('layer');
    if (!layer) return;
    const media = asset.kind === 'video'
      ? el('video', {
        class: 'asset-viewer-media', src: address, controls: true, autoplay: true, playsinline: true,
      })
      : el('img', { class: 'asset-viewer-media', src: address, alt: textOf(asset.filename) });
    const viewer = el('div', { class: 'asset-viewer' });
    const close = () => {
      try {
        if (typeof media.pause === 'function') media.pause();
      } catch {
        // A medium that cannot pause is removed all the same.
      }
      viewer.remove();
    };
    viewer.append(media, el('button', {
      class: 'asset-viewer-close', type: 'button', 'aria-label': t('关闭'), text: '×', onClick: close,
    }));
    viewer.addEventListener('click', (event) => {
      if (event.target === viewer) close();
    });
    layer.append(viewer);
  }

  // Documents open outside the preview: a new top-level window without an
  // opener, which the host hands to the system browser.
  function openFile(asset, address) {
    const link = el('a', { href: address, target: '_blank', rel: 'noopener noreferrer' });
    document.body.append(link);
    link.click();
    link.remove();
  }

  // The file name of the asset at an address of the message drawn last.
  function fileNameAt(address) {
    const message = current;
    const asset = message && listOf(message.assets)
      .find((a) => isObject(a) && productPage.assetAddress(message.base, a.url) === address);
    return asset ? textOf(asset.filename) : '';
  }

  function assetContext(message) {
    return {
      assets: listOf(message.assets),
      assetUrl: (asset) => productPage.assetAddress(message.base, asset.url),
      onAssetClick: openViewer,
      onFileClick: openFile,
    };
  }

  function renderDevicesPlaceholder(host) {
    host.append(
      el('div', { class: 'section-title', text: t('我的设备') }),
      el('div', { class: 'muted', text: t('你名下还没有这个机型的设备') }),
    );
  }

  function modelHead(model, maker) {
    const iconName = typeof model.icon === 'string' && model.icon ? model.icon : 'products';
    const makerPart = maker ? `${textOf(maker.name)} · ` : '';
    return el('div', { class: 'device-head' }, [
      el('div', { class: 'dev-icon' }, App.ui.icon(iconName, 30)),
      el('div', null, [
        el('div', { class: 'dev-title', text: textOf(model.name) || textOf(model.id) }),
        el('div', { class: 'dev-sub', text: `${makerPart}${t('机型')} ${textOf(model.id)}` }),
      ]),
      el('span'),
    ]);
  }

  function showFailure(error) {
    console.error('[product preview] 渲染失败', error);
    const page = pageElement();
    clear(page);
    const detail = error && error.message ? error.message : String(error);
    page.append(el('div', { class: 'empty' }, [
      el('div', { class: 'big', text: '⚠' }),
      el('div', { text: `预览渲染失败：${detail}` }),
    ]));
  }

  function openGroup(group) {
    const message = current;
    if (!message) return;
    const page = pageElement();
    clear(page);
    page.append(el('div', { class: 'preview-group-head' }, [
      el('button', {
        class: 'btn-link', type: 'button', text: `← ${t('返回')}`, onClick: () => draw(message),
      }),
      el('div', { class: 'card-title', text: textOf(group.title) }),
    ]));
    productPage.renderGroupPage(page, assetContext(message), group);
  }

  function draw(message) {
    current = message;
    try {
      App.theme.set(message.theme === 'light' ? 'light' : 'dark');
      App.i18n.setLocale(message.locale === 'en' ? 'en' : 'zh-CN');
      const page = pageElement();
      clear(page);
      const model = { ...(isObject(message.model) ? message.model : {}), productLayout: listOf(message.layout) };
      const maker = isObject(message.maker) ? message.maker : null;
      page.append(modelHead(model, maker));
      productPage.render(page, {
        ...assetContext(message),
        model,
        maker,
        templates: listOf(message.templates),
        openGroup,
        renderDevices: renderDevicesPlaceholder,
      });
    } catch (error) {
      showFailure(error);
    }
  }

  // A top-level page has no editor: its parent is itself, so nothing counts.
  const parent = global.parent !== global ? global.parent : null;

  global.addEventListener('message', (event) => {
    if (!parent || event.source !== parent || event.origin !== global.location.origin) return;
    const data = event.data;
    if (!isObject(data) || data.type !== MESSAGE_TYPE) return;
    draw(data);
  });

  if (parent) parent.postMessage({ type: READY_TYPE }, global.location.origin);

  // A video the web view cannot play says so, with its name and the link
  // that opens it, as on the desktop pages, in the preview's language.
  import('../js/video-fallback.js').then(({ watchVideos }) => watchVideos(global.document, { nameAt: fileNameAt, t }));
  // Its pictures and links stay inside the program, as the desktop's do.
  import('../js/drag-out.js').then(({ keepDragsInside }) => keepDragsInside(global.document));
})(window);
