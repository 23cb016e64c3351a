// The engine reads some fields as integers and refuses a whole push when one of them carries a
// fraction. Values computed in the page (frames from seconds × rate, sizes from ratios) can land a
// hair off a whole number (30.000000000000004), so every integer field is rounded on its way out.
// Non-finite values are left alone: they become null and the engine refuses them loudly.

/** Rounds a finite number to the nearest whole number (halves upward); anything else as it is. */
export function whole(value: unknown): unknown {
  return typeof value === 'number' && Number.isFinite(value) ? Math.round(value) : value;
}

type Rec = Record<string, unknown>;

function isRec(v: unknown): v is Rec {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

export function withWhole(rec: Rec, keys: readonly string[]): Rec {
  const out: Rec = { ...rec };
  for (const k of keys) if (k in out) out[k] = whole(out[k]);
  return out;
}

function mapArray(v: unknown, f: (r: Rec) => Rec): unknown {
  return Array.isArray(v) ? v.map((e) => (isRec(e) ? f(e) : e)) : v;
}

export function wholeProject(project: Rec): Rec {
  return withWhole(project, ['width', 'height', 'bitdepth']);
}

function wholeKeyframes(keyframes: unknown): unknown {
  if (!isRec(keyframes)) return keyframes;
  const out: Rec = {};
  for (const [prop, list] of Object.entries(keyframes)) {
    out[prop] = mapArray(list, (k) => withWhole(k, ['frame']));
  }
  return out;
}

export function wholeClip(clip: Rec): Rec {
  const out = withWhole(clip, ['startFrame', 'groupId']);
  if ('keyframes' in out) out.keyframes = wholeKeyframes(out.keyframes);
  return out;
}

export const wholeAsset = (asset: Rec): Rec => withWhole(asset, ['width', 'height']);

export function wholeRegion(region: Rec | null): Rec | null {
  return region ? withWhole(region, ['inFrame', 'outFrame']) : null;
}
