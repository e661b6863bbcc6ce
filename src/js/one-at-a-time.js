// A refresh that never stacks its requests: called while its last run is
// still on its way, it starts nothing and hands back that run. Every request
// ends at the API client's limit, so a server that stops answering holds
// back at most one run; the next call after it tries again.
//
// letGo() gives up the run on its way (its session has ended): the next call
// starts a new run at once, and the old one, whose current() has turned
// false, must draw nothing of what it gets back. run(current) is called with
// that test.
export function oneAtATime(run) {
  let running = null;
  let turn = 0;
  const call = () => {
    if (running) return running;
    const mine = ++turn;
    const current = () => turn === mine;
    running = Promise.resolve().then(() => run(current)).finally(() => {
      if (current()) running = null;
    });
    return running;
  };
  call.letGo = () => {
    turn += 1;
    running = null;
  };
  return call;
}
