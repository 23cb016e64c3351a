// Names as the page shows them. A name is any text a collaborator wrote, tens of megabytes
// included; laying out such a text stalls the page for seconds, so views show a name cut to a
// length no box can show anyway, and keep the whole text where it is read on demand (a tooltip).

/** The most UTF-16 units of a name shown, the ellipsis included. */
export const SHOWN_NAME_LENGTH = 300;

const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

/**
 * The end of the longest start of `text` that is at most `limit` UTF-16 units long and ends
 * between two user-perceived characters (a flag, an emoji joined by ZWJ, a letter and its
 * combining marks stay whole). Only the start of the text is segmented: whether a character
 * boundary lies at a place depends on what comes before it and on the one code point after it.
 */
function characterEnd(text: string, limit: number): number {
  let end = 0;
  for (const { index, segment } of graphemes.segment(text.slice(0, limit + 2))) {
    const next = index + segment.length;
    if (next > limit) break;
    end = next;
  }
  return end;
}

/**
 * The name as shown: the name itself when it has at most `max` UTF-16 units, else its start and
 * an ellipsis within `max`, never cutting a user-perceived character in two.
 */
export function shownName(name: string, max: number = SHOWN_NAME_LENGTH): string {
  if (name.length <= max) return name;
  return `${name.slice(0, characterEnd(name, Math.max(0, max - 1)))}…`;
}

/**
 * A name the page makes from another by adding `suffix` ("Intro" → "Intro Graph"): the other
 * name is cut so that the made one is shown whole.
 */
export function madeName(name: string, suffix: string): string {
  return `${shownName(name, Math.max(1, SHOWN_NAME_LENGTH - suffix.length))}${suffix}`;
}

/** The tooltip of a shown name where no other tooltip is wanted: the whole name when it is cut. */
export function cutTooltip(name: string): string | undefined {
  return name.length > SHOWN_NAME_LENGTH ? name : undefined;
}

/** A name as a record sent by a service or a collaborator holds it: anything but a text is no name. */
export const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');
