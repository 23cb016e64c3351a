// Track UI states by track id, and their forms for the engine.
//
// A track id is any text a collaborator wrote, "__proto__" and "constructor" included, and each
// must work as any other. A plain record cannot promise that (its "__proto__" is its prototype,
// its "constructor" inherited, and the store drops or refuses such keys of the records it keeps),
// so a map of states is a record of its own kind: the store keeps it as it is, and it is read and
// written only through the functions below, which see its own keys alone. A change makes a new
// map; nothing changes one in place. Its JSON form is the plain record of id to state.

import type { AudioTrackUiStates, VideoTrackUiStates } from '../engine/commands';
import type { AudioTrackUi, VideoTrackUi } from './editorState';

/** Track states by id, read through `trackStateOf` and `trackStateEntries`. */
export class TrackStates<T> {
  private declare readonly entryType: T;
}

/** Sets an own key of a record, whatever the key (a plain assignment of "__proto__" would set the prototype). */
function setOwn(record: object, key: string, value: unknown): void {
  Object.defineProperty(record, key, { value, enumerable: true, writable: true, configurable: true });
}

/** The state of one track, or none. */
export function trackStateOf<T>(map: TrackStates<T>, id: string): T | undefined {
  return Object.getOwnPropertyDescriptor(map, id)?.value as T | undefined;
}

/** Every id with its state, in the map's order. */
export const trackStateEntries = <T>(map: TrackStates<T>): Array<[string, T]> => Object.entries(map) as Array<[string, T]>;

/** A map of the entries given. */
export function trackStatesOf<T>(entries: Iterable<readonly [string, T]>): TrackStates<T> {
  const out = new TrackStates<T>();
  for (const [id, state] of entries) setOwn(out, id, state);
  return out;
}

/** The map with the track's state set. */
export function withTrackState<T>(map: TrackStates<T>, id: string, state: T): TrackStates<T> {
  const entries = trackStateEntries(map);
  const at = entries.findIndex(([k]) => k === id);
  if (at >= 0) entries[at] = [id, state];
  else entries.push([id, state]);
  return trackStatesOf(entries);
}

/** The map without the track's state; the same map when it has none. */
export const withoutTrackState = <T>(map: TrackStates<T>, id: string): TrackStates<T> =>
  trackStateOf(map, id) === undefined ? map : trackStatesOf(trackStateEntries(map).filter(([k]) => k !== id));

/** A plain record of the entries, with every id as an own key. */
function recordOf<T>(entries: Array<[string, T]>): Record<string, T> {
  const out: Record<string, T> = {};
  for (const [id, value] of entries) setOwn(out, id, value);
  return out;
}

/** The video states as the engine reads them: the page-only `locked` left out; only tracks with an entry. */
export const videoStatesForEngine = (map: TrackStates<VideoTrackUi>): VideoTrackUiStates =>
  recordOf(trackStateEntries(map).map(([id, s]) => [id, { visible: s.visible, solo: s.solo }]));

/** The audio states as the engine reads them: the page-only `locked` left out; only tracks with an entry. */
export const audioStatesForEngine = (map: TrackStates<AudioTrackUi>): AudioTrackUiStates =>
  recordOf(trackStateEntries(map).map(([id, s]) => [id, { muted: s.muted, solo: s.solo }]));
