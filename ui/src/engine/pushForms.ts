// The arguments of the state pushes in the JSON form the engine reads: what JSON.stringify and
// JSON.parse would make of the value (undefined fields left out, numbers that are not finite as
// null), with the integer fields rounded (wholeNumbers.ts).
//
// A push carries its whole part, yet most of a large part is the same as in the last push: the
// elements of its lists (media assets, node graphs, timeline tracks) are replaced by an edit, never
// changed in place. So the JSON form of each element is made once per element object and kept as
// long as that object lives; a push builds only the forms of the elements it has not seen. The
// forms are shared between pushes: nothing may change them.

import { wholeAsset, wholeTrack, withWhole } from './wholeNumbers';

type Rec = Record<string, unknown>;

const isRec = (v: unknown): v is Rec => typeof v === 'object' && v !== null && !Array.isArray(v);

/** What JSON.parse(JSON.stringify(value)) gives; undefined where JSON has no value for it. */
export function jsonForm(value: unknown): unknown {
  const text = JSON.stringify(value);
  return text === undefined ? undefined : JSON.parse(text);
}

/** The JSON form of each element of a list, made once per element object by `make`. */
export class ElementForms {
  private forms = new WeakMap<object, unknown>();

  constructor(private readonly make: (element: Rec) => unknown) {}

  /** The form of one element; a list's holes and values that JSON has none for become null. */
  of(element: unknown): unknown {
    if (!isRec(element)) return jsonForm(element) ?? null;
    let form = this.forms.get(element);
    if (form === undefined) {
      form = jsonForm(this.make(element)) ?? null;
      this.forms.set(element, form);
    }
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
const trackForms = new ElementForms(wholeTrack);
const graphForms = new ElementForms((g) => g);

export const mediaPoolForm = (pool: Rec): Rec => recordForm(pool, { assets: assetForms, folders: folderForms });

const timelineForm = (timeline: Rec): Rec =>
  recordForm(withWhole(timeline, ['width', 'height']), { videoTrack: trackForms, audioTrack: trackForms });

export const timelinesForm = (timelines: readonly unknown[]): unknown[] =>
  timelines.map((t) => (isRec(t) ? timelineForm(t) : (jsonForm(t) ?? null)));

export const nodeGraphsForm = (graphs: readonly unknown[]): unknown[] => graphForms.list(graphs) as unknown[];
