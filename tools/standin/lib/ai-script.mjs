// Scripted answers of the chat-completions stand-in: a queue that the hook
// POST /__standin/ai fills and each chat request takes one entry from; an
// empty queue means the default answer. Reset empties it.
//
// An entry: {status (default 200), body (object as JSON, text as is),
// content and finishReason (a completion carrying that text), delayMs}.
// Without body or content the default answer is sent, after the delay. A
// dropped connection is the faults hook's job.
export class AiScript {
  #queue = [];

  // Appends one entry or an array of them; a malformed one refuses the lot.
  push(entries) {
    const list = Array.isArray(entries) ? entries : [entries];
    const checked = list.map((e, i) => {
      if (!e || typeof e !== 'object' || Array.isArray(e)) throw new Error(`entry ${i} is not an object`);
      if (e.status !== undefined && !(Number.isInteger(e.status) && e.status >= 200 && e.status <= 599)) {
        throw new Error(`entry ${i}: status must be an HTTP status`);
      }
      if (e.content !== undefined && typeof e.content !== 'string') throw new Error(`entry ${i}: content must be a text`);
      return {
        status: e.status ?? 200,
        body: e.body,
        content: e.content,
        finishReason: typeof e.finishReason === 'string' ? e.finishReason : 'stop',
        delayMs: Number(e.delayMs) > 0 ? Number(e.delayMs) : 0,
      };
    });
    this.#queue.push(...checked);
    return this.#queue.length;
  }

  next() {
    return this.#queue.shift() ?? null;
  }

  clear() {
    this.#queue = [];
  }
}
