// Linked-group ids: the wall clock in milliseconds times 1000 plus a counter that wraps from 999
// to 0, so ids made in one millisecond differ. About 10^15: exact in a double and within a signed
// 64-bit integer. 0 never names a group.

let counter = 0;

export function newGroupId(now: () => number = Date.now): number {
  const id = now() * 1000 + counter;
  counter = (counter + 1) % 1000;
  return id;
}
