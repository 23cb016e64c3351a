// Keyframe lists and transforms of timeline clips, and cutting a clip in two.

import type { Clip, Keyframe, Transform } from '../model/types';
import { clipSpeed, clipStart, hasVisual } from './clipMeasures';

export const TRANSFORM_PROPS = ['x', 'y', 'scaleX', 'scaleY', 'rotation', 'opacity'] as const;
export type TransformProp = (typeof TRANSFORM_PROPS)[number];

export const defaultTransform = (): Transform => ({ x: 0, y: 0, scaleX: 1, scaleY: 1, rotation: 0, opacity: 1 });

/** The clip's transform, or the default one when it has none. */
export const clipTransform = (clip: Pick<Clip, 'transform'>): Transform => ({ ...defaultTransform(), ...clip.transform });

/** Sets the value of the keyframe at `frame`, or adds a linear one there (sorted by frame). */
export function upsertKeyframe(list: readonly Keyframe[] | undefined, frame: number, value: number): Keyframe[] {
  const current = list ?? [];
  if (current.some((k) => k.frame === frame)) {
    return current.map((k) => (k.frame === frame ? { ...k, value } : k));
  }
  return [...current, { frame, value, interpolation: 'linear' as const }].sort((a, b) => a.frame - b.frame);
}

export const withoutFrame = (list: readonly Keyframe[], frame: number): Keyframe[] =>
  list.filter((k) => k.frame !== frame);

/**
 * The two halves of a clip cut at timeline frame `at` (strictly inside it). The left keeps the
 * start; the right starts at `at`. Keyframes of the six transform properties go to the half they
 * lie in (the right ones shifted to its start); a half left without keyframes of a property shows
 * the value of the nearest one in its base transform. Other keyframe lists go to neither half.
 */
export function cutClip(clip: Clip, at: number, leftId: string, rightId: string): [Clip, Clip] {
  const e = at - clipStart(clip);
  const b = Math.round(e * clipSpeed(clip));
  const leftBase = clipTransform(clip);
  const rightBase = clipTransform(clip);
  const leftKeys: Record<string, Keyframe[]> = {};
  const rightKeys: Record<string, Keyframe[]> = {};
  for (const prop of TRANSFORM_PROPS) {
    const list = clip.keyframes?.[prop];
    if (!list || list.length === 0) continue;
    const l = list.filter((k) => k.frame < e);
    const r = list.filter((k) => k.frame >= e).map((k) => ({ ...k, frame: k.frame - e }));
    if (l.length > 0) leftKeys[prop] = l;
    else leftBase[prop] = list[0]!.value;
    if (r.length > 0) rightKeys[prop] = r;
    else rightBase[prop] = list[list.length - 1]!.value;
  }
  const left: Clip = { ...clip, id: leftId, outPoint: clip.inPoint + b, keyframes: leftKeys };
  const right: Clip = { ...clip, id: rightId, inPoint: clip.inPoint + b, keyframes: rightKeys };
  if (typeof clip.startFrame === 'number') right.startFrame = at;
  if (hasVisual(clip)) {
    left.transform = leftBase;
    right.transform = rightBase;
  }
  return [left, right];
}
