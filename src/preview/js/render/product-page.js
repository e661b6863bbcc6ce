// Product page renderer: draws a model's product page from its layout, as
// the phone's product library shows it. It only draws; where assets come
// from, what taps do and how group pages open is the caller's context.
(function (global) {
  'use strict';

  const App = global.App || (global.App = {});
  const el = App.ui.el;
  const t = (source) => App.i18n.t(source);

  const CARD_TYPES = Object.freeze([
    'summary', 'media', 'templates', 'specs', 'maker', 'devices',
    'text', 'image', 'custom', 'group', 'button',
  ]);

  // Shared with every caller, so it is frozen: nobody can change the
  // fallback page for the next model by editing a returned layout.
  const DEFAULT_LAYOUT = Object.freeze(
    ['summary', 'media', 'templates', 'specs', 'maker', 'devices']
      .map((type) => Object.freeze({ type })),
  );

  const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const textOf = (v) => (v === null || v === undefined ? '' : String(v));
  const trimmed = (v) => textOf(v).trim();
  const call = (fn, ...args) => (typeof fn === 'function' ? fn(...args) : undefined);

  // A file name's stem: trimmed, cut before the last dot unless that dot
  // leads the name ("manual.en.pdf" -> "manual.en", ".env" -> ".env").
  function stemOf(filename) {
    const name = trimmed(filename);
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
  }

  // The asset a reference names: stems compared without case, the last
  // listed asset wins, a reference still carrying its extension misses.
  function findAsset(assets, reference) {
    if (typeof reference !== 'string' || !Array.isArray(assets)) return null;
    const key = reference.trim().toLowerCase();
    if (!key) return null;
    let found = null;
    for (const asset of assets) {
      if (isObject(asset) && stemOf(asset.filename).toLowerCase() === key) found = asset;
    }
    return found;
  }

  // An asset's address on the server: the base without trailing slashes,
  // then the asset path. A path that would lead off the base's origin
  // ("@evil.com/x", ".evil.com/x") or a base that is no web address gives ''.
  function assetAddress(base, path) {
    const root = textOf(base).replace(/\/+$/, '');
    try {
      const origin = new URL(root).origin;
      const address = new URL(root + textOf(path));
      if (!/^https?:$/.test(address.protocol) || address.origin !== origin) return '';
      return address.href;
    } catch {
      return '';
    }
  }

  function layoutOf(model) {
    const layout = isObject(model) ? model.productLayout : undefined;
    if (!Array.isArray(layout) || layout.length === 0) return DEFAULT_LAYOUT;
    const known = layout.filter((card) => isObject(card) && CARD_TYPES.includes(card.type));
    return known.length ? known : DEFAULT_LAYOUT;
  }

  function findGroup(model, groupId) {
    if (typeof groupId !== 'string') return null;
    let found = null;
    for (const card of layoutOf(model)) {
      if (card.type === 'group' && card.id === groupId) found = card;
    }
    return found;
  }

  // ---- building blocks ----

  const sectionTitle = (text) => el('div', { class: 'section-title', text });
  const card = (children, className) => el('div', { class: className || 'card' }, children);
  const mutedText = (text, className) => el('div', { class: `muted ${className}`, text });

  // rows: [{ label, value, wrap }]
  function rowsBlock(rows) {
    return el('div', { class: 'rows' }, rows.map((row) => el('div', { class: 'row row-wide' }, [
      el('div', { class: 'row-label', text: textOf(row.label) }),
      el('div', { class: row.wrap ? 'row-value text-wrap' : 'row-value', text: textOf(row.value) }),
    ])));
  }

  // Parameter rows from layout data: objects with a label or a value.
  function paramRows(rows) {
    if (!Array.isArray(rows)) return [];
    return rows
      .filter((row) => isObject(row) && (textOf(row.label) !== '' || textOf(row.value) !== ''))
      .map((row) => ({ label: row.label, value: row.value }));
  }

  // The asset a reference names together with its address; null when the
  // asset is unknown or its address cannot be used, so nothing is drawn.
  function resolve(ctx, reference) {
    const asset = findAsset(ctx.assets, reference);
    if (!asset) return null;
    const address = textOf(call(ctx.assetUrl, asset));
    return address ? { asset, address } : null;
  }

  function assetBlock(ctx, { asset, address }, type, title) {
    const name = textOf(asset.filename);
    if (type === 'image') {
      return el('button', {
        class: 'product-image-card', type: 'button', 'aria-label': name || t('图片'),
        onClick: () => call(ctx.onAssetClick, asset, address),
      }, el('img', { src: address, alt: name, loading: 'lazy' }));
    }
    if (type === 'video') {
      return el('div', { class: 'card product-video-card' },
        el('video', { src: address, controls: true, preload: 'metadata', playsinline: true }));
    }
    return el('button', {
      class: 'product-file-row', type: 'button',
      onClick: () => call(ctx.onFileClick, asset, address),
    }, [
      el('span', { class: 'product-file-icon', text: '📄' }),
      el('div', { class: 'product-file-main' }, [
        el('div', { class: 'product-file-name', text: trimmed(title) || name }),
        el('div', { class: 'product-file-meta muted', text: name }),
      ]),
      el('span', { class: 'row-go', 'aria-hidden': 'true', text: '›' }),
    ]);
  }

  function galleryTile(ctx, { asset, address }) {
    const name = textOf(asset.filename);
    const isVideo = asset.kind === 'video';
    const label = t(isVideo ? '视频' : '图片') + (name ? `：${name}` : '');
    let media;
    if (isVideo) {
      const video = el('video', { src: address, preload: 'metadata', muted: true, playsinline: true });
      video.muted = true;
      media = el('div', { class: 'asset-media' }, [
        video, el('span', { class: 'asset-play', 'aria-hidden': 'true', text: '▶' }),
      ]);
    } else {
      media = el('img', { src: address, alt: name, loading: 'lazy' });
    }
    return el('button', {
      class: 'asset-tile', type: 'button', 'aria-label': label,
      onClick: () => call(ctx.onAssetClick, asset, address),
    }, [media, name ? el('span', { class: 'asset-caption', text: name }) : null]);
  }

  // ---- cards ----

  function drawSummary(host, ctx) {
    const summary = textOf(ctx.model.summary);
    if (!summary) return;
    host.append(sectionTitle(t('简介')), card(mutedText(summary, 'text-wrap')));
  }

  function drawMedia(host, ctx) {
    const assets = Array.isArray(ctx.assets) ? ctx.assets : [];
    const tiles = assets
      .filter((a) => isObject(a) && (!a.kind || a.kind === 'image' || a.kind === 'video'))
      .map((asset) => ({ asset, address: textOf(call(ctx.assetUrl, asset)) }))
      .filter((item) => item.address)
      .map((item) => galleryTile(ctx, item));
    if (!tiles.length) return;
    host.append(sectionTitle(t('图片 / 视频')), el('div', { class: 'asset-gallery' }, tiles));
  }

  function templateBadge(version) {
    if (version === null) return el('span', { class: 'badge badge-warn', text: t('模板文件不在') });
    if (textOf(version) === '') return null;
    return el('span', { class: 'badge', text: t('当前 V') + textOf(version) });
  }

  function drawTemplates(host, ctx) {
    const entries = Array.isArray(ctx.templates) ? ctx.templates.filter(isObject) : [];
    if (!entries.length) return;
    host.append(sectionTitle(t('模板')));
    for (const entry of entries) {
      const name = textOf(entry.shortName) || textOf(entry.title) || textOf(entry.templateId);
      host.append(card([
        el('div', { class: 'tpl-head' }, [
          el('div', { class: 'tpl-name', text: name }), templateBadge(entry.currentVersion),
        ]),
        el('div', { class: 'tpl-id', text: textOf(entry.templateId) }),
      ]));
    }
  }

  function drawSpecs(host, ctx) {
    const groups = Array.isArray(ctx.model.specs) ? ctx.model.specs.filter(isObject) : [];
    for (const group of groups) {
      const items = Array.isArray(group.items) ? group.items.filter(isObject) : [];
      if (!items.length) continue;
      const rows = items.map((item) => {
        const unit = textOf(item.unit);
        return { label: item.label, value: textOf(item.value) + (unit ? ` ${unit}` : '') };
      });
      host.append(sectionTitle(textOf(group.group) || t('参数')), card(rowsBlock(rows)));
    }
  }

  function drawMaker(host, ctx) {
    const maker = ctx.maker;
    if (!isObject(maker)) return;
    const rows = [{ label: t('名称'), value: maker.name }];
    if (textOf(maker.intro)) rows.push({ label: t('简介'), value: maker.intro, wrap: true });
    host.append(sectionTitle(t('厂商')), card(rowsBlock(rows)));
  }

  // A title above, the body in a card; text cards wrap, group texts keep
  // their line breaks.
  function drawTitledText(host, data, bodyClass) {
    const title = trimmed(data.title);
    const body = trimmed(data.body);
    if (title) host.append(sectionTitle(title));
    if (body) host.append(card(mutedText(body, bodyClass)));
  }

  function drawText(host, ctx, data) {
    drawTitledText(host, data, 'text-wrap');
  }

  function drawImage(host, ctx, data) {
    const found = resolve(ctx, data.file);
    if (found) host.append(assetBlock(ctx, found, 'image'));
  }

  // A file reference is a stem or an object with `file` and `title`.
  const asReference = (ref) => (typeof ref === 'string' ? { file: ref } : ref);

  function fileReferences(data) {
    if (Array.isArray(data.files) && data.files.length) {
      return data.files.map(asReference).filter(isObject);
    }
    return trimmed(data.file) ? [{ file: data.file }] : [];
  }

  function sectionsCard(sections) {
    const parts = sections.filter(isObject).map((section) => {
      const title = textOf(section.title);
      const body = textOf(section.body);
      const rows = paramRows(section.rows);
      if (!title && !body && !(Array.isArray(section.rows) && section.rows.length)) return null;
      let content = null;
      if (rows.length) content = rowsBlock(rows);
      else if (body) content = mutedText(body, 'product-text-body');
      return el('div', { class: 'product-section' }, [
        title ? el('div', { class: 'product-section-title', text: title }) : null, content,
      ]);
    });
    return card(parts, 'card product-sections');
  }

  function drawCustom(host, ctx, data) {
    const title = trimmed(data.title);
    const body = trimmed(data.body);
    const rows = paramRows(data.rows);
    if (title) host.append(sectionTitle(title));
    if (rows.length) {
      host.append(card(rowsBlock(rows)));
      return;
    }
    for (const ref of fileReferences(data)) {
      const found = resolve(ctx, ref.file);
      if (found) host.append(assetBlock(ctx, found, textOf(found.asset.kind) || 'file', ref.title));
    }
    if (body) host.append(card(mutedText(body, 'product-text-body')));
    if (Array.isArray(data.sections) && data.sections.length) host.append(sectionsCard(data.sections));
  }

  function drawGroup(host, ctx, data) {
    const cover = resolve(ctx, data.coverFile);
    const title = textOf(data.title);
    const summary = trimmed(data.summary);
    host.append(el('button', {
      class: 'product-group-card', type: 'button', onClick: () => call(ctx.openGroup, data),
    }, [
      cover ? el('img', { class: 'product-group-cover', src: cover.address, alt: title, loading: 'lazy' }) : null,
      el('div', { class: 'product-group-main' }, [
        el('div', { class: 'product-group-title', text: title }),
        summary ? el('div', { class: 'product-group-summary', text: summary }) : null,
      ]),
      el('span', { class: 'row-go', 'aria-hidden': 'true', text: '›' }),
    ]));
  }

  function drawButton(host, ctx, data) {
    const group = findGroup(ctx.model, data.groupId);
    host.append(el('button', {
      class: 'btn btn-primary btn-block', type: 'button', text: textOf(data.text),
      disabled: !group, onClick: () => { if (group) call(ctx.openGroup, group); },
    }));
  }

  function drawDevices(host, ctx) {
    call(ctx.renderDevices, host);
  }

  const DRAWERS = new Map([
    ['summary', drawSummary], ['media', drawMedia], ['templates', drawTemplates],
    ['specs', drawSpecs], ['maker', drawMaker], ['devices', drawDevices],
    ['text', drawText], ['image', drawImage], ['custom', drawCustom],
    ['group', drawGroup], ['button', drawButton],
  ]);

  function render(host, ctx) {
    const context = { ...ctx, model: isObject(ctx.model) ? ctx.model : {} };
    for (const data of layoutOf(context.model)) DRAWERS.get(data.type)(host, context, data);
  }

  function renderGroupPage(host, ctx, group) {
    const data = isObject(group) ? group : {};
    const summary = trimmed(data.summary);
    if (summary) host.append(card(mutedText(summary, 'text-wrap')));
    const items = Array.isArray(data.items) ? data.items : [];
    for (const item of items) {
      if (!isObject(item) || !item.type) continue;
      if (item.type === 'text') {
        drawTitledText(host, item, 'product-text-body');
        continue;
      }
      const found = resolve(ctx, item.file);
      if (found) host.append(assetBlock(ctx, found, textOf(item.type), item.title));
    }
  }

  App.productPage = Object.freeze({
    DEFAULT_LAYOUT, CARD_TYPES, layoutOf, findGroup, render, renderGroupPage,
    stemOf, findAsset, assetAddress,
  });
})(typeof window !== 'undefined' ? window : globalThis);
