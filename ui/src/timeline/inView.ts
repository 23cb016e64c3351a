// What of a timeline lies in view: the clips of a track, the keyframe marks of a clip and the
// tracks of a pane that a window of the lanes box shows. The view draws only these, so the work of
// drawing follows the size of the window, not the size of the timeline.

/** A drawn span in pixels: its left edge and width. */
export interface Span {
  left: number;
  width: number;
}

/**
 * The spans of a list sorted by their left edges, with the furthest right edge reached so far at
 * each place of that order: enough to find every span over a window by two binary searches.
 */
export interface SpanIndex {
  /** Indices into the list, ordered by left edge (equal edges keep list order). */
  order: Int32Array;
  lefts: Float64Array;
  rights: Float64Array;
  /** The largest right edge of `order[0..i]`: never decreasing. */
  reach: Float64Array;
}

export function spanIndex(spans: readonly Span[]): SpanIndex {
  const n = spans.length;
  const byLeft = Array.from({ length: n }, (_, i) => i);
  // Already in order, as clips on a track usually are: nothing to sort.
  let sorted = true;
  for (let i = 1; i < n && sorted; i++) sorted = spans[i - 1]!.left <= spans[i]!.left;
  if (!sorted) byLeft.sort((a, b) => spans[a]!.left - spans[b]!.left || a - b);
  const order = Int32Array.from(byLeft);
  const lefts = new Float64Array(n);
  const rights = new Float64Array(n);
  const reach = new Float64Array(n);
  let far = -Infinity;
  for (let i = 0; i < n; i++) {
    const s = spans[order[i]!]!;
    lefts[i] = s.left;
    rights[i] = s.left + s.width;
    far = Math.max(far, rights[i]!);
    reach[i] = far;
  }
  return { order, lefts, rights, reach };
}

/** The first place in the ascending `values` whose value is not below `x` (or, `strict`, above it). */
function lowerBound(values: ArrayLike<number>, x: number, strict = false): number {
  let lo = 0;
  let hi = values.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    const v = values[mid]!;
    if (strict ? v <= x : v < x) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * The indices (ascending, that is in list order) of the spans that overlap the window from `from`
 * to `to` pixels: those whose left edge is before `to` and whose right edge is after `from`.
 */
export function spansInView(index: SpanIndex, from: number, to: number): number[] {
  const start = lowerBound(index.reach, from, true);
  const end = lowerBound(index.lefts, to);
  const out: number[] = [];
  for (let i = start; i < end; i++) if (index.rights[i]! > from) out.push(index.order[i]!);
  return out.sort((a, b) => a - b);
}

/**
 * The keyframe marks of a clip in view: of the clip's mark frames (ascending), those whose place
 * (`left` plus frame / `length` of `width` pixels) lies from `from` to `to` pixels.
 */
export function marksInView(
  frames: readonly number[],
  left: number,
  width: number,
  length: number,
  from: number,
  to: number,
): number[] {
  const perFrame = width / Math.max(1, length);
  const lo = lowerBound(frames, (from - left) / perFrame);
  const hi = lowerBound(frames, (to - left) / perFrame, true);
  return frames.slice(lo, Math.max(lo, hi));
}

/** The tracks of a pane in view: the first and last (display order) of `count` tracks. */
export interface TrackWindow {
  first: number;
  /** One past the last. */
  end: number;
}

/**
 * The tracks of a pane of `count` tracks, each `height` pixels high, that a box of `viewHeight`
 * pixels shows from `top` pixels below the start of its content, with `overscan` tracks more on
 * either side. A box not measured yet (no height) shows the overscan only.
 */
export function tracksInView(count: number, height: number, top: number, viewHeight: number, overscan: number): TrackWindow {
  if (!(height > 0) || count <= 0) return { first: 0, end: Math.max(0, count) };
  const t = Math.max(0, top);
  const first = Math.max(0, Math.floor(t / height) - overscan);
  const end = Math.min(count, Math.ceil((t + Math.max(0, viewHeight)) / height) + overscan);
  return { first: Math.min(first, count), end: Math.max(end, Math.min(first, count)) };
}
