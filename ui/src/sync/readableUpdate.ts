// Document updates as the page can apply them, read whole before they are applied.
//
// The page writes only plain JSON-like values into its documents (records, lists, texts, numbers:
// the library's "any" content), and the documents' readers refuse anything nested more than 64
// levels. A collaborator's update may carry more, and some of it silences the
// page for the session once applied:
// - a value nested a few thousand levels deep: the library reads and writes values by recursion,
//   one level per level of the call stack, so the update overflows the stack part-way through
//   and is not applied, and every later update that builds on it waits for it for good;
// - a value held as JSON text (the library's JSON, embed and format contents): it is read by the
//   browser's JSON parser, which goes any depth, and then written back by recursion when the
//   library encodes the transaction inside its clean-up. That overflows the stack there, and from
//   then on the document runs no observer and fires no update event: nothing is sent or stored;
// - shared types nested inside elements (and sub-documents): the page never makes them, and its
//   readers copy them by recursion, so maps nested some thousands deep overflow the mirror's copy.
// Such content is replaced, where it lies, by null, in a form of the same length (a JSON text
// "null", or one "any" value null in place of a nested type or a sub-document): the element keeps
// its place and its id, what a nested type held is dropped with it (the library drops content
// whose parent is no type), and the document keeps the collaborators' clocks, so it converges
// with theirs on everything else. Flat content of other kinds (characters of the library's text
// type, byte arrays) is kept: the readers leave out any element that is not a record.

import * as decoding from 'lib0/decoding';
import * as encoding from 'lib0/encoding';
import * as syncProtocol from 'y-protocols/sync';

/** Levels of records and lists kept in a value; anything deeper is replaced by null. */
export const MAX_VALUE_DEPTH = 512;

// Tags of the library's encoding of values.
const UNDEFINED = 127;
const NULL = 126;
const INTEGER = 125;
const FLOAT32 = 124;
const FLOAT64 = 123;
const BIGINT = 122;
const FALSE = 121;
const TRUE = 120;
const STRING = 119;
const OBJECT = 118;
const ARRAY = 117;
const BYTES = 116;

// Bits and kinds of a struct's info byte.
const KIND_BITS = 0b11111;
const HAS_ORIGIN = 0b10000000;
const HAS_RIGHT_ORIGIN = 0b01000000;
const HAS_PARENT_SUB = 0b00100000;
const GC = 0;
const SKIP = 10;
const CONTENT_DELETED = 1;
const CONTENT_JSON = 2;
const CONTENT_BINARY = 3;
const CONTENT_STRING = 4;
const CONTENT_EMBED = 5;
const CONTENT_FORMAT = 6;
const CONTENT_TYPE = 7;
const CONTENT_ANY = 8;
const CONTENT_DOC = 9;
const XML_ELEMENT = 3;
const XML_HOOK = 5;

/** A byte range of the update and what it is replaced by. */
type Edit = [start: number, end: number, bytes: Uint8Array];

/** What replaced content was, as the console names it. */
export type Replaced = 'a value nested too deep' | 'JSON text' | 'a nested shared type' | 'a sub-document';

interface Scan {
  edits: Edit[];
  replaced: Set<Replaced>;
}

const NULL_VALUE = Uint8Array.of(NULL);
/** The JSON text "null" as a string of the encoding. */
const NULL_TEXT = Uint8Array.of(4, 0x6e, 0x75, 0x6c, 0x6c);
/** One "any" value, null. */
const ONE_NULL = Uint8Array.of(1, NULL);

const skipBytes = (d: decoding.Decoder) => {
  const length = decoding.readVarUint(d);
  d.pos += length;
};

function skipVarInt(d: decoding.Decoder): void {
  while (d.pos < d.arr.length && (d.arr[d.pos++]! & 0x80) !== 0);
}

/**
 * Reads one value at the decoder's place without recursion, replacing by null every record or
 * list that opens more than MAX_VALUE_DEPTH levels down.
 */
function scanValue(d: decoding.Decoder, scan: Scan): void {
  /** For each open record or list: how many values it still holds, and whether it is a record. */
  const left: number[] = [];
  const isRecord: boolean[] = [];
  /** The start of the record or list being cut, and the level it opened at. */
  let cutStart = -1;
  let cutLevel = 0;
  for (let first = true; ; first = false) {
    while (left.length > 0 && left[left.length - 1] === 0) {
      left.pop();
      isRecord.pop();
      if (cutStart >= 0 && left.length === cutLevel) {
        scan.edits.push([cutStart, d.pos, NULL_VALUE]);
        scan.replaced.add('a value nested too deep');
        cutStart = -1;
      }
    }
    if (!first && left.length === 0) return;
    if (left.length > 0) {
      left[left.length - 1]!--;
      if (isRecord[isRecord.length - 1]) skipBytes(d);
    }
    const start = d.pos;
    const tag = decoding.readUint8(d);
    switch (tag) {
      case UNDEFINED:
      case NULL:
      case FALSE:
      case TRUE:
        break;
      case INTEGER:
        skipVarInt(d);
        break;
      case FLOAT32:
        d.pos += 4;
        break;
      case FLOAT64:
      case BIGINT:
        d.pos += 8;
        break;
      case STRING:
      case BYTES:
        skipBytes(d);
        break;
      case OBJECT:
      case ARRAY: {
        const count = decoding.readVarUint(d);
        if (cutStart < 0 && left.length >= MAX_VALUE_DEPTH) {
          cutStart = start;
          cutLevel = left.length;
        }
        left.push(count);
        isRecord.push(tag === OBJECT);
        break;
      }
      default:
        throw new Error(`unknown value tag ${tag}`);
    }
    if (d.pos > d.arr.length) throw new Error('unexpected end of update');
  }
}

/** Replaces the JSON text at the decoder's place by "null", unless it is that already. */
function nullJsonText(d: decoding.Decoder, scan: Scan): void {
  const start = d.pos;
  skipBytes(d);
  const same = d.pos - start === NULL_TEXT.length && NULL_TEXT.every((b, i) => d.arr[start + i] === b);
  if (same) return;
  scan.edits.push([start, d.pos, NULL_TEXT]);
  scan.replaced.add('JSON text');
}

/** Reads one struct of a client's list in an update of the first format. */
function scanStruct(d: decoding.Decoder, scan: Scan): void {
  const infoAt = d.pos;
  const info = decoding.readUint8(d);
  const kind = info & KIND_BITS;
  if (kind === GC || kind === SKIP) {
    decoding.readVarUint(d);
    return;
  }
  if ((info & HAS_ORIGIN) !== 0) {
    decoding.readVarUint(d);
    decoding.readVarUint(d);
  }
  if ((info & HAS_RIGHT_ORIGIN) !== 0) {
    decoding.readVarUint(d);
    decoding.readVarUint(d);
  }
  if ((info & (HAS_ORIGIN | HAS_RIGHT_ORIGIN)) === 0) {
    if (decoding.readVarUint(d) === 1) skipBytes(d);
    else {
      decoding.readVarUint(d);
      decoding.readVarUint(d);
    }
    if ((info & HAS_PARENT_SUB) !== 0) skipBytes(d);
  }
  const contentAt = d.pos;
  /** Makes the struct one "any" value null: a nested type or a sub-document has length 1. */
  const asOneNull = (what: Replaced) => {
    scan.edits.push([infoAt, infoAt + 1, Uint8Array.of((info & ~KIND_BITS) | CONTENT_ANY)]);
    scan.edits.push([contentAt, d.pos, ONE_NULL]);
    scan.replaced.add(what);
  };
  switch (kind) {
    case CONTENT_DELETED:
      decoding.readVarUint(d);
      break;
    case CONTENT_JSON: {
      const count = decoding.readVarUint(d);
      for (let i = 0; i < count; i++) nullJsonText(d, scan);
      break;
    }
    case CONTENT_EMBED:
      nullJsonText(d, scan);
      break;
    case CONTENT_FORMAT:
      skipBytes(d); // the key, a text
      nullJsonText(d, scan);
      break;
    case CONTENT_BINARY:
    case CONTENT_STRING:
      skipBytes(d);
      break;
    case CONTENT_TYPE: {
      const type = decoding.readVarUint(d);
      if (type === XML_ELEMENT || type === XML_HOOK) skipBytes(d);
      asOneNull('a nested shared type');
      break;
    }
    case CONTENT_ANY: {
      const count = decoding.readVarUint(d);
      for (let i = 0; i < count; i++) scanValue(d, scan);
      break;
    }
    case CONTENT_DOC:
      skipBytes(d); // the guid
      scanValue(d, { edits: [], replaced: new Set() }); // its options, dropped whole
      asOneNull('a sub-document');
      break;
    default:
      throw new Error(`unknown struct kind ${kind}`);
  }
  if (d.pos > d.arr.length) throw new Error('unexpected end of update');
}

/** An update as the page applies it, and what had to be replaced in it (nothing: the update itself). */
export interface ReadUpdate {
  update: Uint8Array;
  replaced: readonly Replaced[];
}

/**
 * Reads an update of the library's first format whole, and gives it with every piece of content
 * the page cannot hold safely replaced where it lies (see the top of this file); the update itself
 * when it holds none. An update this cannot read is given back as it is, for the library to
 * refuse as it would.
 */
export function readUpdate(update: Uint8Array): ReadUpdate {
  const scan: Scan = { edits: [], replaced: new Set() };
  try {
    const d = decoding.createDecoder(update);
    const clients = decoding.readVarUint(d);
    for (let c = 0; c < clients; c++) {
      const structs = decoding.readVarUint(d);
      decoding.readVarUint(d); // client
      decoding.readVarUint(d); // clock
      for (let s = 0; s < structs; s++) scanStruct(d, scan);
    }
  } catch {
    return { update, replaced: [] };
  }
  if (scan.edits.length === 0) return { update, replaced: [] };
  let size = update.length;
  for (const [start, end, bytes] of scan.edits) size += bytes.length - (end - start);
  const out = new Uint8Array(size);
  let from = 0;
  let to = 0;
  for (const [start, end, bytes] of scan.edits) {
    out.set(update.subarray(from, start), to);
    to += start - from;
    out.set(bytes, to);
    to += bytes.length;
    from = end;
  }
  out.set(update.subarray(from), to);
  return { update: out, replaced: [...scan.replaced] };
}

/** The update of `readUpdate`, without what was replaced. */
export const readableUpdate = (update: Uint8Array): Uint8Array => readUpdate(update).update;

/** The console's words for what `readUpdate` replaced. */
export const replacedText = (replaced: readonly Replaced[]): string => replaced.join(', ');

/**
 * A decoder of the sync message at `d`'s place (its kind, then its content) whose update, if it
 * carries one, the page can apply (`readUpdate`), and what was replaced in it: `d` itself when
 * nothing had to change.
 */
export function readableSyncMessage(d: decoding.Decoder): { decoder: decoding.Decoder; replaced: readonly Replaced[] } {
  const start = d.pos;
  const kind = decoding.readVarUint(d);
  if (kind !== syncProtocol.messageYjsSyncStep2 && kind !== syncProtocol.messageYjsUpdate) {
    d.pos = start;
    return { decoder: d, replaced: [] };
  }
  const { update, replaced } = readUpdate(decoding.readVarUint8Array(d));
  if (replaced.length === 0) {
    d.pos = start;
    return { decoder: d, replaced };
  }
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, kind);
  encoding.writeVarUint8Array(e, update);
  return { decoder: decoding.createDecoder(encoding.toUint8Array(e)), replaced };
}
