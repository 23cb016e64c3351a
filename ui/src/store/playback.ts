// PlaybackStore: what the engine last reported in `frame-ready` (the playhead, whether it plays,
// the evaluated transform of every clip on screen), plus the page's loop switch, volume and speed.
// Not persisted; not reset when another project opens.

import { batch } from 'solid-js';
import { createStore, reconcile } from 'solid-js/store';
import { listen } from '../bridge';
import type { Transform } from '../model/types';
import { isRecord } from './storage';

export interface ActiveClip {
  clipId: string;
  transform: Transform;
  isAnimated: boolean;
}

export interface PlaybackState {
  currentFrame: number;
  isPlaying: boolean;
  loop: boolean;
  volume: number;
  speed: number;
}

export interface PlaybackStore {
  activeClips: Record<string, ActiveClip>;
  playback: PlaybackState;
  sequence: number;
}

export const initialPlayback = (): PlaybackStore => ({
  activeClips: {},
  playback: { currentFrame: 0, isPlaying: false, loop: false, volume: 0.8, speed: 1 },
  sequence: 0,
});

export const [playbackStore, setPlaybackStore] = createStore<PlaybackStore>(initialPlayback());

const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

/**
 * Applies one `frame-ready` payload unless its sequence is older than the last one applied (an
 * equal one is applied). The clips on screen are merged key by key, so a view that reads one field
 * of one clip hears only of changes to that field. The payload's loop, volume and speed are not
 * read. A payload without the fields read here is dropped; returns whether it was applied.
 */
export function acceptFramePayload(payload: unknown): boolean {
  if (!isRecord(payload) || !isNum(payload.sequence) || !isRecord(payload.playback)) return false;
  const { currentFrame, isPlaying } = payload.playback;
  if (!isNum(currentFrame) || typeof isPlaying !== 'boolean' || !isRecord(payload.activeClips)) return false;
  if (payload.sequence < playbackStore.sequence) return false;
  const { sequence, activeClips } = payload;
  batch(() => {
    setPlaybackStore('sequence', sequence);
    setPlaybackStore('activeClips', reconcile(activeClips as Record<string, ActiveClip>, { merge: true }));
    setPlaybackStore('playback', { currentFrame, isPlaying });
  });
  return true;
}

listen('frame-ready', acceptFramePayload);
