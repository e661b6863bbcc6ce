// A static file server on loopback for page tests: serves the front-end
// root (src/) under "/" and the tests' own fixture pages under "/__fixtures/",
// with the build's placeholders filled in as a development build would.
import { createServer } from 'node:http';
import { fileInside, fillPlaceholders, loadFile, SRC_DIR } from '../../../tools/standin/lib/static-files.mjs';

export { fillPlaceholders, SRC_DIR };

// mounts: { '/prefix/': '/abs/dir' }; the longest matching prefix wins.
export async function startStaticServer({ mounts = {}, values = {} } = {}) {
  const table = Object.entries({ '/': SRC_DIR, ...mounts }).sort((a, b) => b[0].length - a[0].length);
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const [prefix, dir] = table.find(([p]) => path.startsWith(p));
    const file = fileInside(dir, path.slice(prefix.length));
    const loaded = file && await loadFile(file, values);
    if (!loaded) {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('not found');
      return;
    }
    res.writeHead(200, { 'content-type': loaded.type, 'cache-control': 'no-store' });
    res.end(loaded.body);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const origin = `http://127.0.0.1:${server.address().port}`;
  // Keep-alive sockets of a browser that is still open would hold close()
  // back; they are cut, so closing never waits on a client.
  return { origin, close: () => new Promise((ok) => { server.close(ok); server.closeAllConnections(); }) };
}
