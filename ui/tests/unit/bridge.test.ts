import { describe, expect, it } from 'vitest';
import { activeFake, invoke, listen } from '../../src/bridge';

const fake = activeFake()!;

describe('bridge (fake transport)', () => {
  it('records each call with its arguments serialised at call time', async () => {
    const args: Record<string, unknown> = { a: 1, gone: undefined, nan: NaN, inf: -Infinity, nested: { b: [1, undefined] } };
    const p = invoke('probe_args', args);
    args.a = 2;
    await p;
    expect(fake.callsOf('probe_args')).toEqual([{ a: 1, nan: null, inf: null, nested: { b: [1, null] } }]);
  });

  it('resolves with the value and rejects with the error value', async () => {
    fake.respond('echo', (a) => (a as { v: number }).v * 2);
    fake.respond('fails', () => {
      throw [{ nodeId: null, message: 'graph has no Output node' }];
    });
    await expect(invoke('echo', { v: 21 })).resolves.toBe(42);
    await expect(invoke('fails')).rejects.toEqual([{ nodeId: null, message: 'graph has no Output node' }]);
    await expect(invoke('anything_else')).resolves.toBeNull();
  });

  it('holds answers until released or rejected', async () => {
    fake.hold('slow');
    let settled = false;
    const p = invoke('slow').then((v) => {
      settled = true;
      return v;
    });
    await Promise.resolve();
    expect(settled).toBe(false);
    fake.release('slow', 'done');
    await expect(p).resolves.toBe('done');

    fake.hold('slow');
    const q = invoke('slow');
    fake.reject('slow', 'engine failed');
    await expect(q).rejects.toBe('engine failed');
  });

  it('delivers events to listeners until they unlisten', () => {
    const seen: unknown[] = [];
    const stop = listen('frame-ready', (p) => seen.push(p));
    fake.emit('frame-ready', 1);
    stop();
    fake.emit('frame-ready', 2);
    expect(seen).toEqual([1]);
  });
});
