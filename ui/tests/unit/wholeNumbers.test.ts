import { describe, expect, it } from 'vitest';
import { activeFake } from '../../src/bridge';
import * as engine from '../../src/engine/commands';
import type { Timeline } from '../../src/model/types';

const fake = activeFake()!;
const off = 30.000000000000004;

const timeline = (): Timeline => ({
  id: 'main',
  name: 'Main',
  fps: 29.97,
  width: 1920.0000000000002,
  height: 1080,
  videoTrack: [
    {
      id: 't1',
      name: 'V1',
      clips: [
        {
          id: 'c1',
          type: 'video',
          assetId: 'h',
          name: 'c',
          startFrame: off,
          inPoint: 12.5,
          outPoint: 40.25,
          groupId: 2.9999999999999996,
          speed: 1.5,
          keyframes: { x: [{ frame: 9.999999999999998, value: 0.5, interpolation: 'linear' }] },
        },
      ],
    },
  ],
  audioTrack: [
    { id: 'a1', name: 'A1', clips: [{ id: 'c2', type: 'audio', assetId: 'h', name: 'a', startFrame: -0.4, inPoint: 0, outPoint: 1, groupId: 0, keyframes: {} }] },
  ],
});

describe('integer fields sent to the engine', () => {
  it('rounds every whole-number field of a timeline push and leaves fractional fields alone', async () => {
    await engine.updateTimelines([timeline()]);
    const [sent] = fake.callsOf('update_timelines') as Array<{ timelines: Timeline[] }>;
    const t = sent!.timelines[0]!;
    const clip = t.videoTrack[0]!.clips[0]!;
    expect([t.width, t.height, t.fps]).toEqual([1920, 1080, 29.97]);
    expect([clip.startFrame, clip.groupId, clip.keyframes.x![0]!.frame]).toEqual([30, 3, 10]);
    expect([clip.inPoint, clip.outPoint, clip.speed, clip.keyframes.x![0]!.value]).toEqual([12.5, 40.25, 1.5, 0.5]);
    expect(t.audioTrack[0]!.clips[0]!.startFrame).toBe(0);
  });

  it.each([
    ['seek_to', () => engine.seekTo(off), { frame: 30 }],
    ['set_loop_region', () => engine.setLoopRegion({ inFrame: off, outFrame: 40.5 }), { region: { inFrame: 30, outFrame: 41 } }],
    ['set_loop_region', () => engine.setLoopRegion(null), { region: null }],
    ['update_frame_cache_budget', () => engine.updateFrameCacheBudget(1024.0000001), { mb: 1024 }],
  ] as const)('%s sends whole numbers', async (cmd, send, expected) => {
    const before = fake.callsOf(cmd).length;
    await send();
    expect(fake.callsOf(cmd)[before]).toEqual(expected);
  });

  it('rounds project and media sizes, keeps rates, and leaves absent keys out', async () => {
    await engine.updateProject({ id: 'p', name: 'n', fps: 23.976, width: 1280.0000000001, height: 720, bitdepth: 24, samplerate: 44.1, createdAt: 'a', updatedAt: 'a' });
    await engine.updateMediaPool({ assets: [{ id: 'm', name: 'm', type: 'video', duration: 2.5, width: 640.0000000001, fps: undefined }], folders: [] });
    const [p] = fake.callsOf('update_project') as Array<{ project: Record<string, number> }>;
    expect([p!.project.width, p!.project.fps, p!.project.samplerate]).toEqual([1280, 23.976, 44.1]);
    const [m] = fake.callsOf('update_media_pool') as Array<{ mediaPool: { assets: Array<Record<string, unknown>> } }>;
    expect(m!.mediaPool.assets[0]).toEqual({ id: 'm', name: 'm', type: 'video', duration: 2.5, width: 640 });
  });
});
