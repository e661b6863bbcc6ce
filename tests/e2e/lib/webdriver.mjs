// A small W3C WebDriver client for WebKitWebDriver on loopback.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitFor(check, what, timeoutMs = 15000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch {
      // not yet
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

export class WebDriverError extends Error {
  constructor(method, path, body) {
    super(`${method} ${path}: ${body?.value?.error ?? 'error'}: ${body?.value?.message ?? JSON.stringify(body)}`);
    this.error = body?.value?.error;
  }
}

async function call(base, method, path, body) {
  const res = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const data = await res.json().catch(() => ({}));
  if (!res.ok) throw new WebDriverError(method, path, data);
  return data.value;
}

// Starts WebKitWebDriver on a free loopback port with `env` added to the
// environment it hands to the program it launches, and `args` (such as
// --target) to its command line.
export async function startDriver({ env = {}, args = [] } = {}) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1', ...args], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${base}/status`)).ok, 'WebKitWebDriver');
  return {
    base,
    pid: child.pid,
    stderr: () => stderr,
    async newSession(capabilities) {
      const value = await call(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
      return new Session(base, value.sessionId);
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) process.kill(child.pid, 'SIGTERM');
      await exited;
    },
  };
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  cmd(method, path, body) {
    return call(this.base, method, `/session/${this.id}${path}`, body);
  }

  execute(script, args = []) {
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  // `script` calls arguments[arguments.length - 1] with its result.
  executeAsync(script, args = []) {
    return this.cmd('POST', '/execute/async', { script, args });
  }

  // The first element matching a CSS selector, as a WebDriver element id.
  async findElement(selector) {
    const element = await this.cmd('POST', '/element', { using: 'css selector', value: selector });
    return Object.values(element)[0];
  }

  click(elementId) {
    return this.cmd('POST', `/element/${elementId}/click`, {});
  }

  // Typing into an element; into a file input, a path chooses that file.
  sendKeys(elementId, text) {
    return this.cmd('POST', `/element/${elementId}/value`, { text });
  }

  windowRect() {
    return this.cmd('GET', '/window/rect');
  }

  title() {
    return this.cmd('GET', '/title');
  }

  url() {
    return this.cmd('GET', '/url');
  }

  closeWindow() {
    return this.cmd('DELETE', '/window');
  }

  delete() {
    return call(this.base, 'DELETE', `/session/${this.id}`);
  }
}

export { waitFor };
