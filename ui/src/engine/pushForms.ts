// The arguments of the state pushes in the JSON form the engine reads: what JSON.stringify and
// JSON.parse would make of the value (undefined fields left out, numbers that are not finite as
// null), with the integer fields rounded (wholeNumbers.ts) and texts past the longest a push
// carries cut (pushLimit.ts).
//
// A push carries its whole part, yet most of a large part is the same as in the last push: the
// elements of its lists (media assets, node graphs, timeline tracks) are replaced by an edit, never
// changed in place. So the JSON form of each element is made once per element object and kept as
// long as that object lives; a push builds only the forms of the elements it has not seen. The
// forms are shared between pushes: nothing may change them.

import { Budget, jsonBytes, noteJsonBytes, noteJsonLength, PUSH_ARGUMENT_BYTES, pushedJson } from './pushLimit';
import { wholeAsset, wholeClip, withWhole } from './wholeNumbers';

type Rec = Record<string, unknown>;

const isRec = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v);

/**
 * What JSON.parse(JSON.stringify(value)) gives, with overlong texts cut; undefined where JSON has
 * no value for it.
 */
export function jsonForm(value: unknown): unknown {
  const text = pushedJson(value);
  return text === undefined ? undefined : JSON.parse(text);
}

/**
 * The JSON form of each element of a list, made once per element object by `make`. An element
 * that holds lists of its own (a track's clips) may be made, with `lists`, from the forms of their
 * elements instead: an edit that replaces it then makes only the forms of its new elements.
 */
export class ElementForms {
  private forms = new WeakMap<object, unknown>();

  constructor(
    private readonly make: (element: Rec) => unknown,
    private readonly lists?: Record<string, ElementForms>,
  ) {}

  /** The form of one element; a list's holes and values that JSON has none for become null. */
  of(element: unknown): unknown {
    if (!isRec(element)) return jsonForm(element) ?? null;
    let form = this.forms.get(element);
    if (form === undefined) {
      form = this.lists ? this.listedForm(element, this.lists) : this.textForm(element);
      this.forms.set(element, form);
    }
    return form;
  }

  private textForm(element: Rec): unknown {
    const text = pushedJson(this.make(element));
    const form = text === undefined ? null : (JSON.parse(text) as unknown);
    // Its size for the request limit, from the text at hand.
    if (text !== undefined) noteJsonBytes(form, text);
    return form;
  }

  private listedForm(element: Rec, lists: Record<string, ElementForms>): unknown {
    const made = this.make(element);
    if (!isRec(made)) return jsonForm(made) ?? null;
    const form = recordForm(made, lists);
    // Its size from those of its parts: its lists emptied, plus their elements and separators.
    const shell: Rec = { ...form };
    let bytes = 0;
    for (const key of Object.keys(lists)) {
      if (!Array.isArray(form[key])) continue;
      const list = form[key] as unknown[];
      shell[key] = [];
      for (const e of list) bytes += jsonBytes(e);
      bytes += Math.max(0, list.length - 1);
    }
    noteJsonLength(form, bytes + jsonBytes(shell));
    return form;
  }

  /** The list's form; anything that is not a list is taken as JSON takes it. */
  list(value: unknown): unknown {
    return Array.isArray(value) ? value.map((e) => this.of(e)) : jsonForm(value);
  }
}

/**
 * The JSON form of a record whose `lists` keys hold lists of elements: those through their
 * element forms, the other keys as JSON takes them. Keys keep their order.
 */
function recordForm(rec: Rec, lists: Record<string, ElementForms>): Rec {
  const out: Rec = {};
  for (const [key, value] of Object.entries(rec)) {
    const forms = lists[key];
    const form = forms ? forms.list(value) : jsonForm(value);
    if (form !== undefined) out[key] = form;
  }
  return out;
}

const assetForms = new ElementForms(wholeAsset);
const folderForms = new ElementForms((f) => f);
const clipForms = new ElementForms(wholeClip);
const trackForms = new ElementForms((t) => t, { clips: clipForms });
const graphForms = new ElementForms((g) => g);

const listOf = (rec: Rec, key: string): unknown[] => (Array.isArray(rec[key]) ? (rec[key] as unknown[]) : []);

/**
 * The JSON length of a record's form, an upper bound: its own keys with its `lists` emptied, plus
 * each element of those lists with a separator.
 */
function formBytes(rec: Rec, lists: readonly string[]): number {
  const shell: Rec = { ...rec };
  let bytes = 0;
  for (const key of lists) {
    if (!Array.isArray(rec[key])) continue;
    shell[key] = [];
    for (const e of rec[key] as unknown[]) bytes += jsonBytes(e) + 1;
  }
  return bytes + jsonBytes(shell);
}

const fits = (rec: Rec, lists: readonly string[], limit: number) => formBytes(rec, lists) <= limit;

/** `rec` with its lists emptied, when that fits the budget, for the elements to be taken one by one. */
function shellWithin(rec: Rec, lists: readonly string[], budget: Budget): Rec | null {
  const shell: Rec = { ...rec };
  for (const key of lists) if (Array.isArray(rec[key])) shell[key] = [];
  return budget.take(jsonBytes(shell)) ? shell : null;
}

const withoutThumbnail = (asset: unknown): unknown => {
  if (!isRec(asset) || !('thumbnail' in asset)) return asset;
  const { thumbnail: _left, ...rest } = asset;
  return rest;
};

/**
 * The media pool's form. Past the engine's limit, the assets go without their thumbnails (which
 * the engine does not use), and what still does not fit is left out.
 */
export function mediaPoolForm(pool: Rec, limit = PUSH_ARGUMENT_BYTES): Rec {
  const form = recordForm(pool, { assets: assetForms, folders: folderForms });
  const lists = ['assets', 'folders'];
  if (fits(form, lists, limit)) return form;
  const bare = { ...form, assets: listOf(form, 'assets').map(withoutThumbnail) };
  if (fits(bare, lists, limit)) return bare;
  const budget = new Budget(limit);
  const shell = shellWithin(bare, lists, budget) ?? {};
  for (const key of lists) if (Array.isArray(shell[key])) shell[key] = budget.fit(listOf(bare, key));
  budget.report('update_media_pool', 'media assets and folders');
  return shell;
}

const timelineForm = (timeline: Rec): Rec =>
  recordForm(withWhole(timeline, ['width', 'height']), { videoTrack: trackForms, audioTrack: trackForms });

const TRACK_LISTS = ['videoTrack', 'audioTrack'];
const clipCount = (track: unknown): number => (isRec(track) ? listOf(track, 'clips').length : 0);
const timelineClips = (t: unknown): number =>
  isRec(t) ? TRACK_LISTS.reduce((n, key) => n + listOf(t, key).reduce((m: number, track) => m + clipCount(track), 0), 0) : 0;

/** The tracks that fit, whole or with the clips of theirs that fit. */
function fitTracks(tracks: readonly unknown[], budget: Budget): unknown[] {
  const out: unknown[] = [];
  for (const track of tracks) {
    if (budget.take(jsonBytes(track))) {
      out.push(track);
      continue;
    }
    const shell = isRec(track) ? shellWithin(track, ['clips'], budget) : null;
    if (!shell) {
      budget.leftOut += clipCount(track);
      continue;
    }
    shell.clips = budget.fit(listOf(track as Rec, 'clips'));
    out.push(shell);
  }
  return out;
}

/**
 * Every timeline's form. Past the engine's limit, the timelines are taken in order, each track
 * whole or with the clips of it that fit, and the rest left out.
 */
export function timelinesForm(timelines: readonly unknown[], limit = PUSH_ARGUMENT_BYTES): unknown[] {
  const forms = timelines.map((t) => (isRec(t) ? timelineForm(t) : (jsonForm(t) ?? null)));
  let bytes = 2;
  for (const t of forms) bytes += (isRec(t) ? formBytes(t, TRACK_LISTS) : jsonBytes(t)) + 1;
  if (bytes <= limit) return forms;
  const budget = new Budget(limit - 2);
  const out: unknown[] = [];
  for (const t of forms) {
    if (!isRec(t)) {
      if (budget.take(jsonBytes(t))) out.push(t);
      continue;
    }
    const shell = shellWithin(t, TRACK_LISTS, budget);
    if (!shell) {
      budget.leftOut += timelineClips(t);
      continue;
    }
    for (const key of TRACK_LISTS) if (Array.isArray(t[key])) shell[key] = fitTracks(listOf(t, key), budget);
    out.push(shell);
  }
  budget.report('update_timelines', 'clips');
  return out;
}

/** Every node graph's form; past the engine's limit, the graphs that do not fit are left out. */
export function nodeGraphsForm(graphs: readonly unknown[], limit = PUSH_ARGUMENT_BYTES): unknown[] {
  const forms = graphForms.list(graphs) as unknown[];
  const bytes = forms.reduce((n: number, g) => n + jsonBytes(g) + 1, 2);
  if (bytes <= limit) return forms;
  const budget = new Budget(limit - 2);
  const out = budget.fit(forms);
  budget.report('update_node_graphs', 'node graphs');
  return out;
}
