// The properties panel's numeric fields: how each transform property is shown and what a typed
// text writes. Only finite numbers ever reach the documents.

import type { Transform } from '../model/types';
import { toHundredths } from '../panels/shownNumber';
import type { TransformProp } from '../timeline/keyframes';

/** Percent-shown properties: the field holds value × 100. */
const PERCENT: ReadonlySet<TransformProp> = new Set(['scaleX', 'scaleY', 'opacity']);

export const SCALE_PERCENT_MIN = 1;
export const SCALE_PERCENT_MAX = 2000;

/** The shown number of a property, in its display unit, rounded to the nearest hundredth. */
export function shownValue(transform: Transform, property: TransformProp): number {
  return toHundredths(transform[property] * (PERCENT.has(property) ? 100 : 1));
}

/**
 * A typed text as a finite number; an emptied field counts as 0. None for text that is no finite
 * number ("NaN", "1e999", "Infinity", "abc"), so that such a field writes nothing and shows its
 * last value again.
 */
export function typedNumber(text: string): number | undefined {
  const v = Number(text.trim());
  return Number.isFinite(v) ? v : undefined;
}

/** What committing X, Y, Rotation or Opacity writes (0 for an empty field); none when the text is no finite number. */
export function committedPlain(property: 'x' | 'y' | 'rotation' | 'opacity', text: string): number | undefined {
  const v = typedNumber(text);
  if (v === undefined) return undefined;
  return property === 'opacity' ? v / 100 : v;
}

/**
 * What committing Scale X or Scale Y gives: the percent the field then shows (limited to 1 .. 2000)
 * and the factor written; none for a text that is no finite number, or 0 and below (an empty
 * field counts as 0).
 */
export function committedScale(text: string): { percent: number; factor: number } | undefined {
  const v = typedNumber(text);
  if (v === undefined || v <= 0) return undefined;
  const percent = Math.min(SCALE_PERCENT_MAX, Math.max(SCALE_PERCENT_MIN, v));
  return { percent, factor: percent / 100 };
}

export type KeyframeButtonState = 'off' | 'elsewhere' | 'here';

/** The state of a property's keyframe button at a clip-relative frame. */
export function keyframeButtonState(
  keyframes: Record<string, ReadonlyArray<{ frame: number }>> | undefined,
  property: TransformProp,
  frame: number,
): KeyframeButtonState {
  const list = keyframes?.[property];
  if (!list || list.length === 0) return 'off';
  return list.some((k) => k.frame === frame) ? 'here' : 'elsewhere';
}

export const KEYFRAME_TOOLTIPS: Record<KeyframeButtonState, string> = {
  off: 'Enable keyframing for this property',
  elsewhere: 'Add keyframe at current frame',
  here: 'Remove keyframe at current frame',
};
