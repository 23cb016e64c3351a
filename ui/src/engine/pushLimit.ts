// The engine refuses a request of more than 32 MiB of JSON text before reading it, so a push that
// large would change nothing in the engine. The large pushes (timelines, media pool, node graphs)
// are kept within that limit: when a push's form would be larger, the elements that do not fit
// are left out of it, in list order (so the first timeline, the one the engine plays, comes
// first), and the console says how many. The documents and the page keep everything.

/** The most JSON text the engine takes in one request, in bytes (one bridge message). */
export const ENGINE_REQUEST_BYTES = 32 * 1024 * 1024;
/** What a push's argument may take of that; the rest is room for the message around it. */
export const PUSH_ARGUMENT_BYTES = ENGINE_REQUEST_BYTES - 4096;

/**
 * The longest text a push carries, in UTF-16 units: a name or other text longer than this (a
 * collaborator's 34 MiB timeline name, say) is cut to it in the push form, so that no single
 * text can take the element that holds it, such as the played timeline, out of the push. The
 * documents and the page keep it whole.
 */
export const MAX_PUSHED_TEXT = 1_000_000;

/** The text cut to `MAX_PUSHED_TEXT`, never between the two halves of a surrogate pair. */
export function cutText(text: string): string {
  if (text.length <= MAX_PUSHED_TEXT) return text;
  const last = text.charCodeAt(MAX_PUSHED_TEXT - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? MAX_PUSHED_TEXT - 1 : MAX_PUSHED_TEXT);
}

const cutLongTexts = (_key: string, value: unknown): unknown => (typeof value === 'string' ? cutText(value) : value);

/**
 * JSON.stringify of the value, with every text longer than `MAX_PUSHED_TEXT` cut. Such a text
 * makes the whole JSON text longer than that, so anything shorter is made without the cutting.
 */
export function pushedJson(value: unknown): string | undefined {
  const text = JSON.stringify(value);
  return text !== undefined && text.length > MAX_PUSHED_TEXT ? JSON.stringify(value, cutLongTexts) : text;
}

const NOT_ASCII = /[^\x00-\x7f]/;

/** The length of a text in UTF-8, as the bridge sends it. */
export function utf8Bytes(text: string): number {
  // ASCII alone, as the texts of a project mostly are: one byte each, found by a native scan.
  if (!NOT_ASCII.test(text)) return text.length;
  let n = text.length;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) continue;
    // Two bytes below U+0800; three for the rest of the plane; four for a surrogate pair (2 + 2).
    n += c < 0x800 || (c >= 0xd800 && c <= 0xdfff) ? 1 : 2;
  }
  return n;
}

const sizes = new WeakMap<object, number>();

/** The UTF-8 length of a value's JSON text; kept per object, since forms are never changed. */
export function jsonBytes(value: unknown): number {
  const cached = typeof value === 'object' && value !== null ? sizes.get(value) : undefined;
  if (cached !== undefined) return cached;
  const n = utf8Bytes(JSON.stringify(value) ?? 'null');
  if (typeof value === 'object' && value !== null) sizes.set(value, n);
  return n;
}

/** Records the JSON length of `value` from its JSON text, made anyway. */
export function noteJsonBytes(value: unknown, text: string): void {
  noteJsonLength(value, utf8Bytes(text));
}

/** Records the UTF-8 length of `value`'s JSON text, known from its parts. */
export function noteJsonLength(value: unknown, bytes: number): void {
  if (typeof value === 'object' && value !== null) sizes.set(value, bytes);
}

/** Bytes still free in a push; each element taken costs its JSON text and one separator. */
export class Budget {
  leftOut = 0;
  constructor(public bytes: number) {}

  take(size: number): boolean {
    if (size + 1 > this.bytes) return false;
    this.bytes -= size + 1;
    return true;
  }

  /** The elements of `list` that fit, in order; `count` tells how many elements one left out held. */
  fit<T>(list: readonly T[], count: (element: T) => number = () => 1): T[] {
    return list.filter((e) => {
      if (this.take(jsonBytes(e))) return true;
      this.leftOut += count(e);
      return false;
    });
  }

  /** Writes the console line for what was left out of the push of `cmd`, when anything was. */
  report(cmd: string, what: string): void {
    if (this.leftOut === 0) return;
    console.error(
      `${cmd}: left out ${this.leftOut} ${what} that would take the push past the engine's limit of ${ENGINE_REQUEST_BYTES} bytes`,
    );
  }
}
