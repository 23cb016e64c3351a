// Sends the state pushes of one reactive update in a fixed order. Solid runs the effects of one
// change in the order they were queued, which need not be the order they were created in; the
// engine must nevertheless see the project before the media pool, the media pool before the
// timelines, and so on. Every push that one update produces is queued here and sent, in order of
// its rank, in a microtask after the update. Nothing is merged or dropped: two values of one
// push within one update are both sent, in the order they were made.
//
// Two things send the queue early, so that nothing overtakes a push:
// - the mirror, before it changes again (the pushes of one state leave as one ordered group before
//   the next state's are made: at mount the empty mirror's, then the loaded documents');
// - every other engine command, before it is sent (a seek right after an edit reaches the engine
//   after the timelines of that edit).

interface Entry {
  rank: number;
  send: () => void;
}

let queue: Entry[] = [];
let scheduled = false;

/** Sends every queued push now, in order of rank. */
export function flushPushes(): void {
  scheduled = false;
  const entries = queue;
  queue = [];
  // Array.prototype.sort is stable, so entries of one rank keep their order.
  entries.sort((a, b) => a.rank - b.rank);
  for (const e of entries) e.send();
}

export function enqueuePush(rank: number, send: () => void): void {
  queue.push({ rank, send });
  if (!scheduled) {
    scheduled = true;
    queueMicrotask(() => {
      if (scheduled) flushPushes();
    });
  }
}

/** A deep plain copy of a store value; reading every field makes an effect depend on all of them. */
export function snapshot<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}
