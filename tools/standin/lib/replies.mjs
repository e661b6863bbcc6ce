// Replies that handlers return (or throw); the server writes them out.
export class Reply {
  constructor(status, body = Buffer.alloc(0), type = 'application/json; charset=utf-8', headers = {}) {
    this.status = status;
    this.headers = headers;
    this.body = Buffer.isBuffer(body) ? body : Buffer.from(String(body));
    this.type = type;
  }
}

export function json(value, status = 200) {
  return new Reply(status, JSON.stringify(value ?? {}));
}

// The platform's error body.
export function fail(status, error, code = '') {
  return new Reply(status, JSON.stringify({ error, code }));
}

export function raw(bytes, type = 'application/octet-stream', status = 200) {
  return new Reply(status, bytes, type);
}

export function redirect(location) {
  return new Reply(301, Buffer.alloc(0), 'text/plain', { location });
}

export function toReply(value) {
  if (value instanceof Reply) return value;
  return json(value);
}
