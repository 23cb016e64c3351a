import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { activeFake } from '../../src/bridge';
import { enqueuePush } from '../../src/engine/pushQueue';
import * as engine from '../../src/engine/commands';
import { playbackActions as pb } from '../../src/store/actions/playback';
import { timelineActions as tl } from '../../src/store/actions/timeline';
import { editorActions } from '../../src/store/actions/editor';
import { editorState } from '../../src/store/editorState';
import { acceptFramePayload, initialPlayback, playbackStore, setPlaybackStore } from '../../src/store/playback';
import { openAttached } from './projectFixture';

const fake = activeFake()!;
let n = 0;
let detach: () => void;

/** Opens a project whose main timeline lasts `frames` frames (none: no clips; null: no active timeline). */
async function project(frames: number | null) {
  ({ detach } = await openAttached(`playback-${++n}`));
  if (frames === null) editorActions.timeline.setActiveTimelineId('gone');
  else if (frames > 0) {
    const v1 = tl.addTrack('video')!;
    tl.addClip(v1, { type: 'video', assetId: 'a', name: 'c', startFrame: 0, inPoint: 0, outPoint: frames, keyframes: {}, speed: 1 });
  }
}

const sent = (cmd: string) => fake.callsOf(cmd);
const mark = () => fake.calls.length;
const since = (m: number) => fake.calls.slice(m).map((c) => [c.cmd, c.args]);

beforeEach(() => {
  setPlaybackStore(initialPlayback());
});
afterEach(() => detach?.());

describe('seeking', () => {
  it.each([
    [101, 'seekTo', [-5], 0],
    [101, 'seekTo', [10.5], 11],
    [101, 'seekTo', [500], 100],
    [null, 'seekTo', [50], 0],
    [null, 'seekToEnd', [], 0],
    [0, 'seekTo', [50], 0],
    [0, 'seekToEnd', [], 0],
    [101, 'seekToEnd', [], 100],
    [101, 'stepBack', [], 0],
  ] as const)('with %s frames, %s(%j) sends %d', async (frames, method, args, expected) => {
    await project(frames);
    const m = mark();
    await (pb[method] as (...a: number[]) => Promise<void>)(...args);
    expect(since(m)).toEqual([['seek_to', { frame: expected }]]);
    expect(playbackStore.playback.currentFrame).toBe(expected);
  });

  it('steps: forward at the last frame stays; seconds follow the project rate', async () => {
    await project(101);
    setPlaybackStore('playback', 'currentFrame', 100);
    await pb.stepForward();
    expect(sent('seek_to').at(-1)).toEqual({ frame: 100 });
    setPlaybackStore('playback', 'currentFrame', 30);
    await pb.stepSeconds(-1);
    expect(sent('seek_to').at(-1)).toEqual({ frame: 6 });
  });

  it('a seek while playing stops playback first', async () => {
    await project(101);
    await pb.play();
    const m = mark();
    await pb.seekTo(3);
    expect(since(m)).toEqual([['stop_playback', {}], ['seek_to', { frame: 3 }]]);
    expect(playbackStore.playback.isPlaying).toBe(false);
  });

  it('a seek right after an edit reaches the engine after the timelines of that edit', async () => {
    await project(101);
    await Promise.resolve();
    const m = mark();
    enqueuePush(2, () => void engine.updateTimelines([]));
    await pb.seekTo(4);
    expect(since(m).map((c) => c[0])).toEqual(['update_timelines', 'seek_to']);
  });
});

describe('loop region', () => {
  it.each([
    [101, 'setLoopRegion', [10, 5], null, { inFrame: 10, outFrame: 11 }],
    [100, 'setLoopRegion', [-3, 1000], null, { inFrame: 0, outFrame: 99 }],
    [0, 'setLoopRegion', [0, 50], null, { inFrame: 0, outFrame: 1 }],
    [101, 'markLoopIn', [], { inFrame: 10, outFrame: 60 }, { inFrame: 40, outFrame: 60 }],
    [101, 'markLoopIn', [], { inFrame: 10, outFrame: 30 }, { inFrame: 40, outFrame: 100 }],
    [101, 'markLoopOut', [], { inFrame: 10, outFrame: 80 }, { inFrame: 10, outFrame: 40 }],
    [101, 'markLoopOut', [], { inFrame: 50, outFrame: 80 }, { inFrame: 0, outFrame: 40 }],
  ] as const)('with %s frames %s(%j) from %j sends %j', async (frames, method, args, stored, expected) => {
    await project(frames);
    if (stored) editorActions.timeline.setLoopRegion(stored.inFrame, stored.outFrame);
    setPlaybackStore('playback', 'currentFrame', 40);
    const m = mark();
    await (pb[method] as (...a: number[]) => Promise<void>)(...args);
    expect(since(m)).toEqual([['set_loop_region', { region: expected }]]);
    expect(editorState.timeline.loopRegion).toEqual(expected);
  });

  it('clearing sends null; the loop switch flips and is sent', async () => {
    await project(101);
    editorActions.timeline.setLoopRegion(1, 5);
    const m = mark();
    await pb.clearLoopRegion();
    await pb.toggleLoop();
    expect(since(m)).toEqual([['set_loop_region', { region: null }], ['set_loop_enabled', { enabled: true }]]);
    expect(playbackStore.playback.loop).toBe(true);
  });
});

describe('transport failures', () => {
  it('a failed start sets isPlaying back and says so; other failures are only logged', async () => {
    await project(101);
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    fake.respond('start_playback', () => {
      throw 'no engine';
    });
    fake.respond('seek_to', () => {
      throw 'busy';
    });
    try {
      await pb.toggle();
      expect(playbackStore.playback.isPlaying).toBe(false);
      await expect(pb.seekTo(5)).resolves.toBeUndefined();
      expect(playbackStore.playback.currentFrame).toBe(5);
      expect(err.mock.calls).toEqual([['start_playback failed:', 'no engine'], ['seek_to failed:', 'busy']]);
    } finally {
      fake.respond('start_playback', () => null);
      fake.respond('seek_to', () => null);
      err.mockRestore();
    }
  });

  it('volume is limited to 0..1; speed is kept as given', () => {
    pb.setVolume(3);
    pb.setSpeed(2.5);
    expect([playbackStore.playback.volume, playbackStore.playback.speed]).toEqual([1, 2.5]);
    pb.setVolume(-1);
    expect(playbackStore.playback.volume).toBe(0);
  });
});

describe('frame-ready', () => {
  const t = (x: number) => ({ x, y: 0, scaleX: 1, scaleY: 1, rotation: 0, opacity: 1 });
  const payload = (sequence: number, currentFrame: number, clips: Record<string, number>, isPlaying = false) => ({
    sequence,
    playback: { currentFrame, isPlaying, loop: true, volume: 0.1, speed: 3 },
    activeClips: Object.fromEntries(Object.entries(clips).map(([id, x]) => [id, { clipId: id, transform: t(x), isAnimated: false }])),
  });

  it.each([
    ['equal sequence is applied', [payload(4, 10, { a: 1 }), payload(4, 11, { b: 2 })], 11, ['b']],
    ['lower sequence is dropped even with a newer frame', [payload(4, 10, { a: 1 }), payload(3, 50, { b: 2 })], 10, ['a']],
    ['higher sequence is applied', [payload(4, 10, { a: 1 }), payload(9, 2, {})], 2, []],
    ['malformed payloads are dropped', [payload(4, 10, { a: 1 }), { sequence: 'x' }, null, { sequence: 5, playback: {} }], 10, ['a']],
  ])('%s', (_n, payloads, frame, ids) => {
    for (const p of payloads) fake.emit('frame-ready', p);
    expect(playbackStore.playback.currentFrame).toBe(frame);
    expect(Object.keys(playbackStore.activeClips)).toEqual(ids);
    expect([playbackStore.playback.loop, playbackStore.playback.volume, playbackStore.playback.speed]).toEqual([false, 0.8, 1]);
  });

  it('updates a clip present in both payloads in place', () => {
    acceptFramePayload(payload(1, 0, { a: 1, b: 1 }));
    const record = playbackStore.activeClips.a;
    acceptFramePayload(payload(2, 1, { a: 5 }));
    expect(playbackStore.activeClips.a).toBe(record);
    expect(playbackStore.activeClips.a!.transform.x).toBe(5);
    expect(Object.keys(playbackStore.activeClips)).toEqual(['a']);
  });
});
