// The thumbnail maker: asks the engine for a thumbnail and turns its RGBA pixels into a JPEG
// data URL. Never fails: every failure gives null, with a line on the console.

import { generateThumbnail } from '../engine/commands';
import type { ThumbnailResult } from '../model/types';

export const THUMBNAIL_JPEG_QUALITY = 0.82;

/** RGBA bytes of a thumbnail result, or null when the text is no base64 or the size is off. */
export function thumbnailPixels(t: ThumbnailResult): Uint8ClampedArray<ArrayBuffer> | null {
  let binary: string;
  try {
    binary = atob(t.rgbaBase64);
  } catch {
    return null;
  }
  const w = t.width;
  const h = t.height;
  if (!Number.isInteger(w) || !Number.isInteger(h) || w <= 0 || h <= 0) return null;
  if (binary.length !== w * h * 4) return null;
  const bytes = new Uint8ClampedArray(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function toJpegDataUrl(t: ThumbnailResult): string | null {
  const pixels = thumbnailPixels(t);
  if (!pixels) return null;
  const canvas = document.createElement('canvas');
  canvas.width = t.width;
  canvas.height = t.height;
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  ctx.putImageData(new ImageData(pixels, t.width, t.height), 0, 0);
  return canvas.toDataURL('image/jpeg', THUMBNAIL_JPEG_QUALITY);
}

export type ThumbnailMaker = (
  path: string,
  atSeconds?: number | null,
  durationSeconds?: number | null,
) => Promise<string | null>;

export const makeThumbnail: ThumbnailMaker = async (path, atSeconds = null, durationSeconds = null) => {
  try {
    const url = toJpegDataUrl(await generateThumbnail(path, atSeconds, durationSeconds));
    if (!url) console.warn(`no thumbnail of ${path}: the engine's pixels could not be drawn`);
    return url;
  } catch (e) {
    console.warn(`no thumbnail of ${path}:`, e);
    return null;
  }
};
