// The timeline rules on a long timeline: 2,000 clips on 10 tracks (5 video, 5 audio), every
// video clip linked with the audio clip below it. Each rule is timed per call beside a plain
// loop over all the clips (summing their ends), the cost any rule that looks at every clip pays.
//
//   npm run bench

import { bench, describe } from 'vitest';
import type { Clip, Timeline, TimelineTrack } from '../src/model/types';
import { clipEnd } from '../src/timeline/clipMeasures';
import { findFreeTrackIn, groupMembersIn } from '../src/timeline/lookups';
import { groupMoveOffset, placeClip } from '../src/timeline/placement';
import { snapFrame, snapTargets, snapThreshold } from '../src/timeline/snapping';

const TRACKS_PER_KIND = 5;
const CLIPS_PER_TRACK = 200;

/** A small deterministic generator, so every run times the same timeline. */
function random(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

function buildTimeline(): Timeline {
  const rnd = random(42);
  // One layout of spans shared by each video track and the audio track paired with it.
  const layouts = Array.from({ length: TRACKS_PER_KIND }, () => {
    let cursor = 0;
    return Array.from({ length: CLIPS_PER_TRACK }, () => {
      const start = cursor + Math.floor(rnd() * 40);
      const length = 10 + Math.floor(rnd() * 200);
      cursor = start + length;
      return [start, length] as const;
    });
  });
  const track = (kind: 'video' | 'audio', t: number): TimelineTrack => ({
    id: `${kind}-${t}`,
    name: `${kind === 'video' ? 'V' : 'A'}${t + 1}`,
    clips: layouts[t]!.map(([start, length], i): Clip => ({
      id: `${kind}-${t}-${i}`,
      type: kind,
      assetId: 'asset',
      name: 'clip',
      startFrame: start,
      inPoint: 0,
      outPoint: length,
      keyframes: {},
      groupId: 1 + t * CLIPS_PER_TRACK + i,
      ...(kind === 'video' ? { speed: 1 } : {}),
    })),
  });
  return {
    id: 'main',
    name: 'Main',
    fps: 24,
    width: 1920,
    height: 1080,
    videoTrack: Array.from({ length: TRACKS_PER_KIND }, (_, t) => track('video', t)),
    audioTrack: Array.from({ length: TRACKS_PER_KIND }, (_, t) => track('audio', t)),
  };
}

const timeline = buildTimeline();
const allClips = [...timeline.videoTrack, ...timeline.audioTrack].flatMap((t) => t.clips);
const duration = Math.max(...allClips.map(clipEnd));
const rnd = random(7);
const frames = Array.from({ length: 1024 }, () => Math.floor(rnd() * duration));
const picks = Array.from({ length: 1024 }, () => Math.floor(rnd() * allClips.length));
let call = 0;
let sink = 0;

/** The reference: one pass over every clip of the timeline. */
function plainLoop(): void {
  let s = 0;
  for (const tracks of [timeline.videoTrack, timeline.audioTrack]) {
    for (const track of tracks) for (const c of track.clips) s += clipEnd(c);
  }
  sink += s;
}

describe(`findFreePlace on ${allClips.length} clips / ${TRACKS_PER_KIND * 2} tracks`, () => {
  bench('plain loop over the clips', plainLoop);
  bench('placeClip: nearest free place on one track', () => {
    const i = call++ & 1023;
    const track = timeline.videoTrack[i % TRACKS_PER_KIND]!;
    sink += placeClip(track.clips, null, frames[i]!, 60);
  });
  bench('findFreeTrack: first video track free over a span', () => {
    const i = call++ & 1023;
    sink += findFreeTrackIn(timeline.videoTrack, frames[i]!, 60)?.clips.length ?? 0;
  });
});

describe('linked-group move', () => {
  bench('plain loop over the clips', plainLoop);
  bench('groupMembers + common offset of a linked pair', () => {
    const clip = allClips[picks[call++ & 1023]!]!;
    const members = groupMembersIn(timeline, clip.groupId);
    sink += groupMoveOffset(
      members.map((m) => ({ clip: m.clip, trackClips: m.clips })),
      frames[call & 1023]! - clip.startFrame,
    );
  });
});

describe('snapping', () => {
  const threshold = snapThreshold(80, 24);
  bench('plain loop over the clips', plainLoop);
  bench('snapTargets + snapFrame, dragged pair excluded', () => {
    const clip = allClips[picks[call++ & 1023]!]!;
    const exclude = new Set([clip.id]);
    sink += snapFrame(frames[call & 1023]!, snapTargets(allClips, frames[(call + 1) & 1023]!, exclude), threshold);
  });
  bench('snapFrame alone over the targets of a drag', () => {
    const targets = snapTargetsOnce;
    sink += snapFrame(frames[call++ & 1023]!, targets, threshold);
  });
});

const snapTargetsOnce = snapTargets(allClips, 0);

export const keepResults = () => sink;
