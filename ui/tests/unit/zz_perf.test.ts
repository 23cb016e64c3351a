import { it } from 'vitest';
import * as Y from 'yjs';
import { followTrackReplaces } from '../../src/store/trackSuccessors';

function setup(n: number) {
  const page = new Y.Doc(); page.clientID = 1;
  const L = (d: Y.Doc) => d.getArray<any>('videoTracks:main');
  let calls = 0;
  page.on('afterTransaction', (tr: Y.Transaction) => { if (tr.changed.has(L(page) as never)) { calls++; followTrackReplaces(tr, L(page) as never); } });
  L(page).push(Array.from({ length: 10 }, (_, i) => ({ id: `v${i}`, clips: [] })));
  const writers = [2, 3, 4].map((c) => { const d = new Y.Doc(); d.clientID = c; Y.applyUpdate(d, Y.encodeStateAsUpdate(page)); return d; });
  const sv = Y.encodeStateVector(page);
  for (let k = 0; k < n; k++) {
    const d = writers[k % 3]!;
    const l = L(d); const i = k % 10; const t = l.get(i);
    d.transact(() => { l.delete(i, 1); l.insert(i, [{ ...t, n: k }]); });
  }
  // relay: writers sync among themselves partly? simple: each writer's diff merged
  const update = Y.mergeUpdates(writers.map((d) => Y.encodeStateAsUpdate(d, sv)));
  return { page, update };
}
for (const n of [4000, 16000]) it(`follow ${n}`, () => {
  const { page, update } = setup(n);
  const t0 = performance.now();
  Y.applyUpdate(page, update, 'peer');
  console.log(n, (performance.now() - t0).toFixed(0), 'ms');
}, 120000);
