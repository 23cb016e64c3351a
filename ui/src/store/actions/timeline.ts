// The `timeline` action group: every edit of timelines, tracks and timeline clips. Each edit is
// one transaction of the shared document with the origin "local" (adding a linked partner that
// needs a new track is the one with two); a refused call changes nothing, and one that finds no
// track or clip to act on says so on the console. The mirror and the pushes carry the result to
// the engine.

import { unwrap } from 'solid-js/store';
import { shownName } from '../../model/shownName';
import type { Clip, Keyframe, LibraryClip, TimelineEntry, TimelineTrack, Transform } from '../../model/types';
import { clipEnd, clipLength, clipSpeed, clipStart, hasVisual, isNestedClip, timelineDuration } from '../../timeline/clipMeasures';
import { newGroupId } from '../../timeline/groupIds';
import { droppedClip, selectedClipsOf, splitTargets, timelineDropValid, type PlacedSelection } from '../../timeline/editing';
import { clipTransform, cutClip, upsertKeyframe, withoutFrame, type TransformProp } from '../../timeline/keyframes';
import {
  activePlainTimeline,
  activeTimeline,
  activeTimelineId,
  findAsset,
  findFreeTrackIn,
  findTimeline,
  groupMembers,
  isTrackLocked,
  locateTrack,
  selectedClips,
  timelineContains,
  trackCopies,
  trackElementOf,
  type GroupMember,
} from '../../timeline/lookups';
import {
  clampTo,
  freeRanges,
  groupMoveOffset,
  groupTrimLimits,
  intersectRanges,
  nearestAllowed,
  overlapsAny,
  placeClip,
  sourceLengthFrames,
  trimInLimits,
  trimOutLimits,
  type MemberPlace,
} from '../../timeline/placement';
import { reportNotFound, updateTrackClips, updateTracks, type TrackChange } from '../../timeline/trackWriters';
import { readTrack } from '../docShapes';
import { latestRecord, noteReplaced, placesOfRecords, pushElements, transactLocal, type RecordRef } from '../docWrites';
import { isRecord } from '../storage';
import { replaceElement } from '../successors';
import { editorState } from '../editorState';
import { mirror } from '../mirror';
import { playbackStore } from '../playback';
import { selectionPicks } from '../selectionPicks';
import { currentDocs, type TrackKind } from '../projectDocs';
import { showToast } from '../toasts';
import { editorActions } from './editor';

/** The fields a caller gives for a new clip; the action adds `id` and `groupId`. */
export type ClipFields = Omit<Clip, 'id' | 'groupId'> & { groupId?: number };

const newId = () => crypto.randomUUID();

const replaceClip = (clipId: string, next: (c: Clip) => Clip) => (clips: Clip[]) => {
  const i = clips.findIndex((c) => c.id === clipId);
  if (i < 0) return clips;
  const changed = next(clips[i]!);
  if (changed === clips[i]) return clips;
  const out = clips.slice();
  out[i] = changed;
  return out;
};

/** The change that sets one clip's group, on the copy of the track named (else the first that holds the clip). */
const setGroup = (trackId: string, clipId: string, groupId: number, copy?: object): TrackChange => ({
  trackId,
  clipId,
  copy,
  change: replaceClip(clipId, (c) => ({ ...c, groupId })),
});

/**
 * The track copy that holds the clip (`copy`, when a lane or the selection named one), and the
 * clip; none (said on the console) when there is none.
 */
function findOnTrack(trackId: string, clipId: string, copy?: object) {
  const located = locateTrack(trackId, clipId, copy);
  const clip = located?.track.clips.find((c) => c.id === clipId);
  if (located && clip) return { located, clip };
  reportNotFound(`clip ${clipId} on track ${trackId}`);
  return undefined;
}

/**
 * The track copy named by `copy` (a lane's, as it stands now), else the first with the id; none
 * (said on the console) when there is none.
 */
function findTrack(trackId: string, copy?: object) {
  const located = locateTrack(trackId, undefined, copy);
  if (!located) reportNotFound(`track ${trackId}`);
  return located;
}

/** The members of the clip's group other than the clip: each partner on every copy of its track that holds it. */
const partnersOf = (clip: Clip): GroupMember[] =>
  clip.groupId ? groupMembers(clip.groupId).filter((m) => m.clip.id !== clip.id) : [];

/**
 * The clip's group, or the clip alone on its track when it is not linked: the clip as found on its
 * copy (that one alone, though other copies hold it too), its partners on every copy that holds them.
 */
function membersOf(trackId: string, kind: TrackKind, clip: Clip, clips: Clip[], copy?: object): GroupMember[] {
  const self: GroupMember = { kind, trackId, clip, clips, copy };
  if (!clip.groupId) return [self];
  const out: GroupMember[] = [];
  let placed = false;
  for (const m of groupMembers(clip.groupId)) {
    if (m.clip.id !== clip.id) out.push(m);
    else if (!placed) {
      out.push(self);
      placed = true;
    }
  }
  if (!placed) out.push(self);
  return out;
}

const places = (members: readonly GroupMember[]): MemberPlace[] =>
  members.map((m) => ({ clip: m.clip, trackClips: m.clips }));

/** Moves every member with a start frame by `offset`, one change per member's track. */
const shiftMembers = (members: readonly GroupMember[], offset: number): TrackChange[] =>
  members
    .filter((m) => typeof m.clip.startFrame === 'number')
    .map((m) => ({
      trackId: m.trackId,
      clipId: m.clip.id,
      copy: m.copy,
      change: replaceClip(m.clip.id, (c) => ({ ...c, startFrame: c.startFrame + offset })),
    }));

/** Finds a clip on any track of the active timeline, video first. */
function findAnywhere(clipId: string): { trackId: string; clip: Clip } | undefined {
  const t = activeTimeline();
  if (!t) return undefined;
  for (const track of [...t.videoTrack, ...t.audioTrack]) {
    const clip = track.clips.find((c) => c.id === clipId);
    if (clip) return { trackId: track.id, clip };
  }
  reportNotFound(`clip ${clipId}`);
  return undefined;
}

/** Unlinks the one member left of a group that `leaving` leaves, on every copy of its track that holds it. */
function dissolveIfOneLeft(groupId: number, leaving: ReadonlySet<string>): TrackChange[] {
  if (!groupId) return [];
  const rest = groupMembers(groupId).filter((m) => !leaving.has(m.clip.id));
  if (new Set(rest.map((m) => m.clip.id)).size !== 1) return [];
  return rest.map((m) => setGroup(m.trackId, m.clip.id, 0, m.copy));
}

// Timelines ------------------------------------------------------------------------------------

function setActiveTimeline(timelineId: string): void {
  if (timelineId !== activeTimelineId()) editorActions.timeline.setActiveTimelineId(timelineId);
}

function addTimeline(name: string): string {
  const docs = currentDocs();
  const id = newId();
  pushElements<TimelineEntry>(docs.remote, docs.timelines, [{ id, name }]);
  setActiveTimeline(id);
  return id;
}

/**
 * The place of the timeline entry named: by an id, the first entry with it; by the entry a card
 * shows, that entry (or the one this page wrote in its place), else the first entry with its id
 * and name (two collaborators who rename one timeline at once leave two entries of its id, each
 * listed by its own card). -1 when none is left.
 */
function entryPlace(list: readonly unknown[], ref: RecordRef<TimelineEntry>): number {
  // The entry itself first: two entries of one id may hold the same name.
  const own = typeof ref === 'string' ? -1 : list.indexOf(latestRecord(ref));
  if (own >= 0) return own;
  const id = typeof ref === 'string' ? ref : ref.id;
  return list.findIndex((e) => isRecord(e) && e.id === id && (typeof ref === 'string' || e.name === ref.name));
}

/** Renames the timeline entry named (see entryPlace); nothing when it is gone. */
function renameTimeline(timeline: RecordRef<TimelineEntry>, name: string): void {
  const docs = currentDocs();
  const index = entryPlace(docs.timelines.toArray(), timeline);
  if (index < 0) return;
  const current = docs.timelines.get(index);
  let renamed = { ...current, name };
  transactLocal(docs.remote, () => {
    renamed = replaceElement(docs.timelines, index, renamed);
  });
  noteReplaced(current, renamed);
}

/**
 * Removes the timeline entry named (see entryPlace), never the main timeline's; the main one is
 * shown once no entry of the removed one's id is left.
 */
function removeTimeline(timeline: RecordRef<TimelineEntry>): void {
  const id = typeof timeline === 'string' ? timeline : timeline.id;
  if (id === 'main') return;
  const docs = currentDocs();
  const index = entryPlace(docs.timelines.toArray(), timeline);
  if (index < 0) return;
  transactLocal(docs.remote, () => docs.timelines.delete(index, 1));
  if (id === activeTimelineId() && entryPlace(docs.timelines.toArray(), id) < 0) setActiveTimeline('main');
}

/** The most of a removed timeline's name that the toast saying so shows. */
const REMOVED_NAME_LENGTH = 60;
/** How long the toast of a removed timeline stays: longer than a confirmation, as nobody asked for it. */
const REMOVED_TOAST_MS = 6000;

/** What the page says when the timeline it showed was removed elsewhere; its name if known. */
export const removedTimelineText = (name: string | undefined): string =>
  name === undefined
    ? 'The open timeline was removed by a collaborator: Main is open.'
    : `Timeline "${shownName(name, REMOVED_NAME_LENGTH)}" was removed by a collaborator: Main is open.`;

/**
 * Opens the main timeline when the one shown is no longer listed: a collaborator removed it
 * (while this page was open or closed), and edits made in it would go nowhere. Says so when
 * `say`, naming it by `name` when known; nothing when the shown timeline is listed or is the main
 * one.
 */
export function leaveRemovedTimeline(name: string | undefined, say: boolean): void {
  const id = activeTimelineId();
  if (id === 'main' || findTimeline(id)) return;
  setActiveTimeline('main');
  if (say) showToast(removedTimelineText(name), REMOVED_TOAST_MS);
}

/**
 * Nests a timeline on a track: on the copy of it `copy` names (a lane's), else the first. The clip
 * takes the name of the entry named (a card's), or of the first entry of an id.
 */
function insertNestedTimeline(timeline: RecordRef<TimelineEntry>, trackId: string, frame: number, copy?: object): void {
  const timelineId = typeof timeline === 'string' ? timeline : timeline.id;
  const activeId = activeTimelineId();
  if (timelineId === activeId || timelineContains(timelineId, activeId) || isTrackLocked(trackId)) return;
  const located = findTrack(trackId, copy);
  const nested = findTimeline(timelineId);
  if (!nested) reportNotFound(`timeline ${timelineId}`);
  if (!located || !nested) return;
  const d = timelineDuration(nested);
  if (!(d > 0)) return;
  const clip: Clip = {
    id: newId(),
    assetId: nested.id,
    name: typeof timeline === 'string' ? nested.name : timeline.name,
    startFrame: placeClip(located.track.clips, null, Math.max(0, frame), d),
    speed: 1,
    inPoint: 0,
    outPoint: d,
    keyframes: {},
    groupId: 0,
    type: located.kind === 'video' ? 'timelineVideo' : 'timelineAudio',
  };
  updateTrackClips(trackId, (clips) => [...clips, clip], undefined, copy);
}

/**
 * Makes a nested clip's timeline the active one. A clip whose timeline no longer exists (it shows
 * as "Missing timeline") opens nothing, and other clips open nothing.
 */
function openNestedTimeline(clip: Pick<Clip, 'type' | 'assetId'>): void {
  if (isNestedClip(clip) && findTimeline(clip.assetId)) setActiveTimeline(clip.assetId);
}

// Tracks ---------------------------------------------------------------------------------------

/** Appends a track named "V" or "A" and the count plus one; nothing without an active timeline. */
function addTrack(kind: TrackKind): string | undefined {
  const timeline = activeTimeline();
  if (!timeline) return undefined;
  const docs = currentDocs();
  const list = docs.tracksFor(timeline.id, kind);
  const id = newId();
  const name = (kind === 'video' ? 'V' : 'A') + String(list.length + 1);
  pushElements<TimelineTrack>(docs.remote, list, [{ id, name, clips: [] }]);
  return id;
}

/**
 * Removes every element with the track's id (collaborators who replaced the track at once leave
 * several, some perhaps unreadable), in one transaction; the selection loses the clips of them all.
 */
function removeTrack(trackId: string): void {
  const copies = trackCopies(trackId);
  if (copies.length === 0) {
    reportNotFound(`track ${trackId}`);
    return;
  }
  const gone = new Set<string>();
  for (const { list, indexes } of copies) {
    for (const i of indexes) for (const c of readTrack(list.get(i))?.clips ?? []) gone.add(c.id);
  }
  if (gone.size > 0) {
    editorActions.timeline.setSelectedClipIds(editorState.timeline.selectedClipIds.filter((id) => !gone.has(id)));
  }
  editorActions.timeline.clearTrackUiState(trackId);
  transactLocal(currentDocs().remote, () => {
    for (const { list, indexes } of copies) for (const i of [...indexes].reverse()) list.delete(i, 1);
  });
}

// Clips ----------------------------------------------------------------------------------------

/**
 * The first track of `kind` with no clip over the frames `start` to `start + length`, and which
 * copy of it that is, where collaborators left several.
 */
function freeTrack(kind: TrackKind, start: number, length: number): { trackId: string; copy: object | undefined } | undefined {
  const t = activePlainTimeline();
  const track = t && findFreeTrackIn(kind === 'video' ? t.videoTrack : t.audioTrack, start, length);
  return track && { trackId: track.id, copy: trackElementOf(track) };
}

/** Adds a clip to a track: to the copy of it `copy` names (a lane's), else the first. */
function addClip(trackId: string, fields: ClipFields, copy?: object): Clip {
  const clip: Clip = { ...fields, id: newId(), groupId: 0 };
  const located = findTrack(trackId, copy);
  if (!located) return clip;
  if (typeof clip.startFrame === 'number') {
    clip.startFrame = placeClip(located.track.clips, null, clip.startFrame, clipLength(clip));
  }
  updateTrackClips(trackId, (clips) => [...clips, clip], undefined, copy);
  return clip;
}

/** Adds a clip (to the copy of its track `copy` names, else the first) and its partner on a track of the other kind. */
function addClipWithPartner(trackId: string, fields: ClipFields, partnerKind: TrackKind, copy?: object): Clip {
  const g = newGroupId();
  const clip: Clip = { ...fields, id: newId(), groupId: g };
  const located = findTrack(trackId, copy);
  if (!located) return clip;
  if (typeof clip.startFrame === 'number') {
    clip.startFrame = placeClip(located.track.clips, null, clip.startFrame, clipLength(clip));
  }
  const partner: Clip = {
    assetId: clip.assetId,
    name: clip.name,
    inPoint: clip.inPoint,
    outPoint: clip.outPoint,
    startFrame: clipStart(clip),
    keyframes: {},
    groupId: g,
    ...(partnerKind === 'video' ? { speed: 1, type: 'video' as const } : { type: 'audio' as const }),
    id: newId(),
  };
  const free = freeTrack(partnerKind, partner.startFrame, clipLength(partner));
  const partnerTrack = free ?? { trackId: addTrack(partnerKind), copy: undefined };
  const changes: TrackChange[] = [{ trackId, copy, change: (clips) => [...clips, clip] }];
  if (partnerTrack.trackId) {
    changes.push({ trackId: partnerTrack.trackId, copy: partnerTrack.copy, change: (clips) => [...clips, partner] });
  }
  updateTracks(changes);
  return clip;
}

/** Removes the clip from its track; `copy` names the copy of the track it was picked on. */
function removeClip(trackId: string, clipId: string, copy?: object): void {
  const found = findOnTrack(trackId, clipId, copy);
  if (!found) return;
  updateTracks([
    { trackId, clipId, copy, change: (clips) => clips.filter((c) => c.id !== clipId) },
    ...dissolveIfOneLeft(found.clip.groupId, new Set([clipId])),
  ]);
}

/**
 * Moves a clip with its group. `copy` names the copy of the track (its element) whose lane the
 * clip was dragged on, where collaborators left two copies of it; without it, the first copy that
 * holds the clip.
 */
function moveClip(trackId: string, clipId: string, newStart: number, copy?: object): void {
  const found = findOnTrack(trackId, clipId, copy);
  if (!found || typeof found.clip.startFrame !== 'number') return;
  const { located, clip } = found;
  const members = membersOf(trackId, located.kind, clip, located.track.clips, copy);
  const offset = groupMoveOffset(places(members), Math.max(0, newStart) - clip.startFrame);
  if (offset !== 0) updateTracks(shiftMembers(members, offset));
}

/**
 * Moves a clip to another track with its group; `copy` names the copy of its track it was dragged
 * from and `toCopy` the copy of the target track it was dropped on (each as for `moveClip`).
 */
function moveClipToTrack(fromTrackId: string, toTrackId: string, clipId: string, newStart: number, copy?: object, toCopy?: object): void {
  if (fromTrackId === toTrackId) {
    moveClip(fromTrackId, clipId, newStart, copy);
    return;
  }
  const found = findOnTrack(fromTrackId, clipId, copy);
  const to = findTrack(toTrackId, toCopy);
  if (!found || !to || typeof found.clip.startFrame !== 'number') return;
  const { clip } = found;
  const others = partnersOf(clip);
  const length = clipLength(clip);
  let allowed = freeRanges(to.track.clips, null, clip.startFrame, length);
  for (const m of others) {
    if (typeof m.clip.startFrame !== 'number') continue;
    allowed = intersectRanges(allowed, freeRanges(m.clips, m.clip.id, m.clip.startFrame, clipLength(m.clip)));
  }
  const offset = nearestAllowed(Math.max(0, newStart) - clip.startFrame, allowed);
  const start = clip.startFrame + offset;
  const target = to.list.get(to.index) as object;
  // A fellow member on the target copy moves by the same offset; the clip must not land on it.
  const sharing = others
    .filter((m) => m.trackId === toTrackId && (m.copy === undefined || m.copy === target))
    .map((m) => ({ ...m.clip, startFrame: clipStart(m.clip) + offset }));
  if (overlapsAny(sharing, start, length)) return;
  updateTracks([
    { trackId: fromTrackId, clipId, copy, change: (clips) => clips.filter((c) => c.id !== clipId) },
    { trackId: toTrackId, copy: target, change: (clips) => [...clips, { ...clip, startFrame: start }] },
    ...(offset !== 0 ? shiftMembers(others, offset) : []),
  ]);
  // A clip picked on a lane stays picked where it went.
  if (selectionPicks().has(clipId)) {
    editorActions.timeline.setSelectedClipIds(editorState.timeline.selectedClipIds, new Map([[clipId, { trackId: toTrackId, element: target }]]));
  }
}

/** The length of a clip's source in frames at the project rate, when its asset's duration is known. */
const clipSourceFrames = (clip: Clip): number | undefined => sourceLengthFrames(findAsset(clip.assetId)?.duration, projectFps());

function trim(trackId: string, clipId: string, edge: 'in' | 'out', wanted: number, copy?: object): void {
  const found = findOnTrack(trackId, clipId, copy);
  if (!found) return;
  const { located, clip } = found;
  const members = membersOf(trackId, located.kind, clip, located.track.clips, copy);
  const withSources = members.map((m) => ({ clip: m.clip, trackClips: m.clips, sourceFrames: clipSourceFrames(m.clip) }));
  const limits = groupTrimLimits(withSources, edge === 'in' ? trimInLimits : trimOutLimits);
  const delta = clampTo(wanted - (edge === 'in' ? clip.inPoint : clip.outPoint), limits);
  if (delta === 0) return;
  updateTracks(
    members.map((m) => ({
      trackId: m.trackId,
      clipId: m.clip.id,
      copy: m.copy,
      change: replaceClip(m.clip.id, (c) => {
        if (edge === 'out') return { ...c, outPoint: c.outPoint + delta };
        const next = { ...c, inPoint: c.inPoint + delta };
        if (typeof c.startFrame === 'number') next.startFrame = clipStart(c) + delta / clipSpeed(c);
        return next;
      }),
    })),
  );
}

/** Cuts the clip (on the copy of its track named by `copy`, else the first that holds it) with its spanning partners. */
function splitClip(trackId: string, clipId: string, frame: number, copy?: object): void {
  const found = findOnTrack(trackId, clipId, copy);
  if (!found) return;
  const { clip } = found;
  if (!(frame > clipStart(clip) && frame < clipEnd(clip))) return;
  const partners = partnersOf(clip);
  const spans = (c: Clip) => clipStart(c) < frame && clipEnd(c) > frame;
  const spanning = partners.filter((m) => spans(m.clip));
  const rest = partners.filter((m) => !spans(m.clip));
  const [leftGroup, rightGroup] = spanning.length > 0 ? [newGroupId(), newGroupId()] : [0, 0];
  let rightHalf = '';
  // A partner held by two copies of its track is cut into halves with the same ids on each.
  const halves = new Map<string, [string, string]>();
  const halvesOf = (id: string): [string, string] => {
    const known = halves.get(id);
    if (known) return known;
    const made: [string, string] = [newId(), newId()];
    halves.set(id, made);
    return made;
  };
  const cut = (trackOf: string, c: Clip, on?: object): TrackChange => {
    const [left, right] = cutClip(c, frame, ...halvesOf(c.id));
    left.groupId = leftGroup;
    right.groupId = rightGroup;
    if (c.id === clipId) rightHalf = right.id;
    return {
      trackId: trackOf,
      clipId: c.id,
      copy: on,
      change: (clips) => {
        const i = clips.findIndex((x) => x.id === c.id);
        return i < 0 ? clips : [...clips.slice(0, i), left, right, ...clips.slice(i + 1)];
      },
    };
  };
  const element = found.located.list.get(found.located.index) as object;
  updateTracks([
    cut(trackId, clip, element),
    ...spanning.map((m) => cut(m.trackId, m.clip, m.copy)),
    ...rest.map((m) => setGroup(m.trackId, m.clip.id, 0, m.copy)),
  ]);
  // The right half lies on the copy the clip was cut on.
  editorActions.timeline.setSelectedClipIds([rightHalf], new Map([[rightHalf, { trackId, element }]]));
}

// Links ----------------------------------------------------------------------------------------

/**
 * Links the clips with the ids on every copy of every track that holds them, or, with `at`, the
 * clips where those places are (the selection's: each on the copy it was picked on).
 */
function linkClips(clipIds: readonly string[], at?: readonly PlacedSelection[]): void {
  const ids = new Set(clipIds);
  const timeline = activePlainTimeline();
  if (ids.size < 2 || !timeline) return;
  const places = at ?? selectedClipsOf(timeline, [...ids], undefined, trackElementOf);
  const byCopy = new Map<object | string, { trackId: string; copy?: object; ids: Set<string> }>();
  for (const p of places) {
    if (!ids.has(p.clip.id)) continue;
    const key = p.copy ?? p.trackId;
    const entry = byCopy.get(key) ?? { trackId: p.trackId, copy: p.copy, ids: new Set<string>() };
    entry.ids.add(p.clip.id);
    byCopy.set(key, entry);
  }
  if (byCopy.size === 0) return;
  const g = newGroupId();
  const changes: TrackChange[] = [...byCopy.values()].map((e) => ({
    trackId: e.trackId,
    clipId: [...e.ids][0],
    copy: e.copy,
    change: (clips) => clips.map((c) => (e.ids.has(c.id) ? { ...c, groupId: g } : c)),
  }));
  updateTracks(changes);
}

/** Unlinks the clip: where `at` says (a selected clip's copy of its track), else the first with its id. */
function unlinkClip(clipId: string, at?: { trackId: string; copy?: object }): void {
  const place = at ?? findAnywhere(clipId);
  const found = place && findOnTrack(place.trackId, clipId, at?.copy);
  if (!place || !found || !found.clip.groupId) return;
  updateTracks([
    { ...setGroup(place.trackId, clipId, 0), copy: at?.copy },
    ...dissolveIfOneLeft(found.clip.groupId, new Set([clipId])),
  ]);
}

// Keyframes and properties -----------------------------------------------------------------------

type ClipEdit = (c: Clip) => Clip;

const editClip = (trackId: string, clipId: string, edit: ClipEdit, copy?: object) =>
  updateTrackClips(trackId, replaceClip(clipId, edit), clipId, copy);

const playheadIn = (c: Clip) => playbackStore.playback.currentFrame - clipStart(c);

const keyframesOf = (c: Clip, property: string): Keyframe[] | undefined => c.keyframes?.[property];

const withKeyframe = (property: string, frame: number, value: number): ClipEdit => (c) => ({
  ...c,
  keyframes: { ...c.keyframes, [property]: upsertKeyframe(keyframesOf(c, property), frame, value) },
});

const withTransform = (partial: Partial<Transform>): ClipEdit => (c) =>
  hasVisual(c) ? { ...c, transform: { ...clipTransform(c), ...partial } } : c;

/** Removes the keyframes of `property` at `frame`; an emptied list leaves its last value in the transform. */
function withoutKeyframe(c: Clip, property: string, frame: number): Clip {
  const list = keyframesOf(c, property);
  if (!list) return c;
  const removed = list.find((k) => k.frame === frame);
  const left = withoutFrame(list, frame);
  const keyframes = { ...c.keyframes, [property]: left };
  if (left.length > 0) return { ...c, keyframes };
  delete keyframes[property];
  const next: Clip = { ...c, keyframes };
  if (removed && hasVisual(c)) next.transform = { ...clipTransform(c), [property]: removed.value };
  return next;
}

// Each edit of one clip below takes `copy`: the copy of the track (its element) the clip was
// picked on, where collaborators left several; without it, the first copy that holds the clip.

function setKeyframe(trackId: string, clipId: string, property: string, frame: number, value: number, copy?: object): void {
  editClip(trackId, clipId, withKeyframe(property, frame, value), copy);
}

function removeKeyframe(trackId: string, clipId: string, property: string, frame: number, copy?: object): void {
  const found = findOnTrack(trackId, clipId, copy);
  if (!found || !keyframesOf(found.clip, property)) return;
  editClip(trackId, clipId, (c) => withoutKeyframe(c, property, frame), copy);
}

function removeKeyframesAt(trackId: string, clipId: string, frame: number, copy?: object): void {
  editClip(trackId, clipId, (c) => {
    let next = c;
    for (const [property, list] of Object.entries(c.keyframes ?? {})) {
      if (list.some((k) => k.frame === frame)) next = withoutKeyframe(next, property, frame);
    }
    return hasVisual(next) ? { ...next, transform: clipTransform(next) } : next;
  }, copy);
}

function setClipTransform(trackId: string, clipId: string, partial: Partial<Transform>, copy?: object): void {
  editClip(trackId, clipId, withTransform(partial), copy);
}

function setClipNodeGraph(trackId: string, clipId: string, graphId: string | null, copy?: object): void {
  editClip(trackId, clipId, (c) => {
    if (!hasVisual(c)) return c;
    const next = { ...c };
    if (graphId === null) delete next.nodeGraphId;
    else next.nodeGraphId = graphId;
    return next;
  }, copy);
}

const isKeyed = (c: Clip, property: string) => (keyframesOf(c, property)?.length ?? 0) > 0;

function setClipProperty(trackId: string, clipId: string, property: TransformProp, value: number, copy?: object): void {
  const found = findOnTrack(trackId, clipId, copy);
  if (!found) return;
  if (isKeyed(found.clip, property)) setKeyframe(trackId, clipId, property, playheadIn(found.clip), value, copy);
  else setClipTransform(trackId, clipId, { [property]: value }, copy);
}

function setClipProperties(trackId: string, clipId: string, values: Partial<Record<TransformProp, number>>, copy?: object): void {
  const found = findOnTrack(trackId, clipId, copy);
  if (!found || !hasVisual(found.clip)) return;
  editClip(trackId, clipId, (c) => {
    const frame = playheadIn(c);
    let next = c;
    const partial: Partial<Transform> = {};
    for (const [property, value] of Object.entries(values) as Array<[TransformProp, number]>) {
      if (isKeyed(c, property)) next = withKeyframe(property, frame, value)(next);
      else partial[property] = value;
    }
    return Object.keys(partial).length > 0 ? withTransform(partial)(next) : next;
  }, copy);
}

function toggleKeyframe(trackId: string, clipId: string, property: TransformProp, copy?: object): void {
  const found = findOnTrack(trackId, clipId, copy);
  if (!found) return;
  const { clip } = found;
  const frame = playheadIn(clip);
  if (keyframesOf(clip, property)?.some((k) => k.frame === frame)) {
    removeKeyframe(trackId, clipId, property, frame, copy);
    return;
  }
  const shown = playbackStore.activeClips[clipId]?.transform ?? clipTransform(clip);
  setKeyframe(trackId, clipId, property, frame, shown[property], copy);
}

// The selection and library drops ------------------------------------------------------------------

/** The selected clips, each on the copy of its track it was picked on (`selectedClips`). */
const selected = selectedClips;

/**
 * Cuts every selected clip on an unlocked track that spans the playhead (video tracks first). A
 * clip an earlier cut already took as a linked partner is no longer found and is skipped; the
 * selection ends as the right half of the last clip cut.
 */
function splitSelection(): void {
  if (!activeTimeline()) return;
  const at = playbackStore.playback.currentFrame;
  for (const s of splitTargets(selected(), at, isTrackLocked)) {
    if (locateTrack(s.trackId, s.clip.id, s.copy)) splitClip(s.trackId, s.clip.id, at, s.copy);
  }
}

/** Removes the selected clips of unlocked tracks, then empties the selection. */
function deleteSelection(): void {
  if (editorState.timeline.selectedClipIds.length === 0 || !activeTimeline()) return;
  for (const s of selected()) if (!isTrackLocked(s.trackId)) removeClip(s.trackId, s.clip.id, s.copy);
  editorActions.timeline.clearSelection();
}

function linkSelection(): void {
  const clips = selected();
  if (clips.length >= 2) linkClips(clips.map((s) => s.clip.id), clips);
}

function unlinkSelection(): void {
  for (const s of selected()) if (s.clip.groupId) unlinkClip(s.clip.id, { trackId: s.trackId, copy: s.copy });
}

/** The project's frame rate, or 30 when it has none. */
const projectFps = () => mirror.project.fps || 30;

/**
 * Adds the clip a library clip makes on a lane at frame `frame`, in the copy of the track the lane
 * draws (`copy`): a video with sound comes with its linked partner on a track of the other kind;
 * media the lane cannot take (a still on any) is refused, and so is a library clip that no longer
 * exists. The library clip is the record the card dragged shows (see RecordRef), or an id.
 */
function dropLibraryClip(trackId: string, clipRef: RecordRef<LibraryClip>, frame: number, copy?: object): void {
  const located = findTrack(trackId, copy);
  const list = unwrap(mirror.library.clips);
  const libraryClip = list[placesOfRecords(list, [clipRef])[0] ?? -1];
  if (!libraryClip) console.error(`timeline edit: found no library clip ${typeof clipRef === 'string' ? clipRef : clipRef.id}; nothing changed`);
  if (!located || !libraryClip || isTrackLocked(trackId)) return;
  const dropped = droppedClip(libraryClip, findAsset(libraryClip.assetId), located.kind, frame, projectFps());
  if (!dropped) return;
  if (dropped.partnerKind) addClipWithPartner(trackId, dropped.fields, dropped.partnerKind, copy);
  else addClip(trackId, dropped.fields, copy);
}

/** Nests a timeline on a lane (`copy` as for `dropLibraryClip`), refused where its ghost shows invalid (the lane's kind differs). */
function dropTimeline(timeline: RecordRef<TimelineEntry>, trackId: string, frame: number, copy?: object): void {
  const timelineId = typeof timeline === 'string' ? timeline : timeline.id;
  const located = findTrack(trackId, copy);
  const t = findTimeline(timelineId);
  if (!t) reportNotFound(`timeline ${timelineId}`);
  if (!located || !t) return;
  if (!timelineDropValid(t.videoTrack.length > 0, t.audioTrack.length > 0, located.kind)) return;
  insertNestedTimeline(timeline, trackId, frame, copy);
}

export const timelineActions = {
  addTimeline,
  renameTimeline,
  removeTimeline,
  setActiveTimeline,
  insertNestedTimeline,
  openNestedTimeline,
  addTrack,
  removeTrack,
  addClip,
  addClipWithPartner,
  removeClip,
  moveClip,
  moveClipToTrack,
  /** Trims a clip's head with its group; `copy` as for `moveClip`. */
  trimClipIn: (trackId: string, clipId: string, newInPoint: number, copy?: object) => trim(trackId, clipId, 'in', newInPoint, copy),
  trimClipOut: (trackId: string, clipId: string, newOutPoint: number, copy?: object) => trim(trackId, clipId, 'out', newOutPoint, copy),
  splitClip,
  linkClips,
  unlinkClip,
  setKeyframe,
  removeKeyframe,
  removeKeyframesAt,
  setClipTransform,
  setClipNodeGraph,
  setClipProperty,
  setClipProperties,
  toggleKeyframe,
  splitSelection,
  deleteSelection,
  linkSelection,
  unlinkSelection,
  dropLibraryClip,
  dropTimeline,
};
