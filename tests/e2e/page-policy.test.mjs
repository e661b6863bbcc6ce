// The page policy in the real program: every page carries it; markup or code
// injected into a page runs nothing and reaches no other host; what the
// pages themselves do (both consoles, both preview frames, images from the
// API server, data: and blob: pictures) still works under it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { ROOT, startProgram, startStandin } from './lib/index.mjs';
import { ADMIN, SEED, closeProgram, logInAsDeveloper, logInAsVendor, logOut } from './lib/page-steps.mjs';
import { waitFor } from './lib/webdriver.mjs';

const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=';

// The chat service's base as this build was configured.
function builtAiBase(edition) {
  const cache = readFileSync(join(ROOT, `build-e2e-${edition}`, 'CMakeCache.txt'), 'utf8');
  return /^HALVESTA_AI_BASE:STRING=(.*)$/m.exec(cache)[1];
}

// A host that no page may reach: it records every request and would hand
// out a script that marks the page, were it ever loaded.
async function startElsewhere() {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(`${req.method} ${req.url}`);
    res.writeHead(200, { 'content-type': 'text/javascript', 'access-control-allow-origin': '*' });
    res.end('window.__ran.push("elsewhere")');
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { origin: `http://127.0.0.1:${server.address().port}`, requests, close: () => new Promise((ok) => server.close(ok)) };
}

let standin;
let elsewhere;
let app;
before(async () => {
  standin = await startStandin();
  elsewhere = await startElsewhere();
  app = await startProgram({ edition: 'all' });
  // Every refusal in the main document from here on, whichever page drew.
  await app.eval(`
    window.__refused = [];
    document.addEventListener('securitypolicyviolation',
      (e) => window.__refused.push(e.effectiveDirective + ' ' + e.blockedURI));`);
});
after(async () => {
  await closeProgram(app);
  await elsewhere?.close();
  await standin?.stop();
});

const refused = () => app.eval('return window.__refused.splice(0)');

test('index.html, both preview pages and the fallback page carry the policy', async () => {
  const served = await app.evalAsync(`
    const done = arguments[0];
    Promise.all(['/index.html', '/', '/preview/index.html', '/preview/product.html', '/preview', '/no/such/page']
      .map((path) => fetch(path).then((r) => [path, r.headers.get('content-security-policy')])))
      .then(done, (e) => done(String(e)));`);
  const [[, header]] = served;
  assert.ok(header, 'index.html has a policy');
  for (const [path, policy] of served) assert.equal(policy, header, path);

  const directives = Object.fromEntries(header.split(';').map((d) => d.trim().split(/\s+/))
    .map(([name, ...sources]) => [name, sources]));
  const server = standin.origin;
  const pictures = ["'self'", server, 'data:', 'blob:'];
  assert.deepEqual(directives, {
    'default-src': ["'none'"],
    'script-src': ["'self'"],
    'style-src': ["'self'"],
    'style-src-attr': ["'unsafe-inline'"],
    'img-src': pictures,
    'media-src': pictures,
    'connect-src': [...new Set(["'self'", server, new URL(builtAiBase('all')).origin])],
    'frame-src': ["'self'"],
    'object-src': ["'none'"],
    'base-uri': ["'none'"],
    'form-action': ["'none'"],
    'frame-ancestors': ["'self'"],
  });
});

test('markup and code injected into the page run nothing and reach no other host', async (t) => {
  const api = standin.origin;
  const away = elsewhere.origin;
  // [what, the refusal the page reports, the injection]
  const cases = [
    ['an inline handler in inserted markup', 'script-src-attr', `host.innerHTML = '<img src="data:," onerror="window.__ran.push(1)">';`],
    ['a script element created at run time', 'script-src-elem', `const s = document.createElement('script'); s.textContent = 'window.__ran.push(1)'; host.append(s);`],
    ['a script inside parsed markup', 'script-src-elem', `host.append(document.createRange().createContextualFragment('<script>window.__ran.push(1)</' + 'script>'));`],
    ['a javascript: link', 'script-src-elem', `host.innerHTML = '<a href="javascript:window.__ran.push(1)">x</a>'; host.firstChild.click();`],
    ['a script from another host', 'script-src-elem', `const s = document.createElement('script'); s.src = '${away}/x.js'; host.append(s);`],
    ['a script from the API server', 'script-src-elem', `const s = document.createElement('script'); s.src = '${api}/media/x.js'; host.append(s);`],
    ['eval', 'script-src', `try { eval('window.__ran.push(1)'); } catch {}`],
    ['new Function', 'script-src', `try { new Function('window.__ran.push(1)')(); } catch {}`],
    ['a timer given code as text', 'script-src', `setTimeout('window.__ran.push(1)');`],
    ['a frame of another host', 'frame-src', `host.innerHTML = '<iframe src="${away}/frame"></iframe>';`],
    ['a frame of the API server', 'frame-src', `host.innerHTML = '<iframe src="${api}/"></iframe>';`],
    ['a plug-in object', 'object-src', `host.innerHTML = '<object data="${away}/x.swf"></object>';`],
    ['a style sheet element', 'style-src-elem', `const s = document.createElement('style'); s.textContent = '#policy-host { outline: 5px solid red }'; host.append(s);`],
    ['a style sheet from another host', 'style-src-elem', `host.innerHTML = '<link rel="stylesheet" href="${away}/x.css">';`],
    ['a base address', 'base-uri', `host.innerHTML = '<base href="${away}/">';`],
    ['a form sent away', 'form-action', `host.innerHTML = '<form method="post" action="${api}/api/x"></form>'; host.firstChild.submit();`],
    ['a connection to another host', 'connect-src', `fetch('${away}/f').catch(() => {});`],
    ['a beacon to another host', 'connect-src', `navigator.sendBeacon('${away}/beacon', 'x');`],
    ['a picture from another host', 'img-src', `host.innerHTML = '<img src="${away}/x.png">';`],
    ['a video from another host', 'media-src', `host.innerHTML = '<video src="${away}/x.mp4"></video>';`],
    ['a font from another host', 'font-src', `host.innerHTML = '<link rel="preload" as="font" href="${away}/x.woff2">';`],
  ];
  for (const [what, directive, injection] of cases) {
    await t.test(what, async () => {
      await app.eval(`
        window.__ran = [];
        document.getElementById('policy-host')?.remove();
        const host = document.createElement('div');
        host.id = 'policy-host';
        document.body.append(host);
        ${injection}`);
      await waitFor(async () => (await app.eval('return window.__refused')).some((r) => r.startsWith(`${directive} `)),
        `a ${directive} refusal`);
      assert.deepEqual(await app.eval('return window.__ran'), []);
      assert.equal(await app.eval("return getComputedStyle(document.getElementById('policy-host')).outlineStyle"), 'none');
      assert.equal(await app.eval('return document.baseURI'), 'halvesta://localhost/index.html');
      assert.equal(await app.session.url(), 'halvesta://localhost/index.html');
      await refused();
    });
  }
  await app.eval("document.getElementById('policy-host')?.remove()");
  assert.deepEqual(elsewhere.requests, []);
});

test('style attributes, pictures from the API server, data: and blob: pictures and the two services are allowed', async () => {
  const aiBase = builtAiBase('all');
  // The chat service is only called when it runs on this machine.
  const aiAddress = ['127.0.0.1', 'localhost'].includes(new URL(aiBase).hostname) ? `${aiBase}/models` : null;
  const seen = await app.evalAsync(`
    const [server, pixel, aiAddress, done] = arguments;
    const host = document.createElement('div');
    host.innerHTML = '<p id="styled" style="margin-left: 7px">styled</p>';
    document.body.append(host);
    const picture = (src) => new Promise((ok) => {
      const img = new Image();
      img.onload = () => ok(img.naturalWidth > 0);
      img.onerror = () => ok(false);
      img.src = src;
      host.append(img);
    });
    (async () => {
      const fromServer = await fetch(server + '/media/oven-cover.png');
      const blob = URL.createObjectURL(await fromServer.blob());
      // Whatever the service answers, the policy let the call out if it refused nothing.
      if (aiAddress) await fetch(aiAddress).catch(() => {});
      const result = {
        style: getComputedStyle(host.querySelector('#styled')).marginLeft,
        server: await picture(server + '/media/oven-detail.png'),
        data: await picture(pixel),
        blob: await picture(blob),
      };
      host.remove();
      return result;
    })().then(done, (e) => done(String(e)));`, [standin.origin, PIXEL, aiAddress]);
  assert.deepEqual(seen, { style: '7px', server: true, data: true, blob: true });
  assert.deepEqual(await refused(), []);
});

// The two preview frames as the editors embed them: a frame of the program's
// own page, drawn by messages from its parent.
async function openFrame(page, readyType) {
  await app.evalAsync(`
    const [page, readyType, done] = arguments;
    const frame = document.createElement('iframe');
    frame.id = 'policy-frame';
    // In view and tall, so the frame's lazy pictures load.
    Object.assign(frame.style, { position: 'fixed', top: '0', left: '0', width: '390px', height: '2400px' });
    window.addEventListener('message', function ready(e) {
      if (e.source !== frame.contentWindow || e.data?.type !== readyType) return;
      window.removeEventListener('message', ready);
      window.__frameRefused = [];
      frame.contentDocument.addEventListener('securitypolicyviolation',
        (v) => window.__frameRefused.push(v.effectiveDirective + ' ' + v.blockedURI));
      done();
    });
    frame.src = '/preview/' + page;
    document.body.append(frame);`, [page, readyType]);
}

// Posts one message into the frame and waits until it has drawn the device head.
async function drawInFrame(message) {
  await app.eval(`
    const frame = document.getElementById('policy-frame');
    frame.contentDocument.getElementById('preview-page').replaceChildren();
    frame.contentWindow.postMessage(arguments[0], location.origin);`, [message]);
  await waitFor(() => app.eval(`return !!document.getElementById('policy-frame')
    .contentDocument.querySelector('#preview-page .device-head')`), `the frame to draw ${message.type}`);
}

const inFrame = (script, args = []) => app.eval(`const doc = document.getElementById('policy-frame').contentDocument; ${script}`, args);

test('both preview frames draw under the policy', async (t) => {
  await t.test('the template preview draws the seeded templates and every kind of control', async () => {
    await openFrame('index.html', 'halvesta-preview-ready');
    const fixtures = ['controls-display', 'controls-status', 'controls-writable'].map((name) =>
      JSON.parse(readFileSync(join(ROOT, 'tests/pages/preview/fixtures', `${name}.json`), 'utf8')).template);
    const seeded = SEED.templates.map((entry) => entry.versions.find((v) => v.version === entry.currentVersion).content);
    for (const template of [...seeded, ...fixtures]) {
      for (const theme of ['dark', 'light']) {
        await drawInFrame({
          type: 'halvesta-preview', template, state: {}, theme, locale: 'zh-CN', i18n: { en: {} },
          device: { name: '演示设备', manufacturer: 'acme', modelLabel: template.templateId, mac: '28-84-85-27-16-F4' },
        });
        assert.ok(await inFrame("return doc.querySelectorAll('#preview-page .ctl-label, #preview-page .card').length") > 0,
          template.templateId);
      }
    }
    assert.deepEqual(await app.eval('return window.__frameRefused'), []);
    await app.eval("document.getElementById('policy-frame').remove()");
  });

  await t.test('the product preview draws pictures and videos from the API server', async () => {
    await openFrame('product.html', 'halvesta-product-preview-ready');
    const asset = (id, kind, filename) => ({ id, filename, kind, url: `/media/${filename}` });
    await drawInFrame({
      type: 'halvesta-product-preview', theme: 'dark', locale: 'zh-CN', base: standin.origin,
      maker: { name: 'Acme 家电', intro: '烤箱' }, templates: [],
      assets: [asset('cover', 'image', 'oven-cover.png'), asset('detail', 'image', 'oven-detail.png'),
        asset('clip', 'video', 'oven-demo.mp4')],
      layout: [{ type: 'summary' }, { type: 'media' }, { type: 'image', file: 'oven-cover' }],
      model: { id: 'acme-oven', name: 'Acme 烤箱', icon: 'oven', summary: '烤箱简介' },
    });
    await waitFor(() => inFrame(`const pictures = [...doc.querySelectorAll('#preview-page img')];
      return pictures.length === 3 && pictures.every((img) => img.complete && img.naturalWidth > 0);`), 'the pictures');
    await waitFor(() => inFrame("return doc.querySelector('#preview-page video')?.readyState >= HTMLMediaElement.HAVE_METADATA"), 'the video');
    assert.equal(await inFrame("return doc.querySelectorAll('#preview-page video').length"), 1);
    assert.deepEqual(await app.eval('return window.__frameRefused'), []);
    await app.eval("document.getElementById('policy-frame').remove()");
  });
  assert.deepEqual(await refused(), []);
});

// Each sidebar entry, then the given addresses; every page must draw something.
// The address changes at once while the page before still fills the main
// element; a new address gets a main element of its own, so the one left
// behind is kept aside and never counts.
async function visitEveryPage(extra) {
  const hashes = await app.eval("return [...document.querySelectorAll('nav [data-nav]')].map((b) => b.dataset.nav)");
  for (const hash of [...hashes, ...extra]) {
    await app.eval(`window.__leftMain = location.hash === arguments[0] ? null : document.querySelector('#main');
      location.hash = arguments[0];`, [hash]);
    await waitFor(() => app.eval(`const main = document.querySelector('#main');
      return location.hash === arguments[0] && main !== window.__leftMain && main.childElementCount > 0`, [hash]), `the page ${hash}`);
  }
  return hashes;
}

test('every page of both consoles draws without a refusal', async () => {
  await logInAsDeveloper(app, ADMIN);
  const template = SEED.templates[0];
  const developerPages = await visitEveryPage(['#dev/flash', `#dev/config/${encodeURIComponent(template.modelId)}`,
    `#dev/config/${encodeURIComponent(template.modelId)}/edit/${encodeURIComponent(template.templateId)}`]);
  assert.ok(developerPages.includes('#dev/grants'), 'the admin sees every developer page');
  await logOut(app);

  await logInAsVendor(app);
  assert.deepEqual(await visitEveryPage([]), ['#vendor/models', '#vendor/devices']);
  await logOut(app);
  // The login page's own style attribute holds.
  assert.equal(await app.eval("return getComputedStyle(document.querySelector('#login-btn')).paddingTop"), '11px');
  assert.deepEqual(await refused(), []);
});
