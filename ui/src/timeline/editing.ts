// Rules of editing in the timeline view: the order clips are shown in (for shift-click ranges),
// which selected clips a command acts on, the ghost of a drag, what a library drop makes, and how
// the loop region follows a drag.

import type { Clip, LibraryClip, MediaAsset, Timeline, TimelineTrack } from '../model/types';
import type { TrackKind } from '../store/projectDocs';
import { clipEnd, clipStart, isNestedClip } from './clipMeasures';

type Tracks = Pick<Timeline, 'videoTrack' | 'audioTrack'>;

export type GhostKind = 'video' | 'audio' | 'nested';

/**
 * A clip being dragged or dropped, drawn in the lane of its track: of the copy of the track
 * (`copy`, its document element) that lane shows, where collaborators left several.
 */
export interface Ghost {
  trackId: string;
  copy: object | undefined;
  startFrame: number;
  durationFrames: number;
  label: string;
  kind: GhostKind;
  valid: boolean;
}

/**
 * Clip ids as shown top to bottom: video tracks from the last to the first, then audio tracks
 * from the first to the last, each track's clips by start (a stable sort).
 */
export function displayOrder(timeline: Tracks | undefined): string[] {
  if (!timeline) return [];
  const out: string[] = [];
  const tracks = [...timeline.videoTrack].reverse().concat(timeline.audioTrack);
  for (const track of tracks) {
    const sorted = track.clips.map((c, i) => [clipStart(c), i, c.id] as const);
    sorted.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
    for (const [, , id] of sorted) out.push(id);
  }
  return out;
}

export interface PlacedSelection {
  trackId: string;
  kind: TrackKind;
  clip: Clip;
  /** The copy of the track the clip lies on (its document element), where one is known. */
  copy?: object;
}

/** Where a selected clip was picked: its track's id and that copy's element as it stands now. */
export interface PickedAt {
  trackId: string;
  /** None when the copy is not known at all. */
  element: object | undefined;
}

/**
 * The selected clips, video tracks first and then audio, each in list order; `copyOf` gives each
 * track's copy (its document element). A clip picked on a copy of a track is that copy's clip
 * alone, though other copies (or a collaborator's track) hold the same id. When that copy no longer
 * holds it (the copy is gone, or the clip went to another track), the one clip with the id is taken
 * where there is exactly one and it lies on another track (it was moved there); never a clip on
 * another copy of the track it was picked on, which is a lane the clip was not picked on. A clip
 * selected by its id alone is every clip with that id, on each copy that holds it, as the lanes
 * show them. A picked clip is looked for on its own copy alone: clicked clips cost no walk of the
 * whole timeline.
 */
export function selectedClipsOf(
  timeline: Tracks | undefined,
  ids: readonly string[],
  picks?: ReadonlyMap<string, PickedAt>,
  copyOf?: (track: TimelineTrack) => object | undefined,
): PlacedSelection[] {
  if (!timeline || ids.length === 0) return [];
  const lists = [['video', timeline.videoTrack], ['audio', timeline.audioTrack]] as const;
  type Found = { s: PlacedSelection; at: readonly [number, number, number] };
  /** The clip at `i` of a track, with its place (kind, track, clip) to give all in timeline order. */
  const entry = (k: number, t: number, i: number, track: TimelineTrack, copy: object | undefined): Found => {
    const s: PlacedSelection = { trackId: track.id, kind: lists[k]![0], clip: track.clips[i]! };
    if (copy !== undefined) s.copy = copy;
    return { s, at: [k, t, i] };
  };
  const found: Found[] = [];

  // Clips picked on a copy: looked for on that copy alone.
  const byId = new Set<string>();
  /** Clips whose pick no longer holds them, each to the track it was picked on. */
  const fallback = new Map<string, string>();
  const onCopy = new Map<object, string[]>();
  for (const id of new Set(ids)) {
    const p = picks?.get(id);
    if (!p) byId.add(id);
    else if (p.element === undefined) fallback.set(id, p.trackId);
    else onCopy.set(p.element, [...(onCopy.get(p.element) ?? []), id]);
  }
  if (onCopy.size > 0) {
    lists.forEach(([, tracks], k) =>
      tracks.forEach((track, t) => {
        const copy = onCopy.size > 0 ? copyOf?.(track) : undefined;
        const wanted = copy === undefined ? undefined : onCopy.get(copy);
        if (!wanted) return;
        onCopy.delete(copy!);
        for (const id of wanted) {
          const i = picks!.get(id)!.trackId === track.id ? track.clips.findIndex((c) => c.id === id) : -1;
          if (i >= 0) found.push(entry(k, t, i, track, copy));
          else fallback.set(id, picks!.get(id)!.trackId);
        }
      }),
    );
    for (const left of onCopy.values()) for (const id of left) fallback.set(id, picks!.get(id)!.trackId);
  }

  // Clips selected by id alone: every clip with the id. A clip whose pick no longer holds it: the
  // one clip with the id, where there is exactly one, on another track than the one it was picked on.
  if (byId.size > 0 || fallback.size > 0) {
    const others: Found[] = [];
    const count = new Map<string, number>();
    lists.forEach(([, tracks], k) =>
      tracks.forEach((track, t) => {
        let copy: object | undefined;
        let known = false;
        track.clips.forEach((clip, i) => {
          if (!byId.has(clip.id) && !fallback.has(clip.id)) return;
          if (!known) {
            copy = copyOf?.(track);
            known = true;
          }
          others.push(entry(k, t, i, track, copy));
          count.set(clip.id, (count.get(clip.id) ?? 0) + 1);
        });
      }),
    );
    for (const o of others) {
      const id = o.s.clip.id;
      if (byId.has(id) || (count.get(id) === 1 && o.s.trackId !== fallback.get(id))) found.push(o);
    }
  }
  found.sort((a, b) => a.at[0] - b.at[0] || a.at[1] - b.at[1] || a.at[2] - b.at[2]);
  return found.map((f) => f.s);
}

/** Whether the clip spans the frame: it starts before it and ends after it. */
export const spansFrame = (clip: Clip, frame: number): boolean => clipStart(clip) < frame && clipEnd(clip) > frame;

export const canLink = (selected: readonly PlacedSelection[]): boolean =>
  selected.length >= 2 && selected.every((s) => !s.clip.groupId);

export const canUnlink = (selected: readonly PlacedSelection[]): boolean => selected.some((s) => !!s.clip.groupId);

export const canSplit = (selected: readonly PlacedSelection[], playhead: number): boolean =>
  selected.some((s) => spansFrame(s.clip, playhead));

/** The selected clips on unlocked tracks that span the playhead, in the order a split cuts them. */
export const splitTargets = (
  selected: readonly PlacedSelection[],
  playhead: number,
  isLocked: (trackId: string) => boolean,
): PlacedSelection[] => selected.filter((s) => !isLocked(s.trackId) && spansFrame(s.clip, playhead));

/** The ghost kind of a clip dragged from a lane of `laneKind`. */
export const ghostKindOfClip = (clip: Pick<Clip, 'type'>, laneKind: TrackKind): GhostKind =>
  isNestedClip(clip) ? 'nested' : laneKind;

/** Whether a moved clip may land on a track: unlocked and of its own kind. */
export const canMoveTo = (fromKind: TrackKind, toKind: TrackKind, toLocked: boolean): boolean =>
  !toLocked && fromKind === toKind;

/**
 * What a library clip's asset may go on: audio lanes take audio; a video with sound goes on both;
 * a still goes on none (the page writes no image clips).
 */
export interface DropMedia {
  isAudio: boolean;
  isLinkable: boolean;
  isStill: boolean;
}

export const mediaOf = (asset: Pick<MediaAsset, 'type' | 'hasAudio'> | undefined): DropMedia => ({
  isAudio: asset?.type === 'audio',
  isLinkable: asset?.type === 'video' && asset.hasAudio === true,
  isStill: asset?.type === 'image',
});

/** Whether a library clip may be dropped on a lane: never a still; linkable anywhere, else audio on audio only. */
export const clipDropValid = (media: DropMedia, laneKind: TrackKind): boolean =>
  !media.isStill && (media.isLinkable || (laneKind === 'audio') === media.isAudio);

/** Whether a timeline may be nested on a lane: with both kinds of tracks anywhere, else by its kind. */
export const timelineDropValid = (hasVideo: boolean, hasAudio: boolean, laneKind: TrackKind): boolean =>
  (hasVideo && hasAudio) || (laneKind === 'audio') === (hasAudio && !hasVideo);

/** The fields of the clip a library clip makes on a lane, and the kind of its linked partner. */
export interface DroppedClip {
  fields: Omit<Clip, 'id' | 'groupId'>;
  partnerKind?: TrackKind;
}

/**
 * The clip a dropped library clip makes at frame `f`, or none when the lane refuses it. Source
 * points are whole frames at the project rate; only video clips carry a speed.
 */
export function droppedClip(
  libraryClip: Pick<LibraryClip, 'assetId' | 'name' | 'inSeconds' | 'outSeconds'>,
  asset: Pick<MediaAsset, 'type' | 'hasAudio'> | undefined,
  laneKind: TrackKind,
  f: number,
  fps: number,
): DroppedClip | undefined {
  const media = mediaOf(asset);
  if (!clipDropValid(media, laneKind)) return undefined;
  const base = {
    assetId: libraryClip.assetId,
    name: libraryClip.name,
    startFrame: f,
    inPoint: Math.round(libraryClip.inSeconds * fps),
    outPoint: Math.round(libraryClip.outSeconds * fps),
    keyframes: {},
  };
  const fields: DroppedClip['fields'] =
    laneKind === 'video' ? { ...base, speed: 1, type: 'video' } : { ...base, type: 'audio' };
  return media.isLinkable ? { fields, partnerKind: laneKind === 'video' ? 'audio' : 'video' } : { fields };
}

export type LoopPart = 'in' | 'out' | 'bar';

/** The loop region while one of its parts is dragged by `h` frames from the region {a, b}. */
export function draggedLoopRegion(part: LoopPart, a: number, b: number, h: number, lastFrame: number): [number, number] {
  if (part === 'in') return [Math.max(0, a + h), b];
  if (part === 'out') return [a, Math.min(lastFrame, b + h)];
  const k = Math.min(Math.max(h, -a), lastFrame - b);
  return [a + k, b + k];
}
