import { describe, expect, it } from 'vitest';
import { assetFromProbe, assetMetaLine, emptyMediaText, folderMirror, normalizePath } from '../../src/media/importRules';
import type { MediaFolder, ProbedMedia } from '../../src/model/types';

const probe = (path: string, extra: Partial<ProbedMedia> = {}): ProbedMedia => ({
  path,
  name: path.slice(path.lastIndexOf('/') + 1),
  kind: 'video',
  duration: 4,
  fps: 25,
  width: 640,
  height: 360,
  hasAudio: true,
  hash: 'h',
  ...extra,
});
const counter = () => {
  let n = 0;
  return () => `id${++n}`;
};

describe('a probe result as an asset', () => {
  it('keeps the fields in order and leaves out null values and an empty hash', () => {
    const full = assetFromProbe(probe('/m/a.mp4'), 'f', counter());
    expect(Object.keys(full)).toEqual(['id', 'name', 'type', 'duration', 'fps', 'width', 'height', 'path', 'hasAudio', 'hash', 'parentId']);
    const bare = assetFromProbe(probe('/m/b.wav', { kind: 'audio', fps: null, width: null, height: null, hash: '' }), null, counter());
    expect(bare).toEqual({ id: 'id1', name: 'b.wav', type: 'audio', duration: 4, path: '/m/b.wav', hasAudio: true, parentId: null });
  });

  it.each([
    [{ type: 'video', fps: 30000 / 1001, width: 1920, height: 1080 }, 'video · 29.97fps · 1920x1080'],
    // A variable-rate file's average rate, whole rates, a rate rounding up, and one too small to show.
    [{ type: 'video', fps: 12.747875354107648, width: 720, height: 1280 }, 'video · 12.75fps · 720x1280'],
    [{ type: 'video', fps: 30 }, 'video · 30fps'],
    [{ type: 'video', fps: 24000 / 1001 }, 'video · 23.98fps'],
    [{ type: 'video', fps: 59.995 }, 'video · 60fps'],
    [{ type: 'video', fps: 0.004, width: 8, height: 8 }, 'video · 8x8'],
    [{ type: 'audio' }, 'audio'],
    [{ type: 'image', width: 640, height: 480 }, 'image · 640x480'],
    [{ type: 'video', fps: 0, width: 0, height: 0 }, 'video'],
  ] as const)('meta line of %j is %s', (asset, line) => {
    expect(assetMetaLine(asset)).toBe(line);
  });

  it.each([
    ['', 'This folder is empty'],
    ['   ', 'This folder is empty'],
    ['zzz', 'No media matches "zzz"'],
    [' a ', 'No media matches " a "'],
  ])('empty state for search %j', (search, text) => {
    expect(emptyMediaText(search)).toBe(text);
  });

  it.each([
    ['C:\\media\\clips\\', 'C:/media/clips'],
    ['/m//', '/m'],
    ['/', ''],
  ])('normalises %s', (input, out) => {
    expect(normalizePath(input)).toBe(out);
  });
});

describe('folder mirror', () => {
  const shape = (folders: MediaFolder[]) => folders.map((f) => [f.id, f.name, f.parentId, f.path]);

  it('makes one folder per directory, each once, and puts every asset in its folder', () => {
    const { folders, assets } = folderMirror(
      '/m/',
      [probe('/m/top.mp4'), probe('/m/a/one.mp4'), probe('/m/a/b/two.mp4'), probe('/m/a/three.mp4'), probe('/elsewhere/x.mp4'), probe('/M/case.mp4')],
      [],
      counter(),
    );
    expect(shape(folders)).toEqual([
      ['id1', 'm', null, '/m'],
      ['id3', 'a', 'id1', '/m/a'],
      ['id5', 'b', 'id3', '/m/a/b'],
    ]);
    expect(assets.map((a) => [a.name, a.parentId])).toEqual([
      ['top.mp4', 'id1'],
      ['one.mp4', 'id3'],
      ['two.mp4', 'id5'],
      ['three.mp4', 'id3'],
      ['x.mp4', 'id1'],
      ['case.mp4', 'id1'],
    ]);
  });

  it('reuses the folders the pool holds: a second import, or one of a subdirectory, makes none', () => {
    const first = folderMirror('/m', [probe('/m/a/one.mp4')], [], counter());
    const again = folderMirror('/m', [probe('/m/a/one.mp4')], first.folders, counter());
    expect(again.folders).toEqual([]);
    expect(again.assets[0]!.parentId).toBe(first.folders[1]!.id);
    const sub = folderMirror('/m/a\\', [probe('/m/a/two.mp4')], first.folders, counter());
    expect(sub.folders).toEqual([]);
    expect(sub.assets[0]!.parentId).toBe(first.folders[1]!.id);
  });

  it('names a root without a last segment by its whole path, and leaves pool folders without a path out', () => {
    const { folders } = folderMirror('C:\\', [probe('C:/x.mp4')], [{ id: 'p', name: 'C:', parentId: null }], counter());
    expect(shape(folders)).toEqual([['id1', 'C:', null, 'C:']]);
  });
});
