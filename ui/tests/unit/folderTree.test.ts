// The folders cut out of loops of parent links: every page must cut the same ones, whatever the
// links, so the cuts are checked against the rule as first written (cut the smallest id lying on
// a loop of the folders not yet reaching the top level, again until none is left) over random
// links, records of one id with different parents among them.
import { describe, expect, it } from 'vitest';
import { loopCuts, shownPlaces, type TreeFolder } from '../../src/library/folderTree';

/** The rule as first written: one loop found per cut, each by a walk from every folder left. */
function referenceCuts(folders: readonly TreeFolder[]): Set<string> {
  const ids = new Set(folders.map((f) => f.id));
  const parentsOf = new Map<string, Set<string>>();
  const childrenOf = new Map<string, string[]>();
  const rooted = new Set<string>();
  for (const f of folders) {
    const p = f.parentId ?? null;
    if (p === null || !ids.has(p)) {
      rooted.add(f.id);
      continue;
    }
    if (!parentsOf.has(f.id)) parentsOf.set(f.id, new Set());
    parentsOf.get(f.id)!.add(p);
    childrenOf.set(p, [...(childrenOf.get(p) ?? []), f.id]);
  }
  const spread = (from: string[]) => {
    const queue = [...from];
    while (queue.length > 0) {
      for (const c of childrenOf.get(queue.pop()!) ?? []) {
        if (!rooted.has(c)) {
          rooted.add(c);
          queue.push(c);
        }
      }
    }
  };
  const reachesItself = (id: string) => {
    const seen = new Set<string>();
    const queue = [...(parentsOf.get(id) ?? [])];
    while (queue.length > 0) {
      const p = queue.pop()!;
      if (p === id) return true;
      if (seen.has(p) || rooted.has(p)) continue;
      seen.add(p);
      queue.push(...(parentsOf.get(p) ?? []));
    }
    return false;
  };
  spread([...rooted]);
  const cuts = new Set<string>();
  for (;;) {
    const loose = [...ids].filter((id) => !rooted.has(id));
    if (loose.length === 0) return cuts;
    const cut = loose.filter(reachesItself).sort()[0]!;
    cuts.add(cut);
    rooted.add(cut);
    spread([cut]);
  }
}

/** A small deterministic generator (mulberry32). */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) | 0;
    let t = Math.imul(s ^ (s >>> 15), 1 | s);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

describe('loopCuts', () => {
  it('cuts what the rule as first written cuts, over random links (loops, chains, records of one id, links to folders that are gone)', () => {
    for (let seed = 1; seed <= 400; seed++) {
      const rnd = random(seed);
      const n = 1 + Math.floor(rnd() * 24);
      const id = () => `f${Math.floor(rnd() * n)}`;
      const folders: TreeFolder[] = Array.from({ length: n }, (_, i) => ({ id: `f${i}`, parentId: rnd() < 0.08 ? null : rnd() < 0.05 ? 'gone' : id() }));
      // A few further records of ids already there, with parents of their own.
      for (let k = Math.floor(rnd() * 4); k > 0; k--) folders.push({ id: id(), parentId: rnd() < 0.2 ? null : id() });
      expect([...loopCuts(folders)].sort(), `seed ${seed}`).toEqual([...referenceCuts(folders)].sort());
    }
  });

  it('a loop of 10,000 folders: the smallest id is cut and the rest hang below it in a chain', () => {
    const n = 10_000;
    // Ids in no order of their own: the loop runs f(i) -> f(i+1), named by a shuffled number.
    const rnd = random(7);
    const names = Array.from({ length: n }, (_, i) => i).sort(() => rnd() - 0.5).map((k) => `folder-${k}`);
    const folders = names.map((id, i) => ({ id, parentId: names[(i + 1) % n]! }));
    expect([...loopCuts(folders)]).toEqual(['folder-0']);
    const shown = shownPlaces(folders).folders;
    expect(shown.filter((f) => f.parentId === null).map((f) => f.id)).toEqual(['folder-0']);
  });
});
