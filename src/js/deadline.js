// How long the program waits for a server's answer to a plain request (a
// JSON call, a deletion, a login, the chat service's model list), and for
// the next bytes of a download: gateways in front of real servers give up
// within a minute, and a form must not stay busy for ever.
export const ANSWER_LIMIT_MS = 30_000;

// An abort signal for one request that fires once `ms` have passed without
// news, or at once when the caller's own `signal` does. late() tells the
// two apart; renew() starts the wait again (a download whose bytes move);
// done() once the request has ended.
export function deadline(ms, signal) {
  const ends = new AbortController();
  let late = false;
  let timer = 0;
  const renew = () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      late = true;
      ends.abort();
    }, ms);
  };
  const stop = () => ends.abort();
  signal?.addEventListener('abort', stop);
  if (signal?.aborted) stop();
  renew();
  return {
    signal: ends.signal,
    late: () => late,
    renew,
    done() {
      clearTimeout(timer);
      signal?.removeEventListener('abort', stop);
    },
  };
}
