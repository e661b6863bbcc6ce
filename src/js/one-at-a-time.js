// A refresh that never stacks its requests: called while its last run is
// still on its way, it starts nothing and hands back that run. Every request
// ends at the API client's limit, so a server that stops answering holds
// back at most one run; the next call after it tries again.
export function oneAtATime(run) {
  let running = null;
  return () => {
    running ??= Promise.resolve().then(run).finally(() => { running = null; });
    return running;
  };
}
