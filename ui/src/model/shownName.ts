// Names as the page shows them. A name is any text a collaborator wrote, tens of megabytes
// included; laying out such a text stalls the page for seconds, so views show a name cut to a
// length no box can show anyway, and keep the whole text where it is read on demand (a tooltip).

/** The most UTF-16 units of a name shown, the ellipsis included. */
export const SHOWN_NAME_LENGTH = 300;

/**
 * The name as shown: the name itself when it has at most `max` UTF-16 units, else its start and
 * an ellipsis within `max`, never cutting a character in two (a surrogate pair).
 */
export function shownName(name: string, max: number = SHOWN_NAME_LENGTH): string {
  if (name.length <= max) return name;
  let end = Math.max(0, max - 1);
  const last = name.charCodeAt(end - 1);
  if (end > 0 && last >= 0xd800 && last <= 0xdbff) end--;
  return `${name.slice(0, end)}…`;
}
