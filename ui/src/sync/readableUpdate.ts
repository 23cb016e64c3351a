// Document updates as the page can apply them. The CRDT library reads a value of an element (a
// JSON-like value: records, lists, texts, numbers) by recursion, one level of the value per level
// of the call stack: a value nested a few thousand levels deep, as a collaborator may write one,
// overflows the stack part-way through the update, which is then not applied at all, and every
// later update that builds on it waits for it for good. Such a value is no element the page reads
// (the documents' readers refuse anything nested more than 64 levels), so it is replaced, where it
// lies, by null: the element keeps its place, its id and its other fields, and the document
// converges with the collaborators' on everything else.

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

type Cut = [start: number, end: number];

const skipBytes = (d: decoding.Decoder) => {
  const length = decoding.readVarUint(d);
  d.pos += length;
};

function skipVarInt(d: decoding.Decoder): void {
  while (d.pos < d.arr.length && (d.arr[d.pos++]! & 0x80) !== 0);
}

/**
 * Reads one value at the decoder's place without recursion, noting in `cuts` the byte range of
 * every record or list that opens more than MAX_VALUE_DEPTH levels down.
 */
function scanValue(d: decoding.Decoder, cuts: Cut[]): void {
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
        cuts.push([cutStart, d.pos]);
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

/** Reads one struct of a client's list in an update of the first format. */
function scanStruct(d: decoding.Decoder, cuts: Cut[]): void {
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
  switch (kind) {
    case CONTENT_DELETED:
      decoding.readVarUint(d);
      break;
    case CONTENT_JSON: {
      const count = decoding.readVarUint(d);
      for (let i = 0; i < count; i++) skipBytes(d);
      break;
    }
    case CONTENT_BINARY:
    case CONTENT_STRING:
    case CONTENT_EMBED:
      skipBytes(d);
      break;
    case CONTENT_FORMAT:
      skipBytes(d);
      skipBytes(d);
      break;
    case CONTENT_TYPE: {
      const type = decoding.readVarUint(d);
      if (type === XML_ELEMENT || type === XML_HOOK) skipBytes(d);
      break;
    }
    case CONTENT_ANY: {
      const count = decoding.readVarUint(d);
      for (let i = 0; i < count; i++) scanValue(d, cuts);
      break;
    }
    case CONTENT_DOC:
      skipBytes(d);
      scanValue(d, cuts);
      break;
    default:
      throw new Error(`unknown struct kind ${kind}`);
  }
}

/**
 * The update (of the library's first format) with every value nested more than MAX_VALUE_DEPTH
 * levels deep replaced by null where it lies; the update itself when it holds none. An update
 * this cannot read is given back as it is, for the library to refuse as it would.
 */
export function readableUpdate(update: Uint8Array): Uint8Array {
  const cuts: Cut[] = [];
  try {
    const d = decoding.createDecoder(update);
    const clients = decoding.readVarUint(d);
    for (let c = 0; c < clients; c++) {
      const structs = decoding.readVarUint(d);
      decoding.readVarUint(d); // client
      decoding.readVarUint(d); // clock
      for (let s = 0; s < structs; s++) scanStruct(d, cuts);
    }
  } catch {
    return update;
  }
  if (cuts.length === 0) return update;
  let size = update.length;
  for (const [start, end] of cuts) size -= end - start - 1;
  const out = new Uint8Array(size);
  let from = 0;
  let to = 0;
  for (const [start, end] of cuts) {
    out.set(update.subarray(from, start), to);
    to += start - from;
    out[to++] = NULL;
    from = end;
  }
  out.set(update.subarray(from), to);
  return out;
}

/**
 * A decoder of the sync message at `d`'s place (its kind, then its content) whose update, if it
 * carries one, the page can apply (`readableUpdate`): `d` itself when nothing had to change.
 */
export function readableSyncMessage(d: decoding.Decoder): decoding.Decoder {
  const start = d.pos;
  const kind = decoding.readVarUint(d);
  if (kind !== syncProtocol.messageYjsSyncStep2 && kind !== syncProtocol.messageYjsUpdate) {
    d.pos = start;
    return d;
  }
  const update = decoding.readVarUint8Array(d);
  const readable = readableUpdate(update);
  if (readable === update) {
    d.pos = start;
    return d;
  }
  const e = encoding.createEncoder();
  encoding.writeVarUint(e, kind);
  encoding.writeVarUint8Array(e, readable);
  return decoding.createDecoder(encoding.toUint8Array(e));
}
