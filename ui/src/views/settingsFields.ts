// The project fields of the Settings panel and the rule that turns typed text into a value.

export interface ProjectField {
  key: 'width' | 'height' | 'fps';
  label: string;
  min: number;
  max: number;
  step: number;
  whole: boolean;
}

export const PROJECT_FIELDS: readonly ProjectField[] = [
  { key: 'width', label: 'Width', min: 2, max: 7680, step: 1, whole: true },
  { key: 'height', label: 'Height', min: 2, max: 7680, step: 1, whole: true },
  { key: 'fps', label: 'FPS', min: 1, max: 240, step: 0.001, whole: false },
];

/**
 * The value to write for typed `text`, or null when it is no finite number (the field then shows
 * the current value again). Empty text counts as 0 and so lands on the lower limit. A number input
 * gives empty text for typing it cannot read ("1e999", "1e", "-"), and says so by `badInput`:
 * that too is no number, not an empty field.
 */
export function parseProjectField(field: ProjectField, text: string, badInput = false): number | null {
  if (badInput) return null;
  const n = Number(text);
  const r = field.whole ? Math.round(n) : n;
  if (!Number.isFinite(r)) return null;
  return Math.min(field.max, Math.max(field.min, r));
}
