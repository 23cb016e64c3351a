// When the pages of a project delete what a folder removal takes: once every page recorded in the
// shared document has seen the removal, never before, whoever removed, however many pages each
// member has, in whatever order they sync. Pages are documents of their own that sync through one
// document standing for the cloud service while they are online; each settles after every change,
// online or not, as the store does (`settle`, the real store code).
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { readPages } from '../../src/library/pageRecords';
import { readMarks } from '../../src/library/removalMarks';
import type { LibraryClip, LibraryFolder } from '../../src/model/types';
import { pageRecordsOf, removalMarksOf, removeFrom, settle, type LibraryArrays } from '../../src/store/actions/library';

const folder = (id: string, parentId: string | null = null): LibraryFolder => ({ id, name: id, parentId });
const clip = (id: string, parentId: string | null = null): LibraryClip => ({ id, assetId: 'h', name: id, inSeconds: 0, outSeconds: 1, parentId });

const arraysOf = (doc: Y.Doc): LibraryArrays => ({
  remote: doc,
  libraryFolders: doc.getArray('libraryFolders'),
  libraryClips: doc.getArray('libraryClips'),
});

/** Pages of one project, each its own document; `online` ones sync through the service's. */
class Project {
  readonly service = new Y.Doc();
  readonly pages = new Map<string, LibraryArrays>();
  readonly online = new Set<string>();

  constructor(names: string[], seed: (a: LibraryArrays) => void) {
    seed(arraysOf(this.service));
    for (const name of names) {
      const doc = new Y.Doc();
      Y.applyUpdate(doc, Y.encodeStateAsUpdate(this.service));
      this.pages.set(name, arraysOf(doc));
      this.online.add(name);
    }
    // Every page records itself when it opens the project.
    this.settle();
  }

  page(name: string): LibraryArrays {
    return this.pages.get(name)!;
  }

  /** Syncs the online pages with the service, each page settling after each change, until nothing changes. */
  settle(): void {
    for (let round = 0; round < 10; round++) {
      const before = Y.encodeStateVector(this.service).join();
      const states = [...this.pages].map(([, p]) => Y.encodeStateVector(p.remote).join()).join('|');
      for (const name of this.online) {
        const p = this.page(name).remote;
        Y.applyUpdate(this.service, Y.encodeStateAsUpdate(p, Y.encodeStateVector(this.service)));
      }
      for (const name of this.online) {
        const p = this.page(name).remote;
        Y.applyUpdate(p, Y.encodeStateAsUpdate(this.service, Y.encodeStateVector(p)));
      }
      for (const [name, p] of this.pages) settle(p, name);
      const after = [...this.pages].map(([, p]) => Y.encodeStateVector(p.remote).join()).join('|');
      if (round > 0 && before === Y.encodeStateVector(this.service).join() && states === after) return;
    }
  }

  cut(name: string): void {
    this.online.delete(name);
  }

  reconnect(name: string): void {
    this.online.add(name);
    this.settle();
  }

  /** Replaces the first record of `id` by `change` of it on a page, as its actions do. */
  replace(name: string, list: 'libraryFolders' | 'libraryClips', id: string, change: (r: Record<string, unknown>) => Record<string, unknown>): void {
    const array = this.page(name).remote.getArray<Record<string, unknown>>(list);
    const at = array.toArray().findIndex((r) => r.id === id);
    array.doc!.transact(() => {
      const r = array.get(at);
      array.delete(at, 1);
      array.insert(at, [change(r)]);
    });
    this.settle();
  }

  move(name: string, id: string, parentId: string | null): void {
    this.replace(name, 'libraryFolders', id, (r) => ({ ...r, parentId }));
  }

  remove(name: string, folderId: string | LibraryFolder): void {
    removeFrom(this.page(name), [folderId], [], name);
    this.settle();
  }

  /** A page's library as `name@parent` ("top" at the top level), sorted. */
  where(name: string): { folders: string[]; clips: string[] } {
    const p = this.page(name);
    const at = (r: { name: string; parentId?: string | null }) => `${r.name}@${r.parentId ?? 'top'}`;
    return { folders: p.libraryFolders.toArray().map(at).sort(), clips: p.libraryClips.toArray().map(at).sort() };
  }

  marks(name: string): number {
    return readMarks(removalMarksOf(this.page(name).remote).toArray()).length;
  }
}

// G, H, F{f1 f2, S{s1 s2 s3, T{t1 t2 t3}}, M{m1}} and x at the top level.
const tree = (a: LibraryArrays) =>
  a.remote.transact(() => {
    a.libraryFolders.push([folder('G'), folder('H'), folder('F'), folder('S', 'F'), folder('T', 'S'), folder('M', 'F')]);
    a.libraryClips.push([
      clip('f1', 'F'), clip('f2', 'F'), clip('s1', 'S'), clip('s2', 'S'), clip('s3', 'S'),
      clip('t1', 'T'), clip('t2', 'T'), clip('t3', 'T'), clip('m1', 'M'), clip('x'),
    ]);
  });
const whole = {
  folders: ['F@G', 'G@top', 'H@top', 'M@F', 'S@F', 'T@S'],
  clips: ['f1@F', 'f2@F', 'm1@M', 's1@S', 's2@S', 's3@S', 't1@T', 't2@T', 't3@T', 'x@top'],
};
const sOut = {
  folders: ['G@top', 'H@top', 'S@top', 'T@S'],
  clips: ['s1@S', 's2@S', 's3@S', 't1@T', 't2@T', 't3@T', 'x@top'],
};

describe('a removal settled while a page that has not seen it holds a concurrent move', () => {
  it.each<[string, string[], (p: Project) => void, typeof whole]>([
    ['moves F | removes F: three members, C settles before A reconnects', ['A', 'B', 'C'], (p) => {
      p.cut('A');
      p.move('A', 'F', 'G');
      p.remove('B', 'F');
      p.reconnect('A');
    }, whole],
    ['moves F | removes F: A on two pages, A2 online', ['A1', 'A2', 'B'], (p) => {
      p.cut('A1');
      p.move('A1', 'F', 'G');
      p.remove('B', 'F');
      p.reconnect('A1');
    }, whole],
    ['removes F | moves S out: C online', ['A', 'B', 'C'], (p) => {
      p.cut('B');
      p.move('B', 'S', null);
      p.remove('A', 'F');
      p.reconnect('B');
    }, sOut],
    ['removes F | moves S out: C cut off too, back before B', ['A', 'B', 'C'], (p) => {
      p.cut('B');
      p.cut('C');
      p.move('B', 'S', null);
      p.remove('A', 'F');
      p.reconnect('C');
      p.reconnect('B');
    }, sOut],
    ['removes F | moves S out: C cut off too, back after B', ['A', 'B', 'C'], (p) => {
      p.cut('B');
      p.cut('C');
      p.move('B', 'S', null);
      p.remove('A', 'F');
      p.reconnect('B');
      p.reconnect('C');
    }, sOut],
    ["removes F | moves S out: B's second page online", ['A', 'B1', 'B2'], (p) => {
      p.cut('B1');
      p.move('B1', 'S', null);
      p.remove('A', 'F');
      p.reconnect('B1');
    }, sOut],
    ['removes F while cut off | moves S out while cut off: the remover back first', ['A', 'B'], (p) => {
      p.cut('A');
      p.cut('B');
      p.remove('A', 'F');
      p.move('B', 'S', null);
      p.reconnect('A');
      p.reconnect('B');
    }, sOut],
  ])('%s', (_name, pages, play, want) => {
    const p = new Project(pages, tree);
    play(p);
    for (const name of pages) expect(p.where(name)).toEqual(want);
    // Settled everywhere: no mark is left.
    for (const name of pages) expect(p.marks(name)).toBe(0);
  });
});

describe('the settle rule', () => {
  it('a page alone deletes what its removal takes at once, and leaves no mark', () => {
    const p = new Project(['A'], tree);
    removeFrom(p.page('A'), ['F'], [], 'A');
    expect(p.where('A')).toEqual({ folders: ['G@top', 'H@top'], clips: ['x@top'] });
    expect(p.marks('A')).toBe(0);
  });

  it("no page deletes, the remover's own pages included, while a recorded page has not seen the removal", () => {
    const p = new Project(['A1', 'A2', 'B'], tree);
    p.cut('B');
    p.remove('A1', 'F');
    const before = { folders: ['G@top', 'H@top', 'M@F', 'S@F', 'T@S'], clips: whole.clips };
    for (const name of ['A1', 'A2']) {
      expect(p.where(name)).toEqual(before);
      // Hidden, not deleted: what the removal takes is there, and the mark with it.
      expect(settle(p.page(name), name).hidden.size).toBe(12);
      expect(p.marks(name)).toBe(1);
    }
    p.reconnect('B');
    for (const name of ['A1', 'A2', 'B']) expect(p.where(name)).toEqual({ folders: ['G@top', 'H@top'], clips: ['x@top'] });
  });

  it('a mark stays, and what it takes stays hidden, while its folder is left only where a removal not yet seen deleted it', () => {
    // F has two records, in G and in H. B, cut off, removes the one in H; A puts a1 into F and
    // removes the one in G; D, which has seen A's removal, is cut off before B's arrives.
    const p = new Project(['A', 'B', 'C', 'D'], (a) =>
      a.remote.transact(() => {
        a.libraryFolders.push([folder('G'), folder('H'), folder('F', 'G'), folder('F', 'H')]);
        a.libraryClips.push([clip('f1', 'F'), clip('x')]);
      }),
    );
    p.cut('B');
    p.remove('B', p.page('B').libraryFolders.get(3));
    p.page('A').libraryClips.push([clip('a1', 'F')]);
    p.remove('A', p.page('A').libraryFolders.get(2));
    p.cut('D');
    p.reconnect('B');
    // Every page has seen A's removal, D not B's: F is still shown on D, so A's mark waits, and
    // what it alone holds (a1) stays hidden, not deleted.
    for (const name of ['A', 'B', 'C']) {
      expect(p.where(name).clips).toEqual(['a1@F', 'f1@F', 'x@top']);
      expect(p.marks(name)).toBe(2);
      expect(settle(p.page(name), name).hidden.size).toBe(2);
    }
    p.reconnect('D');
    for (const name of ['A', 'B', 'C', 'D']) {
      expect(p.where(name)).toEqual({ folders: ['G@top', 'H@top'], clips: ['x@top'] });
      expect(p.marks(name)).toBe(0);
    }
  });

  it('a mark whose folder another record still shows is dropped once every page has seen it', () => {
    const p = new Project(['A', 'B'], (a) =>
      a.remote.transact(() => {
        a.libraryFolders.push([folder('G'), folder('H'), folder('F', 'G'), folder('F', 'H')]);
        a.libraryClips.push([clip('f1', 'F')]);
      }),
    );
    p.remove('A', p.page('A').libraryFolders.get(2));
    for (const name of ['A', 'B']) {
      expect(p.where(name)).toEqual({ folders: ['F@H', 'G@top', 'H@top'], clips: ['f1@F'] });
      expect(p.marks(name)).toBe(0);
    }
  });

  it("each page has one record, naming no more than the marks there when it wrote", () => {
    const p = new Project(['A', 'B'], tree);
    for (const f of ['F', 'G', 'H']) p.remove('A', f);
    for (const name of ['A', 'B']) {
      const { seen, places } = readPages(pageRecordsOf(p.page(name).remote).toArray());
      expect([...places.values()].map((at) => at.length)).toEqual([1, 1]);
      for (const marks of seen.values()) expect(marks.size).toBeLessThanOrEqual(1);
    }
  });
});

describe('what a mark stores', () => {
  it('the clocks of the writers of what the folder held, not of every writer of the project', () => {
    const p = new Project(['A'], tree);
    // 200 writers that each added a clip at the top level.
    for (let i = 0; i < 200; i++) {
      const other = new Y.Doc();
      Y.applyUpdate(other, Y.encodeStateAsUpdate(p.page('A').remote));
      other.getArray('libraryClips').push([clip(`w${i}`)]);
      Y.applyUpdate(p.page('A').remote, Y.encodeStateAsUpdate(other, Y.encodeStateVector(p.page('A').remote)));
    }
    const b = new Y.Doc();
    Y.applyUpdate(b, Y.encodeStateAsUpdate(p.page('A').remote));
    // B's page is recorded and has not seen the removal: the mark stays.
    settle(arraysOf(b), 'B');
    Y.applyUpdate(p.page('A').remote, Y.encodeStateAsUpdate(b));
    removeFrom(p.page('A'), ['F'], [], 'A');
    const [stored] = removalMarksOf(p.page('A').remote).toArray() as Array<{ seen: unknown[] }>;
    expect(stored!.seen.length).toBe(1);
  });
});
