// The range timeline's rules: the zoomed window of the source it shows (start and length in
// seconds), positions on its two bars, and what each drag and wheel turn does.

export interface RangeWindow {
  start: number;
  length: number;
}

export const MIN_VIEW_SECONDS = 1;
/** How close the in and out handles may come, in seconds. */
export const MIN_RANGE_SECONDS = 0.1;
const IN_VIEW_SLACK = 0.000001;

/** The whole source, or one second for a source of no length. */
export const fullWindow = (duration: number): RangeWindow => ({ start: 0, length: duration > 0 ? duration : 1 });

export const clampStart = (start: number, length: number, duration: number): number =>
  Math.max(0, Math.min(start, Math.max(0, duration - length)));

/** Percent of the main bar's width where `t` sits. */
export const barPercent = (t: number, w: RangeWindow): number => (w.length > 0 ? ((t - w.start) / w.length) * 100 : 0);

/** Percent of the minimap's width where `t` sits. */
export const minimapPercent = (t: number, duration: number): number => (duration > 0 ? (t / duration) * 100 : 0);

export const inView = (t: number, w: RangeWindow): boolean =>
  t >= w.start - IN_VIEW_SLACK && t <= w.start + w.length + IN_VIEW_SLACK;

/** The pointer's fraction of a bar's width, within 0 and 1. */
export const fractionOf = (clientX: number, rect: { left: number; width: number }): number =>
  rect.width > 0 ? Math.min(1, Math.max(0, (clientX - rect.left) / rect.width)) : 0;

/** The selected band on the main bar, or null when it lies outside the view. */
export function bandOnBar(inPoint: number, outPoint: number, w: RangeWindow): { left: number; width: number } | null {
  if (!(outPoint > w.start && inPoint < w.start + w.length)) return null;
  const from = Math.max(inPoint, w.start);
  const to = Math.min(outPoint, w.start + w.length);
  return { left: barPercent(from, w), width: Math.max(0, barPercent(to, w) - barPercent(from, w)) };
}

export const dragIn = (t: number, outPoint: number): number => Math.max(0, Math.min(t, outPoint - MIN_RANGE_SECONDS));

export const dragOut = (t: number, inPoint: number, duration: number): number =>
  Math.min(duration, Math.max(t, inPoint + MIN_RANGE_SECONDS));

export const dragPlayhead = (t: number, inPoint: number, outPoint: number): number =>
  Math.min(outPoint, Math.max(inPoint, t));

/** A wheel turn at fraction `f` of the main bar: the time under the pointer stays in place. */
export function zoomed(w: RangeWindow, f: number, deltaY: number, duration: number): RangeWindow {
  if (!(duration > 0)) return w;
  const anchor = w.start + f * w.length;
  const factor = deltaY < 0 ? 0.8 : 1.25;
  // A source shorter than the minimum view keeps a one-second view from its start.
  const length = Math.max(MIN_VIEW_SECONDS, Math.min(duration, factor * w.length));
  return { start: clampStart(anchor - f * length, length, duration), length };
}

export type MinimapGrip = { kind: 'pan'; offset: number } | { kind: 'start' } | { kind: 'end' };

/** The view after the pointer moved to `t` on the minimap with `grip` held. */
export function minimapMoved(w: RangeWindow, grip: MinimapGrip, t: number, duration: number): RangeWindow {
  switch (grip.kind) {
    case 'pan':
      return { start: clampStart(t - grip.offset, w.length, duration), length: w.length };
    case 'start': {
      const end = w.start + w.length;
      const start = Math.max(0, Math.min(t, end - MIN_VIEW_SECONDS));
      return { start, length: end - start };
    }
    case 'end': {
      const end = Math.min(duration, Math.max(t, w.start + MIN_VIEW_SECONDS));
      return { start: w.start, length: end - w.start };
    }
  }
}

/** A press on the minimap outside the view box centres the view on `t`, then pans. */
export function minimapCentred(w: RangeWindow, t: number, duration: number): { window: RangeWindow; grip: MinimapGrip } {
  return {
    window: { start: clampStart(t - w.length / 2, w.length, duration), length: w.length },
    grip: { kind: 'pan', offset: w.length / 2 },
  };
}
