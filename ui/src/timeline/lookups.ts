// Look-ups over the open project: assets by content hash, timelines, tracks of the active
// timeline, linked groups, free tracks and the tracks' UI states. The pure forms (`…In`) take
// what they search; the others read ProjectMirror, EditorState and the shared document.

import { untrack } from 'solid-js';
import type * as Y from 'yjs';
import type { Clip, MediaAsset, Timeline, TimelineTrack } from '../model/types';
import { readTrack } from '../store/docShapes';
import {
  defaultAudioTrackUi,
  defaultVideoTrackUi,
  editorState,
  type AudioTrackUi,
  type VideoTrackUi,
} from '../store/editorState';
import { mirror, plainTimelines } from '../store/mirror';
import { currentDocs, type TrackKind } from '../store/projectDocs';
import { isRecord } from '../store/storage';
import { heldElement, latestElement } from '../store/successors';
import { trackStateOf } from '../store/trackUiStates';
import { selectionPicks } from '../store/selectionPicks';
import { overlaps } from './clipMeasures';
import { selectedClipsOf, type PickedAt, type PlacedSelection } from './editing';
import { timelineContains as containsIn } from './nesting';

export interface GroupMember {
  kind: TrackKind;
  trackId: string;
  clip: Clip;
  clips: Clip[];
  /** The copy of the track that holds the clip (its element, `locateTrack`), where one is known. */
  copy?: object;
}

export interface LocatedTrack {
  kind: TrackKind;
  list: Y.Array<TimelineTrack>;
  index: number;
  track: TimelineTrack;
}

/** The first asset of the pool whose content hash or id equals `key`. */
export const findAssetIn = (assets: readonly MediaAsset[], key: string): MediaAsset | undefined =>
  assets.find((a) => a.hash === key || a.id === key);

export const findAsset = (key: string) => findAssetIn(mirror.mediaPool.assets, key);

export const findTimeline = (id: string): Timeline | undefined => mirror.timelines.find((t) => t.id === id);

export const activeTimelineId = (): string => editorState.timeline.activeTimelineId;

export const activeTimeline = (): Timeline | undefined => findTimeline(activeTimelineId());

/**
 * The active timeline in its plain form: a reader runs again after each timeline write, and
 * reads no clip's fields through the store. Within it, a track or clip an edit left alone is the
 * very object it was before, so what a reader made of one may be kept. Nothing may change it.
 */
export const activePlainTimeline = (): Timeline | undefined => {
  const id = activeTimelineId();
  return plainTimelines().find((t) => t.id === id);
};

/**
 * Every clip of the timeline in the group, video tracks first, tracks and clips in list order;
 * `copyOf` gives each track's copy (its document element). A clip held by two copies of one track
 * (collaborators who replaced it at once) is a member on each, as the lanes show them: an edit
 * that carries a clip's partners acts on every copy that holds one.
 */
export function groupMembersIn(
  timeline: Pick<Timeline, 'videoTrack' | 'audioTrack'>,
  groupId: number,
  copyOf?: (track: TimelineTrack) => object | undefined,
): GroupMember[] {
  if (groupId === 0) return [];
  const out: GroupMember[] = [];
  for (const [kind, tracks] of [['video', timeline.videoTrack], ['audio', timeline.audioTrack]] as const) {
    for (const track of tracks) {
      for (const clip of track.clips) {
        if (clip.groupId !== groupId) continue;
        const member: GroupMember = { kind, trackId: track.id, clip, clips: track.clips };
        const copy = copyOf?.(track);
        if (copy !== undefined) member.copy = copy;
        out.push(member);
      }
    }
  }
  return out;
}

/** The members of the group in the active timeline (`groupMembersIn`), each with its track's copy. */
export function groupMembers(groupId: number): GroupMember[] {
  const t = activePlainTimeline();
  if (!t || groupId === 0) return [];
  const elements = trackElements();
  return groupMembersIn(t, groupId, (track) => elements.get(track));
}

/** The first track with no clip over the frames `start` to `start + length`. */
export function findFreeTrackIn(
  tracks: readonly TimelineTrack[],
  start: number,
  length: number,
): TimelineTrack | undefined {
  return tracks.find((t) => !t.clips.some((c) => overlaps(c, start, length)));
}

/**
 * A track of the active timeline as the shared document holds it, video tracks first, then audio.
 * Two collaborators who replace one track at once leave two elements with its id, and one of them
 * may be an element the readers leave out (the view never shows it). Only a copy the readers take
 * is found: with `copy`, that element (a lane's copy, the one a clip was picked or dragged on) as it
 * stands now, after the replacements it went through (`latestElement`), whatever was inserted or
 * removed in front of it; else the first with the id. With `clipId`, only a copy that holds that
 * clip. Clips of the wrong shape are left out of the track given back, whose clip list may be the
 * document's own: nothing may change it.
 */
export function locateTrack(trackId: string, clipId?: string, copy?: object): LocatedTrack | undefined {
  const docs = currentDocs();
  const timelineId = activeTimelineId();
  const wanted = copy && latestElement(copy);
  for (const kind of ['video', 'audio'] as const) {
    // Read without creating the arrays: a look-up that finds nothing changes nothing.
    const items = docs.storedTracks(timelineId, kind);
    for (let index = 0; index < items.length; index++) {
      const raw = items[index];
      if (!isRecord(raw) || raw.id !== trackId || (wanted && raw !== wanted)) continue;
      const track = readTrack(raw);
      if (!track) continue;
      if (clipId !== undefined && !track.clips.some((c) => c.id === clipId)) continue;
      return { kind, list: docs.tracksFor(timelineId, kind), index, track: { id: trackId, name: track.name, clips: track.clips } };
    }
  }
  return undefined;
}

/** The track elements of each plain timeline: made once per timeline write (a write makes a new plain timeline). */
const elementsOf = new WeakMap<Timeline, Map<TimelineTrack, object>>();

/**
 * The document element of each track of the active timeline as the readers give it (the plain
 * timeline's tracks, one per lane): what identifies a lane's copy of a track. Read once per write
 * of the timeline: a track array holds every element it ever held, so a read walks them all.
 * What it gives is shared with later calls: nothing may change it.
 */
export function trackElements(): Map<TimelineTrack, object> {
  const docs = currentDocs();
  const timelineId = activeTimelineId();
  const plain = untrack(() => plainTimelines().find((t) => t.id === timelineId));
  const known = plain && elementsOf.get(plain);
  if (known) return known;
  const out = new Map<TimelineTrack, object>();
  for (const kind of ['video', 'audio'] as const) {
    for (const raw of docs.storedTracks(timelineId, kind)) {
      const track = isRecord(raw) ? readTrack(raw) : null;
      if (track) out.set(track, raw as object);
    }
  }
  if (plain) elementsOf.set(plain, out);
  return out;
}

/** The document element of one track of the active timeline as a lane shows it (`trackElements`). */
export const trackElementOf = (track: TimelineTrack): object | undefined => trackElements().get(track);

/** Where every element with the track's id lies in the active timeline's two track lists, readable or not. */
export function trackCopies(trackId: string): Array<{ kind: TrackKind; list: Y.Array<TimelineTrack>; indexes: number[] }> {
  const docs = currentDocs();
  const timelineId = activeTimelineId();
  const out: Array<{ kind: TrackKind; list: Y.Array<TimelineTrack>; indexes: number[] }> = [];
  for (const kind of ['video', 'audio'] as const) {
    const indexes: number[] = [];
    docs.storedTracks(timelineId, kind).forEach((t, i) => {
      if (isRecord(t) && t.id === trackId) indexes.push(i);
    });
    if (indexes.length > 0) out.push({ kind, list: docs.tracksFor(timelineId, kind), indexes });
  }
  return out;
}

export const audioTrackUi = (trackId: string): AudioTrackUi => ({
  ...defaultAudioTrackUi(),
  ...trackStateOf(editorState.timeline.audioTrackUiState, trackId),
});

export const videoTrackUi = (trackId: string): VideoTrackUi => ({
  ...defaultVideoTrackUi(),
  ...trackStateOf(editorState.timeline.videoTrackUiState, trackId),
});

export function isTrackLocked(trackId: string): boolean {
  const audio = trackStateOf(editorState.timeline.audioTrackUiState, trackId);
  if (audio) return audio.locked;
  return trackStateOf(editorState.timeline.videoTrackUiState, trackId)?.locked ?? false;
}

export const timelineContains = (outerId: string, innerId: string): boolean => containsIn(outerId, innerId, findTimeline);

/**
 * The selected clips of the active timeline (`selectedClipsOf`): each where it was picked, as that
 * copy of its track stands now, or, selected by id alone, on every copy that holds it.
 */
export function selectedClips(): PlacedSelection[] {
  const ids = editorState.timeline.selectedClipIds;
  const t = activePlainTimeline();
  if (!t || ids.length === 0) return [];
  const elements = trackElements();
  const shown = new Set(elements.values());
  const at = new Map<string, PickedAt>();
  for (const [id, p] of selectionPicks()) {
    at.set(id, { trackId: p.trackId, element: heldElement(p.element, (e) => shown.has(e)) });
  }
  return selectedClipsOf(t, ids, at, (track) => elements.get(track));
}
