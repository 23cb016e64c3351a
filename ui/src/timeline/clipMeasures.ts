// How long a clip is, where it starts and ends, and how long a timeline lasts, in whole frames at
// the project's rate. A clip covers the frames from its start up to, not including, its end.

import type { Clip } from '../model/types';

/** The fields of a clip that its span depends on; a clip without `startFrame` starts at 0. */
export type ClipSpan = Pick<Clip, 'inPoint' | 'outPoint'> & { startFrame?: number; speed?: number };

export interface TracksOf<C extends ClipSpan = ClipSpan> {
  videoTrack: ReadonlyArray<{ clips: readonly C[] }>;
  audioTrack: ReadonlyArray<{ clips: readonly C[] }>;
}

export const clipStart = (clip: ClipSpan): number => (typeof clip.startFrame === 'number' ? clip.startFrame : 0);

export const clipSpeed = (clip: ClipSpan): number => (typeof clip.speed === 'number' ? Math.max(0.01, clip.speed) : 1);

/** Source frames over speed, rounded (halves upward), never less than one frame. */
export const clipLength = (clip: ClipSpan): number =>
  Math.max(1, Math.round(Math.max(0, clip.outPoint - clip.inPoint) / clipSpeed(clip)));

export const clipEnd = (clip: ClipSpan): number => clipStart(clip) + clipLength(clip);

/** The largest clip end over the tracks; 0 when they hold no clips. */
export function tracksEnd(tracks: ReadonlyArray<{ clips: readonly ClipSpan[] }>): number {
  let end = 0;
  for (const track of tracks) for (const clip of track.clips) end = Math.max(end, clipEnd(clip));
  return end;
}

/** The largest clip end over every track; 0 for a timeline without clips. */
export const timelineDuration = (timeline: TracksOf): number =>
  Math.max(tracksEnd(timeline.videoTrack), tracksEnd(timeline.audioTrack));

/** Clips with a picture carry `transform` and `nodeGraphId`. */
export const hasVisual = (clip: Pick<Clip, 'type'>): boolean => clip.type !== 'audio' && clip.type !== 'timelineAudio';

export const isNestedClip = (clip: Pick<Clip, 'type'>): boolean =>
  clip.type === 'timelineVideo' || clip.type === 'timelineAudio';

/** Whether a clip's span overlaps the frames from `start` to `start + length`. */
export const overlaps = (clip: ClipSpan, start: number, length: number): boolean =>
  clipStart(clip) < start + length && clipEnd(clip) > start;
