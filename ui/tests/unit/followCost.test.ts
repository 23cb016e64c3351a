// The work of following one update's replacements grows with the update: a reconnect carrying
// the replacements three writers made of a ten-track timeline, four times as long, costs about
// four times the steps between elements, not sixteen.
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { followTrackReplaces, placesWalked } from '../../src/store/trackSuccessors';

const NAME = 'videoTracks:main';

/** The steps taken to follow one update of `n` replacements, made round the tracks by three writers in turn. */
function stepsToFollow(n: number): number {
  const page = new Y.Doc();
  page.clientID = 1;
  const list = (d: Y.Doc) => d.getArray<{ id: string; clips: never[]; n?: number }>(NAME);
  page.on('afterTransaction', (tr: Y.Transaction) => {
    if (tr.changed.has(list(page) as never)) followTrackReplaces(tr, list(page) as never);
  });
  list(page).push(Array.from({ length: 10 }, (_, i) => ({ id: `v${i}`, clips: [] })));
  const writers = [2, 3, 4].map((client) => {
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
    d.transact(() => {
      l.delete(i, 1);
      l.insert(i, [{ ...t, n: k }]);
    });
  }
  const update = Y.mergeUpdates(writers.map((d) => Y.encodeStateAsUpdate(d, known)));
  const before = placesWalked();
  Y.applyUpdate(page, update, 'peer');
  return placesWalked() - before;
}

describe('following one update of many replacements', () => {
  it('takes steps in proportion to the replacements it carries', () => {
    const [small, large] = [stepsToFollow(1000), stepsToFollow(4000)];
    console.log(`steps to follow 1,000 and 4,000 replacements: ${small}, ${large}`);
    expect(large / small).toBeLessThan(6);
  }, 60_000);
});
