// The work of following one update's replacements grows with the update: a reconnect carrying
// the replacements three writers made of a ten-track timeline, four times as long, costs about
// four times the steps between elements, not sixteen. So does the first look-up of a hold taken
// before them; a look-up after it goes on from where that one ended.
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { followReplaces, latestElement, placesWalked, replaceElement } from '../../src/store/successors';

const NAME = 'videoTracks:main';

/**
 * The steps taken to follow one update of `n` replacements, made round the tracks by three writers
 * in turn (or by one); then of two look-ups of a hold on the first track taken before them.
 */
function stepsToFollow(n: number, writerCount = 3): { update: number; lookUp: number; again: number } {
  const page = new Y.Doc();
  page.clientID = 1;
  const list = (d: Y.Doc) => d.getArray<{ id: string; clips: never[]; n?: number }>(NAME);
  page.on('afterTransaction', (tr: Y.Transaction) => {
    if (tr.changed.has(list(page) as never)) followReplaces(tr, list(page) as never);
  });
  list(page).push(Array.from({ length: 10 }, (_, i) => ({ id: `v${i}`, clips: [] })));
  const writers = [2, 3, 4].slice(0, writerCount).map((client) => {
    const d = new Y.Doc();
    d.clientID = client;
    Y.applyUpdate(d, Y.encodeStateAsUpdate(page));
    return d;
  });
  const known = Y.encodeStateVector(page);
  for (let k = 0; k < n; k++) {
    const d = writers[k % writers.length]!;
    const l = list(d);
    const i = k % 10;
    const t = l.get(i);
    d.transact(() => replaceElement(l, i, { ...t, n: k }));
  }
  const held = list(page).get(0);
  const update = Y.mergeUpdates(writers.map((d) => Y.encodeStateAsUpdate(d, known)));
  const before = placesWalked();
  Y.applyUpdate(page, update, 'peer');
  const applied = placesWalked();
  const latest = latestElement(held);
  const looked = placesWalked();
  latestElement(held);
  // With three writers apart, each made its own copy of every track: the hold stands for none.
  if ((latest === list(page).get(0)) !== (writerCount === 1)) throw new Error('the hold resolved wrongly');
  return { update: applied - before, lookUp: looked - applied, again: placesWalked() - looked };
}

describe('following one update of many replacements', () => {
  it('takes steps in proportion to the replacements it carries', () => {
    const [small, large] = [stepsToFollow(1000), stepsToFollow(4000)];
    const [one, four] = [stepsToFollow(1000, 1), stepsToFollow(4000, 1)];
    console.log(`steps to follow 1,000 and 4,000 replacements: ${small.update}, ${large.update}; by one writer: ${one.update}, ${four.update}; to look a hold up then: ${one.lookUp}, ${four.lookUp}, and again: ${one.again}, ${four.again}`);
    expect(large.update / small.update).toBeLessThan(6);
    expect(four.update / one.update).toBeLessThan(6);
    expect(four.lookUp / one.lookUp).toBeLessThan(6);
    expect(four.again).toBeLessThan(10);
  }, 60_000);
});
