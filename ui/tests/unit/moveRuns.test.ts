import { describe, expect, it, vi } from 'vitest';
import { shownPlaces } from '../../src/library/folderTree';
import { libraryActions as lib } from '../../src/store/actions/library';
import { transactLocal } from '../../src/store/docWrites';
import { moveGroups, writingOrder } from '../../src/store/moveRuns';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { eachFreshProject } from './projectFixture';

let docs: ProjectDocs;
eachFreshProject('moves', (opened) => {
  docs = opened;
});

describe('groups of moved runs', () => {
  it.each([
    ['nothing', [], [], 16, []],
    ['one place', [3], [], 16, [{ runs: [[3, 1]], at: 4, first: 0, count: 1 }]],
    ['runs within the span', [0, 1, 2, 5, 9], [], 16, [{ runs: [[0, 3], [5, 1], [9, 1]], at: 10, first: 0, count: 5 }]],
    [
      'an element shown where they go between',
      [0, 1, 2, 5, 9],
      [7],
      16,
      [{ runs: [[0, 3], [5, 1]], at: 6, first: 0, count: 4 }, { runs: [[9, 1]], at: 10, first: 4, count: 1 }],
    ],
    ['such an element before the first run and after the last', [2, 5], [0, 8], 16, [{ runs: [[2, 1], [5, 1]], at: 6, first: 0, count: 2 }]],
    [
      'the span reached',
      [0, 1, 2, 5, 9],
      [],
      6,
      [{ runs: [[0, 3], [5, 1]], at: 6, first: 0, count: 4 }, { runs: [[9, 1]], at: 10, first: 4, count: 1 }],
    ],
    ['a run longer than the span', [...Array(20).keys()], [], 16, [{ runs: [[0, 20]], at: 20, first: 0, count: 20 }]],
  ])('%s', (_name, places, fixed, span, groups) => {
    expect(moveGroups(places, fixed, span)).toEqual(groups);
  });

  it.each<[number[], number[]]>([
    [[], []],
    [[7], [7]],
    [[0, 1, 2], [0, 2, 1]],
    [[...Array(10).keys()], [0, 4, 8, 1, 2, 3, 5, 6, 7, 9]],
  ])('writes %j in the order %j', (groups, order) => {
    expect(writingOrder(groups)).toEqual(order);
  });
});

/** A small generator of numbers in [0, 1) from a seed, so that a failing case can be replayed. */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

describe('moving scattered clips', () => {
  // Random libraries (clips at the top level, in 'd', in 'e', under a folder that is gone, and an
  // element that is no record) and random selections moved to 'd', the top level or a folder that
  // is gone: what each place shows keeps its order, only the moved clips are replaced, and
  // nothing is lost or doubled.
  const seeds = Array.from({ length: 40 }, (_, i) => 1000 + i);
  it.each(seeds)('seed %i', (seed) => {
    const next = random(seed);
    const pick = <T>(list: readonly T[]): T => list[Math.floor(next() * list.length)]!;
    const length = 1 + Math.floor(next() * (seed % 4 === 0 ? 2000 : 300));
    const parents = [null, null, 'd', 'e', 'gone'];
    const elements: unknown[] = Array.from({ length }, (_, i) =>
      next() < 0.02 ? null : { id: `c${i}`, assetId: 'h', name: `c${i}`, inSeconds: 0, outSeconds: 1, parentId: pick(parents) },
    );
    transactLocal(docs.remote, () => {
      docs.libraryFolders.push([
        { id: 'd', name: 'd', parentId: null },
        { id: 'e', name: 'e', parentId: null },
      ]);
      (docs.libraryClips as unknown as { push(x: unknown[]): void }).push(elements);
    });
    const density = pick([0.05, 0.3, 0.5, 0.9]);
    const moving = elements.flatMap((c) => (c !== null && next() < density ? [(c as { id: string }).id] : []));
    const target = pick(['d', null, 'gone']);
    const before = docs.libraryClips.toArray() as unknown[];
    const { placeOf } = shownPlaces([
      { id: 'd', parentId: null },
      { id: 'e', parentId: null },
    ]);
    const parentAfter = (c: { id: string; parentId: string | null }) => (moving.includes(c.id) ? target : c.parentId);
    const shows = (list: readonly unknown[], parentOf: (c: { id: string; parentId: string | null }) => string | null) => {
      const out = new Map<string | null, string[]>();
      for (const c of list) {
        if (c === null) continue;
        const clip = c as { id: string; parentId: string | null };
        const place = placeOf(parentOf(clip));
        out.set(place, [...(out.get(place) ?? []), clip.id]);
      }
      return out;
    };
    const deleted = vi.spyOn(docs.libraryClips, 'delete');
    const inserted = vi.spyOn(docs.libraryClips, 'insert');
    lib.moveItems(moving, [], target);
    const after = docs.libraryClips.toArray() as unknown[];
    const replaced = before.filter((c) => c !== null && moving.includes((c as { id: string }).id) && (c as { parentId: unknown }).parentId !== target);
    // What each place shows, in order.
    expect(shows(after, (c) => c.parentId)).toEqual(shows(before, parentAfter));
    // The moved clips, and only they, were replaced; every other element is the one written before.
    const sum = (calls: ReadonlyArray<readonly unknown[]>, size: (call: readonly unknown[]) => number) => calls.reduce((n, call) => n + size(call), 0);
    expect(sum(deleted.mock.calls, (call) => call[1] as number)).toBe(replaced.length);
    expect(sum(inserted.mock.calls, (call) => (call[1] as unknown[]).length)).toBe(replaced.length);
    const kept = new Set(after);
    expect(before.filter((c) => !replaced.includes(c) && c !== null && !kept.has(c))).toEqual([]);
    expect(after.filter((c) => c === null).length).toBe(before.filter((c) => c === null).length);
    expect(after.map((c) => (c === null ? null : (c as { id: string }).id)).sort()).toEqual(before.map((c) => (c === null ? null : (c as { id: string }).id)).sort());
  });
});
