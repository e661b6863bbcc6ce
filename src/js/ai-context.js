// What an AI pane keeps of its conversation and how it weighs a request
// against the model's context window: the history of the last exchanges, the
// meter's reading and the shares at which the pane warns, trims or refuses.
// Token amounts are the client's rough estimates. Pure, no input or output.

// The last four exchanges. The document is sent afresh with every request,
// so older talk only costs context.
export const HISTORY_LIMIT = 8;
// What is left of the history when a request comes close to the limit.
export const KEEP_WHEN_NEAR = 2;

const WARN_SHARE = 0.9;
const NEAR_SHARE = 0.95;
const REFUSE_SHARE = 0.98;

// 950, 131k, 1.2M.
export function formatTokens(amount) {
  const n = Math.max(0, Math.round(Number(amount) || 0));
  if (n < 1000) return String(n);
  if (n < 1_000_000) return `${Math.round(n / 1000)}k`;
  return `${(n / 1_000_000).toFixed(1)}M`;
}

// The meter's text and whether it warns; a limit of 0 is unknown.
export function meterReading(used, limit) {
  const known = limit > 0;
  return {
    text: `上下文 ≈ ${formatTokens(used)}${known ? ` / ${formatTokens(limit)}` : ''}`,
    warn: known && used > limit * WARN_SHARE,
  };
}

// 'refuse' when the document alone nearly fills the window, 'trim' when the
// document, the history and the instruction come close to it, else 'ok'.
// Without a known limit nothing is refused or trimmed.
export function budgetVerdict({ documentTokens, conversationTokens, limit }) {
  if (!(limit > 0)) return 'ok';
  if (documentTokens > limit * REFUSE_SHARE) return 'refuse';
  if (documentTokens + conversationTokens > limit * NEAR_SHARE) return 'trim';
  return 'ok';
}

// The conversation as {role, content} entries, oldest first, never longer
// than its limit.
export class ChatHistory {
  #entries = [];

  constructor(limit = HISTORY_LIMIT) {
    this.limit = limit;
  }

  get entries() {
    return this.#entries.map((m) => ({ ...m }));
  }

  get length() {
    return this.#entries.length;
  }

  // Appends one message; true when older entries had to go.
  push(role, content) {
    this.#entries.push({ role, content: String(content ?? '') });
    if (this.#entries.length <= this.limit) return false;
    this.#entries = this.#entries.slice(-this.limit);
    return true;
  }

  keepLast(count) {
    this.#entries = count > 0 ? this.#entries.slice(-count) : [];
  }

  clear() {
    this.#entries = [];
  }

  // The contents joined by line feeds, as the meter and the budget weigh them.
  text() {
    return this.#entries.map((m) => m.content).join('\n');
  }
}
