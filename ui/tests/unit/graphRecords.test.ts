// Two collaborators who edit one node graph at once leave two records of its id. The page shows
// one of them (picked on the node page, or the one it last edited), writes every edit into that
// one, lists it and hands it to the engine; cards of records with one id keep apart.
import { describe, expect, it } from 'vitest';
import type { NodeGraph } from '../../src/model/types';
import { pickedPlace, type RecordPick } from '../../src/nodeEditor/graphRecords';
import { recordKeys } from '../../src/panels/recordKeys';
import { nodeGraphActions as ng } from '../../src/store/actions/nodeGraph';
import { noteReplaced, transactLocal } from '../../src/store/docWrites';
import { graphRecordsOf, shownGraph, shownGraphs } from '../../src/store/graphPicks';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { eachFreshProject } from './projectFixture';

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
  const r = (v: number) => ({ id: 'g', v });
  const [one, two, three] = [r(1), r(2), r(3)];
  const replaced = r(4);
  const successor = r(5);
  noteReplaced(replaced, successor);
  const pick = (record: { id: string; v: number }, place: number, count: number): RecordPick<{ id: string; v: number }> => ({ record, place, count });
  it.each([
    ['no record', [], pick(one, 0, 1), -1],
    ['no pick: the first', [one, two], undefined, 0],
    ['the record picked', [one, two], pick(two, 1, 2), 1],
    ['a copy of it, by its values', [one, two], pick(r(2), 1, 2), 1],
    ['the record this page replaced it by', [one, successor], pick(replaced, 0, 2), 1],
    ['gone, as many records left: the one in its place', [one, three], pick(two, 1, 2), 1],
    ['gone, another count of records: the first', [one, three, r(6)], pick(two, 1, 2), 0],
    ['gone, its place past the end: the first', [one], pick(two, 1, 1), 0],
  ])('%s', (_name, records, p, place) => {
    expect(pickedPlace(records, p)).toBe(place);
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
