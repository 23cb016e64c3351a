// mulberry32: a small, fast seeded generator, good enough to pick edits and schedules. The random
// editing of the tests' page and the tests driving it share it, so that one seed repeats a run.

/** Gives a function that yields the seed's sequence of numbers in [0, 1). */
export function seededRandom(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
