// The values of the project documents as the engine reads them once pushed: texts, finite
// numbers, whole numbers of its integer types, and plain records.

const TWO_POW_63 = 2 ** 63;
const U32_MAX = 0xffffffff;

export const isText = (v: unknown): v is string => typeof v === 'string';
/** A number the engine reads as a 64-bit float: JSON has no value for the others. */
export const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
/**
 * A whole-number field (a frame, a clip's group id): the push rounds it, and the engine reads it
 * as a signed 64-bit integer. JSON writes every double from 2^63 on (and -2^63) as a number the
 * engine's parser cannot hold as one.
 */
export const isWholeNumber = (v: unknown): v is number => isNum(v) && Math.abs(Math.round(v)) < TWO_POW_63;
/** A size field (width, height, bit depth): rounded by the push, read as an unsigned 32-bit integer. */
export const isU32 = (v: unknown): v is number => isNum(v) && Math.round(v) >= 0 && Math.round(v) <= U32_MAX;

/** An object of the documents' own making: a plain record whose fields are all its own. */
export function isPlainRecord(v: unknown): v is Record<string, unknown> {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return false;
  const proto = Object.getPrototypeOf(v) as unknown;
  return proto === Object.prototype || proto === null;
}
