// A held track element over random edits of the page and two or three collaborators, delivered one
// update at a time, partly, merged into one update, or as the difference a peer sends on reconnect
// (whose elements inserted and removed again arrive without their records). Each test element
// carries its lineage (the tags of the elements it replaced), so where a hold resolves can be
// judged: never to another track, never to a copy outside its lineage, and to nothing only where
// its lineage holds several copies now, or an element on the way to its one copy now was replaced
// by two writers (its other copy removed since), or a replacement on that way was written without
// the record of what it replaced (as writers did before those records: with `legacy`, the first
// collaborator writes so), or reached the page only without its record, from a writer the page had
// not yet seen recording what it replaced (such an element might as well be a writer's from
// before the records, put after another copy of the track).
// The counts of holds that resolve to nothing are printed.
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { followReplaces, heldElement, latestElement, replaceElement } from '../../src/store/successors';
import { seededRandom } from '../browser/seededRandom.mjs';

interface El {
  id: string;
  name: string;
  clips: never[];
  tag: string;
  lin: string[];
  /** The tags of `lin` whose replacement was written without a record of what it replaced. */
  unrec?: string[];
  /** The writer's client id. */
  by?: number;
}
interface Hold {
  element: object;
  trackId: string;
  tag: string;
  /** What went wrong with it at any check: each counted once per hold. */
  seen: Set<string>;
}
type Mode = 'one' | 'partly' | 'merged' | 'diff';

export interface Tally {
  holds: number;
  /** Holds that, at some check, resolved to another track; to a copy outside their lineage. */
  otherTrack: number;
  outsideLineage: number;
  /** Holds that, at some check, resolved to nothing while exactly one live element descended from them, along recorded replacements. */
  nothingOneHeir: number;
  /** Holds that, at some check, resolved to nothing while exactly one live element descended from them, through an element two writers replaced. */
  nothingForked: number;
  /** Holds that, at some check, resolved to nothing while exactly one live element descended from them through a replacement written without its record. */
  nothingNoRecord: number;
  /** Holds that, at some check, resolved to nothing while exactly one live element descended from them through one the page got only without its record, from a writer not yet seen recording. */
  nothingUnknownWriter: number;
  /** Holds that, at some check, resolved to nothing while several live elements descended from them (replaced by two at once). */
  nothingSeveralHeirs: number;
  /** Each hold once, by the worst it met: resolved to another track or copy, else to nothing while it had an heir, else held throughout. */
  wrong: number;
  dropped: number;
  held: number;
  examples: string[];
}

const NAME = 'videoTracks:main';

/** Replaces the element at `i` by `next`, as the page writes a track, or as writers did before they recorded what they replaced. */
function writeReplacement(l: Y.Array<El>, i: number, next: El, legacy: boolean): void {
  if (legacy) {
    l.delete(i, 1);
    l.insert(i, [next]);
  } else replaceElement(l, i, next);
}

/** The element replacing `t`, tagged `tag`: its lineage, and which of its steps had no record. */
function heirOf(t: El, tag: string, legacy = false, by?: number): El {
  const unrec = legacy ? [...(t.unrec ?? []), t.tag] : t.unrec;
  return { id: t.id, name: t.name, clips: [], tag, lin: [...t.lin, t.tag], ...(unrec ? { unrec } : {}), ...(by === undefined ? {} : { by }) };
}

export function run(seed: number, writers: number, steps: number, tally: Tally, trace?: (line: string) => void, legacy = false): void {
  const rnd = seededRandom(seed);
  const pick = <T,>(xs: readonly T[]): T => xs[Math.floor(rnd() * xs.length)]!;
  let tags = 0;
  const docs: Y.Doc[] = [];
  const logs: Uint8Array[][] = [];
  for (let i = 0; i <= writers; i++) {
    const d = new Y.Doc();
    d.clientID = i === 0 ? 1000 : 1000 + (rnd() < 0.5 ? -i : i) * 7;
    const log: Uint8Array[] = [];
    d.on('update', (u: Uint8Array) => log.push(u));
    docs.push(d);
    logs.push(log);
  }
  const page = docs[0]!;
  const list = (d: Y.Doc) => d.getArray<El>(NAME);
  /** The tags of elements the page held with their records, and the writers it saw recording what they replaced. */
  const seenLive = new Set<string>();
  const recorders = new Set<number>();
  page.on('afterTransaction', (tr: Y.Transaction) => {
    if (!tr.changed.has(list(page) as never)) return;
    followReplaces(tr, list(page) as never);
    for (const e of list(page).toArray()) {
      seenLive.add(e.tag);
      if ('replaces' in e && e.by !== undefined) recorders.add(e.by);
    }
  });
  // Every peer starts from the same tracks.
  const first: El[] = ['v0', 'v1', 'v2'].map((id) => ({ id, name: id, clips: [], tag: `t${tags++}`, lin: [] }));
  list(page).push(first);
  for (const d of docs.slice(1)) Y.applyUpdate(d, Y.encodeStateAsUpdate(page));
  /** How far each peer has read each other peer's log. */
  const sent = docs.map(() => docs.map((_, j) => logs[j]!.length));

  const deliver = (from: number, to: number, mode: Mode) => {
    const pending = logs[from]!.slice(sent[to]![from]!);
    if (pending.length === 0 && mode !== 'diff') return;
    if (mode === 'diff') {
      Y.applyUpdate(docs[to]!, Y.encodeStateAsUpdate(docs[from]!, Y.encodeStateVector(docs[to]!)), 'peer');
      sent[to]![from] = logs[from]!.length;
      return;
    }
    const n = mode === 'one' ? 1 : mode === 'partly' ? 1 + Math.floor(rnd() * pending.length) : pending.length;
    const part = pending.slice(0, n);
    sent[to]![from]! += n;
    if (mode === 'one' || part.length === 1) Y.applyUpdate(docs[to]!, part[0]!, 'peer');
    else Y.applyUpdate(docs[to]!, Y.mergeUpdates(part), 'peer');
  };

  const edit = (d: Y.Doc) => {
    const l = list(d);
    const r = rnd();
    d.transact(() => {
      const n = l.length;
      if (r < 0.65 && n > 0) {
        // Replace one to three tracks, one element each, as the page writes them.
        const times = 1 + Math.floor(rnd() * 3);
        for (let k = 0; k < times; k++) {
          const i = Math.floor(rnd() * l.length);
          const old = legacy && d === docs[1];
          const t = l.get(i);
          replaced.set(t.tag, (replaced.get(t.tag) ?? 0) + 1);
          writerOf.set(`t${tags}`, d.clientID);
          writeReplacement(l, i, heirOf(t, `t${tags++}`, old, d.clientID), old);
        }
      } else if (r < 0.8 || n === 0) {
        const id = `v${tags}`;
        l.push([{ id, name: id, clips: [], tag: `t${tags++}`, lin: [] }]);
      } else if (r < 0.9) {
        // A track removed: every copy of it this peer holds.
        const id = l.get(Math.floor(rnd() * n)).id;
        for (let i = l.length - 1; i >= 0; i--) if (l.get(i).id === id) l.delete(i, 1);
      } else {
        l.delete(Math.floor(rnd() * n), 1);
      }
    }, d === page ? 'local' : null);
  };

  /** How many replacements each element had, by any writer; who wrote each replacement. */
  const replaced = new Map<string, number>();
  const writerOf = new Map<string, number>();
  const holds: Hold[] = [];
  const check = () => {
    const now = list(page).toArray();
    const note = (h: Hold, what: keyof Omit<Tally, 'holds' | 'examples' | 'wrong' | 'dropped' | 'held'>, example?: string) => {
      if (h.seen.has(what)) return;
      h.seen.add(what);
      tally[what]++;
      if (example) tally.examples.push(`seed ${seed}: ${example}`);
    };
    for (const h of holds) {
      const got = heldElement(h.element, (e) => now.includes(e as El)) as El | undefined;
      const heirs = now.filter((e) => e.tag === h.tag || e.lin.includes(h.tag));
      if (got) {
        if (got.id !== h.trackId) note(h, 'otherTrack', `${h.tag} of ${h.trackId} resolved to ${got.tag} of ${got.id}`);
        else if (got.tag !== h.tag && !got.lin.includes(h.tag)) {
          note(h, 'outsideLineage', `${h.tag} of ${h.trackId} resolved to ${got.tag} (lineage ${got.lin.join(' ')})`);
        }
        continue;
      }
      if (heirs.length === 1) {
        const heir = heirs[0]!;
        const since = heir.tag === h.tag ? [] : heir.lin.slice(heir.lin.indexOf(h.tag));
        if (since.some((t) => (replaced.get(t) ?? 0) > 1)) note(h, 'nothingForked');
        else if (since.some((t) => heir.unrec?.includes(t))) note(h, 'nothingNoRecord');
        else if (since.slice(1).some((t) => !seenLive.has(t) && !recorders.has(writerOf.get(t)!))) note(h, 'nothingUnknownWriter');
        else note(h, 'nothingOneHeir', `${h.tag} of ${h.trackId} resolved to nothing; its one heir ${heir.tag} (lineage ${heir.lin.join(' ')})`);
      } else if (heirs.length > 1) note(h, 'nothingSeveralHeirs');
    }
  };

  for (let s = 0; s < steps; s++) {
    const r = rnd();
    const shown = () => list(page).toArray().map((e) => `${e.id}/${e.tag}`).join(' ');
    if (r < 0.12 && list(page).length > 0) {
      const now = list(page).toArray();
      const e = pick(now);
      holds.push({ element: e, trackId: e.id, tag: e.tag, seen: new Set() });
      tally.holds++;
      trace?.(`${s}: hold ${e.tag} of ${e.id}`);
    } else if (r < 0.55) {
      const d = pick(docs);
      edit(d);
      trace?.(`${s}: edit by ${docs.indexOf(d)}: ${list(d).toArray().map((e) => `${e.id}/${e.tag}`).join(' ')}`);
    } else {
      const from = Math.floor(rnd() * docs.length);
      let to = Math.floor(rnd() * docs.length);
      if (to === from) to = (to + 1) % docs.length;
      const mode = pick<Mode>(['one', 'partly', 'merged', 'diff']);
      deliver(from, to, mode);
      trace?.(`${s}: ${from} -> ${to} ${mode}${to === 0 ? ': ' + shown() : ''}`);
    }
    check();
    if (trace) for (const h of holds) trace(`   ${h.tag} -> ${(latestElement(h.element) as El).tag} ${(heldElement(h.element, (e) => list(page).toArray().includes(e as El)) as El | undefined)?.tag ?? 'nothing'}`);
  }
  // Everything relayed to the page at last, merged, and checked once more.
  for (let from = 1; from < docs.length; from++) for (let to = 1; to < docs.length; to++) if (from !== to) deliver(from, to, 'diff');
  for (let from = 1; from < docs.length; from++) deliver(from, 0, 'merged');
  check();
  for (const h of holds) {
    if (h.seen.has('otherTrack') || h.seen.has('outsideLineage')) tally.wrong++;
    else if (h.seen.has('nothingOneHeir') || h.seen.has('nothingForked') || h.seen.has('nothingNoRecord') || h.seen.has('nothingUnknownWriter') || h.seen.has('nothingSeveralHeirs')) tally.dropped++;
    else tally.held++;
  }
}

export function tallyRuns(seeds: number, writers: number, steps: number, firstSeed = 1, legacy = false): Tally {
  const tally: Tally = { holds: 0, otherTrack: 0, outsideLineage: 0, nothingOneHeir: 0, nothingForked: 0, nothingNoRecord: 0, nothingUnknownWriter: 0, nothingSeveralHeirs: 0, wrong: 0, dropped: 0, held: 0, examples: [] };
  for (let s = 0; s < seeds; s++) run(firstSeed + s, writers, steps, tally, undefined, legacy);
  return tally;
}

/** The first seed of the fresh block: VELTO_SEED replays a block, else one is drawn and printed. */
const freshSeed = (): number => {
  const given = (globalThis as { process?: { env: Record<string, string | undefined> } }).process?.env.VELTO_SEED;
  return given !== undefined ? Number(given) : 1 + Math.floor(Math.random() * 1_000_000);
};

describe('a held track element under random edits of several collaborators', () => {
  const fresh = freshSeed();
  it.each([
    [2, 1, false],
    [3, 1, false],
    [2, fresh, false],
    [3, fresh, false],
    [3, fresh, true],
  ])('with %i collaborators, seeds from %i, one writing without records %s: never another track or a copy outside its lineage, nothing only where in doubt', (writers, seed, legacy) => {
    const tally = tallyRuns(100, writers, 120, seed, legacy);
    const { examples, ...counts } = tally;
    console.log(`pick lineage, ${writers} collaborators, seeds ${seed}..${seed + 99}, legacy ${legacy} (VELTO_SEED=${seed} replays them):`, JSON.stringify(counts));
    expect(examples.slice(0, 5)).toEqual([]);
    expect(tally.holds).toBeGreaterThan(1000);
    if (!legacy) expect(tally.nothingNoRecord).toBe(0);
  }, 120_000);
});

/** Replaces the element at `index` by a copy tagged `tag`, as the page writes a track. */
function replaceAt(d: Y.Doc, index: number, tag: string): void {
  const l = d.getArray<El>(NAME);
  d.transact(() => replaceElement(l, index, heirOf(l.get(index), tag)));
}

const tagsOf = (d: Y.Doc) => d.getArray<El>(NAME).toArray().map((e) => e.tag);
const indexOfTag = (d: Y.Doc, tag: string) => tagsOf(d).indexOf(tag);

/**
 * A page (the first of `ids`) and its collaborators, with those client ids, who all start from the
 * tracks `first` (id and tag of each), the page following its replacements; of two elements
 * inserted at one place at once, the lower client id's comes first.
 */
function peers(ids: readonly number[], first: ReadonlyArray<readonly [string, string]>) {
  const docs = ids.map((id) => {
    const d = new Y.Doc();
    d.clientID = id;
    return d;
  });
  const page = docs[0]!;
  page.on('afterTransaction', (tr: Y.Transaction) => {
    if (tr.changed.has(page.getArray(NAME) as never)) followReplaces(tr, page.getArray(NAME) as never);
  });
  page.getArray<El>(NAME).push(first.map(([id, tag]) => ({ id, name: id, clips: [], tag, lin: [] })));
  for (const d of docs.slice(1)) Y.applyUpdate(d, Y.encodeStateAsUpdate(page));
  /** Sends what `from` holds and `to` lacks, as one update. */
  const send = (from: Y.Doc, to: Y.Doc) => Y.applyUpdate(to, Y.encodeStateAsUpdate(from, Y.encodeStateVector(to)), 'peer');
  /** The tag of the element a hold on `element` (not taken on a sole copy) resolves to on the page, or 'nothing'. */
  const held = (element: El) => {
    const now = page.getArray<El>(NAME).toArray();
    return (heldElement(element, (e) => now.includes(e as El)) as El | undefined)?.tag ?? 'nothing';
  };
  /** The page's element tagged `tag`. */
  const element = (tag: string) => page.getArray<El>(NAME).toArray().find((e) => e.tag === tag)!;
  return { docs, send, held, element };
}

describe('a held copy of a doubled track', () => {
  const orders = [
    ['the editor\'s copy first', { page: 1000, a: 500 }],
    ['the editor\'s copy second', { page: 500, a: 1000 }],
  ] as const;

  it.each(orders)("follows a collaborator's edits of it, one update each (%s)", (_, ids) => {
    const {
      docs: [page, a],
      send,
      held,
      element,
    } = peers([ids.page, ids.a], [['v1', 'v1'], ['v2', 'v2']]);
    // The page and A replace v2 at once: two copies, p1 (the page's) and a1.
    replaceAt(page, 1, 'p1');
    replaceAt(a, 1, 'a1');
    send(a, page);
    send(page, a);
    const picked = element('p1');
    for (const tag of ['p2', 'p3', 'p4', 'p5']) {
      replaceAt(a, indexOfTag(a, `p${Number(tag[1]) - 1}`), tag);
      send(a, page);
      expect(held(picked)).toBe(tag);
    }
  });
});

describe('seeds that once took a hold to another copy of its track', () => {
  // Found by the property test: a writer that replaced, in one relayed update, both copies of a
  // track or a copy it had removed outright before; a removal it may not have seen; a copy that
  // came after one of the writer's inserts and that it removed later in the same update; a copy
  // that reached the page already replaced by its writer's later edit, while another had it live.
  it.each([
    [2, 420],
    [2, 1498],
    [3, 232],
    [3, 1198],
    [3, 2228],
    [3, 2295],
    [3, 28144],
    [2, 508370],
    [2, 34510],
    [2, 826610],
    [2, 1704539],
    [3, 754648],
    [2, 916],
    [3, 1610],
    [3, 582504],
    [2, 653803],
    [3, 5135],
  ])('with %i collaborators, seed %i', (writers, seed) => {
    expect(tallyRuns(1, writers, 120, seed).examples).toEqual([]);
  });
});

describe('a copy the page received only as removed, replaced by a writer that had seen it', () => {
  // B's copy E of v0 reaches the page already replaced by B (E2), in an update that removes nothing
  // the page held. A, which had E and its own copy F, replaces E by E1; C, which had both too,
  // replaces F by F1; the page, holding F, gets both in one update. E1 took E's place, never F's.
  it.each([
    ["B's copy in front of A's", { page: 1000, a: 993, b: 986, c: 979 }],
    ["B's copy in front of A's, C's insert last", { page: 1000, a: 993, b: 986, c: 1200 }],
    ["A's copy in front of B's", { page: 1000, a: 986, b: 993, c: 979 }],
  ] as const)('the held F follows C\'s replacement or resolves to nothing (%s)', (_, ids) => {
    const {
      docs: [page, a, b, c],
      send,
      held,
      element,
    } = peers([ids.page, ids.a, ids.b, ids.c], [['v0', 'e0']]);
    replaceAt(a, 0, 'F');
    replaceAt(b, 0, 'E');
    send(a, page);
    send(a, c);
    send(b, a);
    send(b, c);
    replaceAt(b, indexOfTag(b, 'E'), 'E2');
    send(b, page);
    const picked = element('F');
    replaceAt(a, indexOfTag(a, 'E'), 'E1');
    replaceAt(c, indexOfTag(c, 'F'), 'F1');
    send(a, c);
    send(c, page);
    expect(['F1', 'nothing']).toContain(held(picked));
  });
});

describe('a copy a writer had removed outright while another replaced it', () => {
  // A removes v0 (e0) outright and then replaces v1 (e1) by E, so E's right origin is e0; the page
  // replaces e1 by F, sends it to B, and replaces e0 by G. B, which had its own copy B1 of v1 and
  // got A's edits and F (never G), replaces B1, E and F in turn. The page, holding F, gets B's diff
  // in one update: E arrives already replaced, without its record, and e0's removal by A is not new
  // to the page. E never takes e0's track, so F never resolves to the replacement of E.
  it.each([
    ["A's id below B's", { page: 1000, a: 993, b: 1014 }],
    ["B's id below A's", { page: 1000, a: 1014, b: 993 }],
    ['the page\'s id lowest', { page: 900, a: 993, b: 1014 }],
    ['the page\'s id highest', { page: 1100, a: 993, b: 1014 }],
  ] as const)('the held F follows B\'s replacement of it or resolves to nothing (%s)', (_, ids) => {
    const {
      docs: [page, a, b],
      send,
      held,
      element,
    } = peers([ids.page, ids.a, ids.b], [['v0', 'e0'], ['v1', 'e1']]);
    replaceAt(b, 1, 'B1');
    a.getArray<El>(NAME).delete(0, 1);
    replaceAt(a, 0, 'E');
    replaceAt(page, 1, 'F');
    send(b, page);
    send(a, b);
    send(page, b);
    replaceAt(page, 0, 'G');
    const picked = element('F');
    replaceAt(b, indexOfTag(b, 'B1'), 'B2');
    replaceAt(b, indexOfTag(b, 'E'), 'E1');
    replaceAt(b, indexOfTag(b, 'F'), 'F1');
    send(b, page);
    expect(['F1', 'nothing']).toContain(held(picked));
  });
});

describe("a third member's hold on one copy, edited by the member whose own copy is the other", () => {
  // A and B replace v0 at once while apart; the page, a third member, gets both replacements in one
  // update, so the old element was replaced twice there. It holds B's copy, which A then edits (a
  // drag: several replacements in a row), each edit one update. A's own copy was gone for A; the
  // one A replaced each time is the copy the page holds.
  it.each([
    ["A's copy first", { page: 1000, a: 500, b: 700 }],
    ["A's copy second", { page: 1000, a: 700, b: 500 }],
    ["A's copy first, the page's id lowest", { page: 100, a: 500, b: 700 }],
  ] as const)('follows every edit of it (%s)', (_, ids) => {
    const {
      docs: [page, a, b],
      send,
      held,
      element,
    } = peers([ids.page, ids.a, ids.b], [['v0', 'e0']]);
    replaceAt(a, 0, 'A1');
    replaceAt(b, 0, 'B1');
    const known = Y.encodeStateVector(page);
    Y.applyUpdate(page, Y.mergeUpdates([a, b].map((d) => Y.encodeStateAsUpdate(d, known))), 'peer');
    send(a, b);
    send(b, a);
    const picked = element('B1');
    let last = 'B1';
    for (const tag of ['B2', 'B3', 'B4']) {
      replaceAt(a, indexOfTag(a, last), tag);
      send(a, page);
      last = tag;
      expect(held(picked)).toBe(tag);
    }
  });
});

describe('a copy the page received only as replaced, by separate edits of its writer', () => {
  // W adds v8 (E) and C gets it; C then removes v1 (D) and replaces E by C1. W, not having seen
  // that, replaces E by E2: the page gets W's two edits in one update, so E arrives already
  // replaced, and holds E2. W gets C's edits and replaces E2 by E3; the page gets C's and W's edits
  // in one update from W. C1's neighbours name only the page's tracks, so the update cannot tell
  // whether C had E or E2: C1 never takes E2's place.
  it.each([
    ["W's id below C's", { page: 1000, w: 993, c: 1014 }],
    ["C's id below W's", { page: 1000, w: 1014, c: 993 }],
    ["the page's id lowest", { page: 900, w: 993, c: 1014 }],
  ] as const)("the held E2 follows W's replacement of it or resolves to nothing (%s)", (_, ids) => {
    const {
      docs: [page, w, c],
      send,
      held,
      element,
    } = peers([ids.page, ids.w, ids.c], [['v0', 'A'], ['v1', 'D']]);
    w.getArray<El>(NAME).push([{ id: 'v8', name: 'v8', clips: [], tag: 'E', lin: [] }]);
    send(w, c);
    c.getArray<El>(NAME).delete(indexOfTag(c, 'D'), 1);
    replaceAt(c, indexOfTag(c, 'E'), 'C1');
    replaceAt(w, indexOfTag(w, 'E'), 'E2');
    send(w, page);
    const picked = element('E2');
    send(c, w);
    replaceAt(w, indexOfTag(w, 'E2'), 'E3');
    send(w, page);
    expect(['E3', 'nothing']).toContain(held(picked));
  });
});

describe('a held copy of a doubled track that a collaborator who has both copies replaces in one transaction', () => {
  // The page and A replace v0 at once (P, moving u1 to 30, and A1); the page picks u2 on P. B, which
  // has both copies, replaces both in one transaction (moving u3 on one copy, u1 on the other). The
  // pick follows P to B's replacement of P: nothing is in doubt.
  it.each([
    ['B lowest', { page: 1000, a: 900, b: 800 }],
    ['B highest', { page: 1000, a: 900, b: 1100 }],
    ["the page's copy first", { page: 800, a: 900, b: 1000 }],
    ["the page's copy first, B lowest", { page: 800, a: 900, b: 700 }],
  ] as const)('follows P to its replacement (%s)', (_, ids) => {
    const {
      docs: [page, a, b],
      send,
      held,
      element,
    } = peers([ids.page, ids.a, ids.b], [['v0', 'e0']]);
    replaceAt(page, 0, 'P');
    replaceAt(a, 0, 'A1');
    send(a, page);
    send(page, b);
    send(a, b);
    const picked = element('P');
    b.transact(() => {
      replaceAt(b, indexOfTag(b, 'A1'), 'A2');
      replaceAt(b, indexOfTag(b, 'P'), 'P1');
    });
    send(b, page);
    expect(held(picked)).toBe('P1');
  });
});

describe('a copy replaced twice in one transaction of the page, while another writer replaced it once', () => {
  // The page replaces g0 twice in one transaction (g3, then g4) while D1 replaces it by g5. D2 has
  // both copies and replaces both in one transaction (g5 by g8, g4 by g9); its difference reaches
  // the page as one update that also carries g5, which the page never had live. The hold on g4
  // resolves to g9, never to g8 on the other lane.
  it.each([
    ['D2 lowest', { page: 1000, d1: 900, d2: 800 }],
    ['D2 highest', { page: 1000, d1: 900, d2: 1100 }],
    ["D1's copy first", { page: 1000, d1: 800, d2: 900 }],
    ["the page's copy first", { page: 800, d1: 1000, d2: 900 }],
  ] as const)('the hold on g4 follows it to g9 (%s)', (_, ids) => {
    const {
      docs: [page, d1, d2],
      send,
      held,
      element,
    } = peers([ids.page, ids.d1, ids.d2], [['v0', 'g0']]);
    page.transact(() => {
      replaceAt(page, 0, 'g3');
      replaceAt(page, indexOfTag(page, 'g3'), 'g4');
    });
    replaceAt(d1, 0, 'g5');
    send(page, d2);
    send(d1, d2);
    const picked = element('g4');
    d2.transact(() => {
      replaceAt(d2, indexOfTag(d2, 'g5'), 'g8');
      replaceAt(d2, indexOfTag(d2, 'g4'), 'g9');
    });
    send(d2, page);
    expect(held(picked)).toBe('g9');
  });
});

describe('a held copy replaced by a writer from before the records', () => {
  // A writer that does not record what it replaced (a stored edit of an earlier version) inserts its
  // replacement after the live element in front of the one it replaced, which may be the held copy
  // itself when it is the other copy of the same track. The held copy, removed since, never passes
  // to that replacement or to what replaced it later.
  it.each([
    ['the held copy first', { page: 1000, a: 1100, old: 900 }],
    ['the held copy second', { page: 1000, a: 900, old: 1100 }],
  ] as const)('resolves to nothing, never to the other copy (%s)', (_, ids) => {
    const {
      docs: [page, a, old],
      send,
      held,
      element,
    } = peers([ids.page, ids.a, ids.old], [['v0', 'e0']]);
    replaceAt(page, 0, 'P');
    replaceAt(a, 0, 'A1');
    send(a, page);
    send(page, a);
    send(page, old);
    send(a, old);
    const first = page.getArray<El>(NAME).toArray()[0]!.tag;
    const second = first === 'P' ? 'A1' : 'P';
    const picked = element(first);
    // The old writer replaces the second copy (its replacement goes after the first) and removes the
    // first outright; A, recording, then replaces the old writer's copy.
    old.transact(() => {
      const l = old.getArray<El>(NAME);
      const i = indexOfTag(old, second);
      const t = l.get(i);
      l.delete(i, 1);
      l.insert(i, [{ ...t, tag: 'L1', lin: [...t.lin, t.tag] }]);
      l.delete(indexOfTag(old, first), 1);
    });
    send(old, a);
    replaceAt(a, indexOfTag(a, 'L1'), 'L2');
    send(a, page);
    expect(held(picked)).toBe('nothing');
  });
});
