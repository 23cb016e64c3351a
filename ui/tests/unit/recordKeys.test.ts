import { describe, expect, it } from 'vitest';
import { followRecordKeys } from '../../src/panels/recordKeys';

type R = { id: string; v?: string };

/**
 * Runs the follower over lists written as texts: each word a record, `id` or `id:mark`; a word
 * seen in an earlier list (same text) is the same record object, any other a new one. Gives the
 * keys of each list, with the second and later keys of an id shown as "id#n".
 */
function keysOver(lists: string[], successors: Array<[from: string, to: string]> = []): string[][] {
  const objects = new Map<string, R>();
  const recordOf = (word: string): R => {
    let r = objects.get(word);
    if (!r) {
      const [id, v] = word.split(':');
      r = { id: id!, v };
      objects.set(word, r);
    }
    return r;
  };
  const next = new Map<R, R>();
  for (const [from, to] of successors) next.set(recordOf(from), recordOf(to));
  // As the document's chains do: the record of the chain that the list holds now.
  let now = new Set<R>();
  const follow = followRecordKeys<R>((r) => {
    let at = r;
    while (!now.has(at) && next.has(at)) at = next.get(at)!;
    return at;
  });
  return lists.map((list) => {
    const records = list.split(' ').filter(Boolean).map(recordOf);
    now = new Set(records);
    const { keys, keyOf, recordOf: byKey } = follow(records);
    // Every version: one key per record, both maps agreeing with the list and holding nothing else.
    expect(new Set(keys).size).toBe(records.length);
    expect(records.map((r) => keyOf.get(r))).toEqual(keys);
    expect(keys.map((k) => byKey.get(k))).toEqual(records);
    expect([keyOf.size, byKey.size]).toEqual([records.length, records.length]);
    return keys.map((k) => k.replace('\n', '#'));
  });
}

/** Successor pairs written as a text: `from>to` words. */
const pairs = (text: string): Array<[string, string]> =>
  text.split(' ').filter(Boolean).map((w) => w.split('>') as [string, string]);

describe('followRecordKeys', () => {
  it.each([
    // [what, lists, replacements recorded (`from>to`), keys of the last list]
    ['ids as keys while no id repeats', ['a b c'], '', 'a b c'],
    ['a later record of an id takes a number', ['a b:1 b:2 b:3'], '', 'a b b#1 b#2'],
    ['a record replaced in its place keeps its key', ['a b c', 'a b:2 c'], 'b>b:2', 'a b c'],
    ['a record replaced in its place without a record naming it: a new key', ['a b c', 'a b:2 c'], '', 'a b#1 c'],
    ['two neighbours replaced in their places keep theirs', ['a b c', 'a b:2 c:2'], 'b>b:2 c>c:2', 'a b c'],
    ['every record replaced at once keeps its key', ['a b c', 'a:2 b:2 c:2'], 'a>a:2 b>b:2 c>c:2', 'a b c'],
    ['the second of two records of an id, replaced, keeps its key', ['a b:1 b:2', 'a b:1 b:3'], 'b:2>b:3', 'a b b#1'],
    ['the first record of a doubled id removed: the second keeps its own key', ['a b:1 b:2', 'a b:2'], '', 'a b#1'],
    ['the second removed: the first keeps its key', ['a b:1 b:2', 'a b:1'], '', 'a b'],
    ['a record removed, another of its id added elsewhere: a new key', ['a b c', 'a c b:2'], '', 'a c b#1'],
    ['a record removed and its id added again later: a new key', ['a b', 'a', 'a b:2'], '', 'a b#1'],
    ['a replacement beside an insert keeps its key', ['a b c', 'a b:2 x c'], 'b>b:2', 'a b x c'],
    ['a replacement that doubles (two writers) gives new keys', ['a b c', 'a b:2 b:3 c'], '', 'a b#1 b#2 c'],
    ['a record replaced by one of another id: a new key', ['a b c', 'a x c'], '', 'a x c'],
    ['a removal in front does not shift keys', ['a b c d', 'b c d'], '', 'b c d'],
    ['an insert in front does not shift keys', ['a b', 'x a b'], '', 'x a b'],
    ['replaced twice, list after list', ['a b', 'a b:2', 'a b:3'], 'b>b:2 b:2>b:3', 'a b'],
    ['replaced twice between two lists, elsewhere', ['a b c', 'x a c b:3'], 'b>b:2 b:2>b:3', 'x a c b'],
    ['a replacement at the end and at the start', ['a b c', 'a:2 b c:2'], 'a>a:2 c>c:2', 'a b c'],
    ['every record removed, then one of an id seen before', ['a b', '', 'b:2'], '', 'b#1'],
    ['a record that moved (no document list does) keeps its key; a new one beside it takes a new one', ['a b c', 'c a b:2'], '', 'c a b#1'],
    // Two records of one id, each replaced by a writer of its own, the replacements arriving in
    // the other order: each key follows its record, not its place.
    ['replacements of two records of an id, arriving swapped', ['a:1 a:2', 'a:4 a:3'], 'a:1>a:3 a:2>a:4', 'a#1 a'],
    // Of [x2 y x1 p z], x1 removed and x2 and p replaced together after p: x1's key names nothing.
    ['a removal beside replacements of its id', ['x:2 y x:1 p z', 'y x:3 p:2 z'], 'x:2>x:3 p>p:2', 'y x p z'],
  ])('%s', (_what, lists, successors, want) => {
    expect(keysOver(lists, pairs(successors)).at(-1)!.join(' ')).toBe(want);
  });

  it('never gives a key of a record that stayed to another', () => {
    // b:1 stays while b:2 is replaced: each keeps its own.
    expect(keysOver(['b:1 b:2', 'b:1 b:3'], [['b:2', 'b:3']]).at(-1)).toEqual(['b', 'b#1']);
    // A successor that is a record which stayed is not taken for the gone one.
    expect(keysOver(['b:1 b:2', 'b:2'], [['b:1', 'b:2']]).at(-1)).toEqual(['b#1']);
  });
});
