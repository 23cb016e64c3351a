// Two collaborators who edit one node graph at once leave two records of its id. The page shows
// one of them (picked on the node page, or the one it last edited), writes every edit into that
// one, lists it and hands it to the engine; cards of records with one id keep apart. The pick names
// the record's element and outlives a reload; keeping one version removes the others' records.
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import type { NodeGraph } from '../../src/model/types';
import { isRecordPick, pickedPlace, pickOf, placesToSettle, withPick, type RecordPick } from '../../src/nodeEditor/graphRecords';
import { recordKeys } from '../../src/panels/recordKeys';
import { nodeGraphActions as ng } from '../../src/store/actions/nodeGraph';
import { transactLocal } from '../../src/store/docWrites';
import { graphRecordsOf, shownGraph, shownGraphs } from '../../src/store/graphPicks';
import { currentDocs, type ProjectDocs } from '../../src/store/projectDocs';
import { withoutReplaces } from '../../src/store/successors';
import { eachFreshProject, openAttached } from './projectFixture';

describe('card keys of records that share an id', () => {
  it.each([
    ['ids once: the ids', ['a', 'b'], ['a', 'b']],
    ['a later record of an id: its place among them', ['a', 'b', 'a', 'a'], ['a', 'b', 'a\n1', 'a\n2']],
    ['none', [], []],
  ])('%s', (_name, ids, keys) => {
    expect(recordKeys(ids.map((id) => ({ id })))).toEqual(keys);
  });
});

describe('the record a pick stands for', () => {
  const pick = (element: string, place: number, count: number): RecordPick => ({ element, place, count });
  it.each([
    ['no record', [], pick('1:0', 0, 1), -1],
    ['no pick: the first', ['1:0', '2:0'], undefined, 0],
    ['the element picked', ['1:0', '2:0'], pick('2:0', 1, 2), 1],
    ['the element picked, now in another place', ['3:0', '1:0', '2:0'], pick('2:0', 1, 2), 2],
    ['gone, as many records left: the one in its place', ['1:0', '3:0'], pick('2:0', 1, 2), 1],
    ['gone, another count of records: the first', ['1:0', '3:0', '4:0'], pick('2:0', 1, 2), 0],
    ['gone, its place past the end: the first', ['1:0'], pick('2:0', 1, 1), 0],
    ['records of unknown elements: by place, as for a pick gone', [undefined, undefined], pick('2:0', 1, 2), 1],
  ] as const)('%s', (_name, elements, p, place) => {
    expect(pickedPlace(elements, p)).toBe(place);
  });

  it.each([
    ['a pick', { element: '5:12', place: 1, count: 2 }, true],
    ['no element', { place: 1, count: 2 }, false],
    ['an element that is no text', { element: 5, place: 1, count: 2 }, false],
    ['a place that is no whole number', { element: '5:12', place: 0.5, count: 2 }, false],
    ['a negative count', { element: '5:12', place: 0, count: -1 }, false],
    ['null', null, false],
    ['a text', '5:12', false],
  ])('a stored value: %s', (_name, value, ok) => {
    expect(isRecordPick(value)).toBe(ok);
  });

  const p = { element: '5:12', place: 1, count: 2 };
  const stored = (text: string) => JSON.parse(text) as unknown;
  it.each([
    ['a stored map', stored(`{"g":${JSON.stringify(p)}}`), 'g', p],
    ['a stored map, graph "__proto__"', stored(`{"__proto__":${JSON.stringify(p)}}`), '__proto__', p],
    ['a stored map, graph "constructor" not in it', stored(`{"g":${JSON.stringify(p)}}`), 'constructor', undefined],
    ['a stored map, graph "toString" not in it', {}, 'toString', undefined],
    ['another graph', stored(`{"g":${JSON.stringify(p)}}`), 'h', undefined],
    ['a pick of the wrong shape', stored('{"g":{"element":"5:12"}}'), 'g', undefined],
    ['no map', null, 'g', undefined],
    ['a text', 'g', 'g', undefined],
  ])('the pick of a graph in %s', (_name, map, id, pick) => {
    expect(pickOf(map, id)).toEqual(pick);
  });

  it('a pick set for any graph id is read back alone, also through the stored text', () => {
    let map = withPick(undefined, '__proto__', p);
    map = withPick(map, 'constructor', { ...p, place: 0 });
    map = withPick(map, '__proto__', { ...p, element: '6:1' });
    for (const m of [map, JSON.parse(JSON.stringify(map)) as unknown]) {
      expect(pickOf(m, '__proto__')).toEqual({ ...p, element: '6:1' });
      expect(pickOf(m, 'constructor')).toEqual({ ...p, place: 0 });
      expect(pickOf(m, 'g')).toBeUndefined();
    }
  });
});

describe('the places a kept record settles', () => {
  const list = [{ id: 'g', v: 1 }, { id: 'h' }, 7, { id: 'g', v: 2 }, null, { id: 'g', v: 3 }];
  it.each([
    ['every record of its id, from the last', 3, [5, 3, 0]],
    ['the same whichever record is kept', 0, [5, 3, 0]],
    ['a record of one version: itself', 1, [1]],
    ['an element that is no record: none', 2, []],
    ['past the end: none', 9, []],
  ])('%s', (_name, kept, places) => {
    expect(placesToSettle(list, kept)).toEqual(places);
  });
});

let docs: ProjectDocs;
eachFreshProject('graph-records', (opened) => {
  docs = opened;
});

describe('edits of a graph with several records', () => {
  const graph = (name: string, nodes: string[]): NodeGraph => ({
    id: 'g',
    name,
    nodes: nodes.map((id) => ({ id, position: { x: 0, y: 0 }, kind: 'inputUv' }) as NodeGraph['nodes'][number]),
    edges: [],
  });
  const stored = () => (docs.nodeGraphs.toArray() as NodeGraph[]).map((g) => `${g.name}:${g.nodes.length}`);
  /** A collaborator's replacement of the record at `place`, as its update arrives. */
  const theirs = (place: number, next: NodeGraph) =>
    docs.remote.transact(() => {
      docs.nodeGraphs.delete(place, 1);
      docs.nodeGraphs.insert(place, [next]);
    }, 'peer');

  it('without a pick, the first record is shown and edited; a picked one takes every edit', () => {
    transactLocal(docs.remote, () => docs.nodeGraphs.push([graph('Look A', ['n']), graph('Look B', ['n', 'm'])]));
    expect(shownGraph('g')?.name).toBe('Look A');
    ng.renameGraph('g', 'Look 1');
    expect(stored()).toEqual(['Look 1:1', 'Look B:2']);
    ng.pickRecord(graphRecordsOf('g').records[1]!);
    ng.addNode('g', 'inputTime', { x: 1, y: 2 });
    ng.renameGraph('g', 'Look 2');
    expect(stored()).toEqual(['Look 1:1', 'Look 2:3']);
    expect(shownGraphs().map((g) => g.name)).toEqual(['Look 2']);
    expect(graphRecordsOf('g').shown).toBe(1);
  });

  it('the record this page edited stays shown when a collaborator\'s record arrives before it', () => {
    transactLocal(docs.remote, () => docs.nodeGraphs.push([graph('Look', ['n'])]));
    ng.addNode('g', 'inputTime', { x: 0, y: 0 });
    docs.remote.transact(() => docs.nodeGraphs.insert(0, [graph('Look renamed', ['n'])]), 'peer');
    expect(stored()).toEqual(['Look renamed:1', 'Look:2']);
    expect(shownGraph('g')?.name).toBe('Look');
    ng.addNode('g', 'inputUv', { x: 0, y: 0 });
    expect(stored()).toEqual(['Look renamed:1', 'Look:3']);
  });

  it('a collaborator\'s edit of the record shown keeps it shown, also once another record goes', () => {
    transactLocal(docs.remote, () => docs.nodeGraphs.push([graph('A', ['n']), graph('B', ['n'])]));
    ng.pickRecord(graphRecordsOf('g').records[1]!);
    theirs(1, graph('B edited', ['n', 'm']));
    expect(shownGraph('g')?.name).toBe('B edited');
    docs.remote.transact(() => docs.nodeGraphs.delete(0, 1), 'peer');
    docs.remote.transact(() => docs.nodeGraphs.push([graph('C', ['n'])]), 'peer');
    expect(shownGraph('g')?.name).toBe('B edited');
    ng.addNode('g', 'inputUv', { x: 0, y: 0 });
    expect(stored()).toEqual(['B edited:3', 'C:1']);
  });
});

describe('keeping one version of a graph', () => {
  const graph = (id: string, name: string): NodeGraph => ({ id, name, nodes: [{ id: 'out', position: { x: 0, y: 0 }, kind: 'output' }], edges: [] });
  /** The document's identity of each element of the node graphs, by name. */
  const elements = (d: ProjectDocs) => {
    const out: Record<string, string> = {};
    for (let item = d.nodeGraphs._start; item !== null; item = item.right) {
      if (item.deleted) continue;
      item.content.getContent().forEach((g, i) => (out[(g as NodeGraph).name] = `${item.id.client}:${item.id.clock + i}`));
    }
    return out;
  };
  const names = () => (docs.nodeGraphs.toArray() as NodeGraph[]).map((g) => g.name);

  it('removes the other records of that graph alone, in one transaction that writes nothing else, and every reader takes the one kept', () => {
    transactLocal(docs.remote, () => docs.timelines.push([{ id: 'main', name: 'Main' }]));
    docs.remote.transact(() => docs.nodeGraphs.push([graph('g', 'A'), graph('h', 'H1'), graph('h', 'H2'), graph('g', 'B'), graph('g', 'C')]), 'peer');
    const before = elements(docs);
    const others = JSON.stringify({ ...docs.remote.toJSON(), nodeGraphs: undefined });
    ng.pickRecord(graphRecordsOf('g').records[1]!);
    expect(shownGraph('g')?.name).toBe('B');

    const written: Array<{ origin: unknown; changed: string[] }> = [];
    const record = (tr: { origin: unknown; changed: Map<unknown, unknown> }) =>
      written.push({ origin: tr.origin, changed: [...docs.remote.share].filter(([, type]) => tr.changed.has(type)).map(([name]) => name) });
    docs.remote.on('afterTransaction', record);
    ng.keepRecord(shownGraph('g')!);
    docs.remote.off('afterTransaction', record);

    expect(written).toEqual([{ origin: 'local', changed: ['nodeGraphs'] }]);
    expect(names()).toEqual(['H1', 'H2', 'B']);
    const after = elements(docs);
    // The other graph's records are the same elements; the kept one is a new element of the same values.
    expect([after.H1, after.H2]).toEqual([before.H1, before.H2]);
    expect(after.B).not.toBe(before.B);
    expect(withoutReplaces(docs.nodeGraphs.get(2))).toEqual(graph('g', 'B'));
    expect(JSON.stringify({ ...docs.remote.toJSON(), nodeGraphs: undefined })).toBe(others);
    expect(graphRecordsOf('g')).toEqual({ records: [{ ...graph('g', 'B'), replaces: expect.any(String) }], shown: 0 });
    expect(shownGraphs().map((g) => g.name)).toEqual(['H1', 'B']);
    ng.addNode('g', 'inputUv', { x: 0, y: 0 });
    expect(names()).toEqual(['H1', 'H2', 'B']);
    expect((docs.nodeGraphs.get(2) as NodeGraph).nodes).toHaveLength(2);
  });

  it('a page whose pick a collaborator\'s keep removed reads a later doubling as a page that never picked', async () => {
    docs.remote.transact(() => docs.nodeGraphs.push([graph('g', 'A'), graph('g', 'B')]), 'peer');
    ng.pickRecord(graphRecordsOf('g').records[1]!);
    // A collaborator keeps A, as its page does; then two collaborators edit A at once.
    docs.remote.transact(() => {
      docs.nodeGraphs.delete(1, 1);
      docs.nodeGraphs.delete(0, 1);
      docs.nodeGraphs.insert(0, [graph('g', 'A')]);
    }, 'peer');
    expect(shownGraphs().map((g) => g.name)).toEqual(['A']);
    await Promise.resolve();
    docs.remote.transact(() => {
      docs.nodeGraphs.delete(0, 1);
      docs.nodeGraphs.insert(0, [graph('g', 'A by one'), graph('g', 'A by another')]);
    }, 'peer');
    expect(shownGraphs().map((g) => g.name)).toEqual(['A by one']);
    expect(shownGraph('g')?.name).toBe('A by one');
  });

  it('a record a collaborator replaced meanwhile keeps nothing', () => {
    docs.remote.transact(() => docs.nodeGraphs.push([graph('g', 'A'), graph('g', 'B')]), 'peer');
    const shown = shownGraph('g')!;
    docs.remote.transact(() => {
      docs.nodeGraphs.delete(0, 1);
      docs.nodeGraphs.insert(0, [graph('g', 'A edited')]);
    }, 'peer');
    ng.keepRecord(shown);
    expect(names()).toEqual(['A edited', 'B']);
  });

  it('two members who keep different versions at once leave both kept versions, not none', () => {
    docs.remote.transact(() => docs.nodeGraphs.push([graph('g', 'A'), graph('g', 'B')]), 'peer');
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(docs.remote));
    const since = Y.encodeStateVector(other);
    const sinceHere = Y.encodeStateVector(docs.remote);
    // The collaborator keeps B as its page does; this page keeps A.
    const theirs = other.getArray<NodeGraph>('nodeGraphs');
    other.transact(() => {
      theirs.delete(1, 1);
      theirs.insert(1, [graph('g', 'B')]);
      theirs.delete(0, 1);
    });
    ng.keepRecord(graphRecordsOf('g').records[0]!);
    docs.remote.transact(() => Y.applyUpdate(docs.remote, Y.encodeStateAsUpdate(other, since)), 'peer');
    Y.applyUpdate(other, Y.encodeStateAsUpdate(docs.remote, sinceHere));
    expect(names().sort()).toEqual(['A', 'B']);
    expect(theirs.toJSON()).toEqual(docs.nodeGraphs.toJSON());
    expect(shownGraph('g')?.name).toBe('A');
  });
});

describe('the record shown across a reload', () => {
  const graph = (id: string, name: string): NodeGraph => ({ id, name, nodes: [{ id: 'out', position: { x: 0, y: 0 }, kind: 'output' }], edges: [] });
  const acts: Array<[string, (id: string, records: NodeGraph[]) => void]> = [
    ['picked on its card', (_id, records) => ng.pickRecord(records[1]!)],
    ['edited here', (id, records) => {
      ng.pickRecord(records[1]!);
      ng.renameGraph(id, 'B2');
    }],
    ['kept, then doubled again by a collaborator', (id, records) => {
      ng.keepRecord(records[1]!);
      currentDocs().remote.transact(() => currentDocs().nodeGraphs.insert(0, [graph(id, 'A again')]), 'peer');
    }],
  ];
  // A graph id is any text a collaborator wrote.
  const cases = ['g', '__proto__', 'constructor'].flatMap((id) => acts.map(([name, act]) => [name, id, act] as const));

  it.each(cases)('the second record, %s, is shown again once the project opens anew (graph %s)', async (_name, id, act) => {
    const name = `graph-reload-${Math.random()}`;
    let project = await openAttached(name);
    project.docs.remote.transact(() => project.docs.nodeGraphs.push([graph(id, 'A'), graph(id, 'B')]), 'peer');
    act(id, graphRecordsOf(id).records);
    const shown = shownGraph(id)!;
    expect(shown.name).not.toBe(graphRecordsOf(id).records[0]!.name);
    await project.docs.remotePersistence.whenStored();
    project.detach();
    project = await openAttached(name);
    try {
      expect(graphRecordsOf(id).records.length).toBe(2);
      expect(shownGraph(id)).toEqual(shown);
      expect(shownGraphs()).toEqual([shown]);
    } finally {
      project.detach();
    }
  });
});
