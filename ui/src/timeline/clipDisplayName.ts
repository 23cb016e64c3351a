// The name a timeline clip shows: its own, or for a nested clip the current name of the timeline
// it plays ("Missing timeline" once that timeline is gone).

import type { Clip } from '../model/types';
import { isNestedClip } from './clipMeasures';
import { findTimeline } from './lookups';

export const MISSING_TIMELINE = 'Missing timeline';

export function nestedClipName(clip: Pick<Clip, 'type' | 'name' | 'assetId'>, timelineName: string | undefined): string {
  if (!isNestedClip(clip)) return clip.name;
  return timelineName ?? MISSING_TIMELINE;
}

export const clipDisplayName = (clip: Pick<Clip, 'type' | 'name' | 'assetId'>): string =>
  nestedClipName(clip, isNestedClip(clip) ? findTimeline(clip.assetId)?.name : undefined);
