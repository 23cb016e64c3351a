// The `playback` action group: transport gestures become engine commands, and the store's
// playhead follows at once, before the engine reports. No method rejects: a failed command is
// written to the console (and a failed start sets `isPlaying` back to false).

import { untrack } from 'solid-js';
import * as engine from '../../engine/commands';
import { activeTimeline } from '../../timeline/lookups';
import { editorState } from '../editorState';
import { mirror, timelineFrames } from '../mirror';
import { playbackStore, setPlaybackStore } from '../playback';
import { editorActions } from './editor';

const logFailure = (cmd: string) => (e: unknown) => console.error(`${cmd} failed:`, e);

const settle = (cmd: string, sent: Promise<unknown>): Promise<void> =>
  sent.then(() => undefined, logFailure(cmd));

/**
 * The last frame of the active timeline: its duration less one (−1 when empty), 0 without one.
 * An action tracks nothing; scrubbing a long timeline asks for it on every move, and the length
 * measures only the tracks changed since it was last asked.
 */
export function lastFrame(): number {
  return untrack(() => {
    const t = activeTimeline();
    return t ? timelineFrames(t.id) - 1 : 0;
  });
}

function sendRegion(): Promise<void> {
  const region = editorState.timeline.loopRegion;
  return settle('set_loop_region', engine.setLoopRegion(region ? { ...region } : null));
}

function play(): Promise<void> {
  setPlaybackStore('playback', 'isPlaying', true);
  return engine.startPlayback().then(
    () => undefined,
    (e: unknown) => {
      setPlaybackStore('playback', 'isPlaying', false);
      console.error('start_playback failed:', e);
    },
  );
}

function pause(): Promise<void> {
  setPlaybackStore('playback', 'isPlaying', false);
  return settle('stop_playback', engine.stopPlayback());
}

async function seekTo(frame: number): Promise<void> {
  if (playbackStore.playback.isPlaying) await pause();
  const target = Math.min(Math.max(0, lastFrame()), Math.max(0, Math.round(frame)));
  setPlaybackStore('playback', 'currentFrame', target);
  return settle('seek_to', engine.seekTo(target));
}

function setLoopRegion(inFrame: number, outFrame: number): Promise<void> {
  editorActions.timeline.setLoopRegion(inFrame, Math.min(outFrame, Math.max(1, lastFrame())));
  return sendRegion();
}

export const playbackActions = {
  play,
  pause,
  toggle: (): Promise<void> => (playbackStore.playback.isPlaying ? pause() : play()),
  seekTo,
  seekToStart: () => seekTo(0),
  seekToEnd: () => seekTo(lastFrame()),
  stepForward: () => seekTo(playbackStore.playback.currentFrame + 1),
  stepBack: () => seekTo(playbackStore.playback.currentFrame - 1),
  stepSeconds: (seconds: number) =>
    seekTo(playbackStore.playback.currentFrame + Math.round(seconds * mirror.project.fps)),
  toggleLoop(): Promise<void> {
    const enabled = !playbackStore.playback.loop;
    setPlaybackStore('playback', 'loop', enabled);
    return settle('set_loop_enabled', engine.setLoopEnabled(enabled));
  },
  setLoopRegion,
  clearLoopRegion(): Promise<void> {
    editorActions.timeline.clearLoopRegion();
    return sendRegion();
  },
  markLoopIn(): Promise<void> {
    const f = playbackStore.playback.currentFrame;
    const o = editorState.timeline.loopRegion?.outFrame;
    return setLoopRegion(f, o !== undefined && o > f ? o : lastFrame());
  },
  markLoopOut(): Promise<void> {
    const f = playbackStore.playback.currentFrame;
    const i = editorState.timeline.loopRegion?.inFrame;
    return setLoopRegion(i !== undefined && i < f ? i : 0, f);
  },
  setVolume: (volume: number) => setPlaybackStore('playback', 'volume', Math.min(1, Math.max(0, volume))),
  setSpeed: (speed: number) => setPlaybackStore('playback', 'speed', speed),
};
