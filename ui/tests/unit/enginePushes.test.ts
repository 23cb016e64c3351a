// Hostile project documents against the engine's own readers. A seeded corpus of documents (a real
// project with values, types, keys and sizes mutated) goes through the page's documents, mirror
// and push builders; every push the page builds is then sent to velto-headless, and the engine must
// take each one. The engine is the program named by VELTO_HEADLESS, or the release build's; without
// either the engine half is skipped, unless VELTO_ENGINE_PUSHES_REQUIRED is set (ctest sets both).
import { afterAll, afterEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { activeFake } from '../../src/bridge';
import * as engine from '../../src/engine/commands';
import { snapshot } from '../../src/engine/pushQueue';
import { mirror, plainMediaPool, plainNodeGraphs, plainTimelines } from '../../src/store/mirror';
import type { Timeline } from '../../src/model/types';
import type { ProjectDocs } from '../../src/store/projectDocs';
import { seededRandom } from '../browser/seededRandom.mjs';
import { openAttached } from './projectFixture';

// Node's own modules, typed here as far as used (the page's type check knows no Node types).
const nodeModule = (name: string) => import(/* @vite-ignore */ name);
const { existsSync } = (await nodeModule('node:fs')) as { existsSync(path: string): boolean };
const { spawn } = (await nodeModule('node:child_process')) as {
  spawn(
    file: string,
    args: string[],
    options: { env: Record<string, string | undefined>; stdio: string[] },
  ): {
    stdin: { write(text: string): boolean; end(): void };
    stdout: { setEncoding(e: string): void; on(event: 'data', f: (chunk: string) => void): void };
    stderr: { on(event: 'data', f: (chunk: unknown) => void): void };
    on(event: 'exit', f: (code: number | null) => void): void;
  };
};
const env = ((globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process).env;
const inRepo = (path: string) => new URL(`../../../${path}`, import.meta.url).pathname;
const LAVAPIPE = '/usr/share/vulkan/icd.d/lvp_icd.x86_64.json';

const headless = env.VELTO_HEADLESS ?? inRepo('build/src/main/velto-headless');
const haveEngine = existsSync(headless);
const required = !!env.VELTO_ENGINE_PUSHES_REQUIRED;
const CASES = 300;

type Rec = Record<string, unknown>;
const fake = activeFake()!;

// The real project every case starts from: every kind of element the page writes, with every
// optional field in use.
const transform = { x: 10, y: -4, scaleX: 1.5, scaleY: 1, rotation: 30, opacity: 0.5 };
const keyframes = { x: [{ frame: 0, value: 0, interpolation: 'linear' }, { frame: 24, value: 100, interpolation: 'easeInOut' }] };
const baseRemote = (): Rec => structuredClone({
  project: { id: 'p', name: 'Real', fps: 30, width: 1920, height: 1080, bitdepth: 24, samplerate: 44.1, createdAt: 'c', updatedAt: 'u' },
  timelines: [{ id: 'main', name: 'Main' }, { id: 't2', name: 'Second' }],
  'videoTracks:main': [
    {
      id: 'v1',
      name: 'V1',
      clips: [
        { id: 'c1', type: 'video', assetId: 'hash-1', name: 'Intro', startFrame: 0, inPoint: 0, outPoint: 48, keyframes, groupId: 1_765_000_000_000_001, speed: 1, transform, nodeGraphId: 'g1' },
        { id: 'c2', type: 'timelineVideo', assetId: 't2', name: 'Second', startFrame: 60, inPoint: 0, outPoint: 24, keyframes: {}, groupId: 0, speed: 1 },
        { id: 'c3', type: 'image', assetId: 'hash-2', name: 'Still', startFrame: 100, inPoint: 0, outPoint: 10, keyframes: {}, groupId: 0, transform },
      ],
    },
  ],
  'audioTracks:main': [
    { id: 'a1', name: 'A1', clips: [{ id: 'c4', type: 'audio', assetId: 'hash-1', name: 'Intro', startFrame: 0, inPoint: 0, outPoint: 48, keyframes: {}, groupId: 1_765_000_000_000_001 }] },
  ],
  'videoTracks:t2': [{ id: 'v2', name: 'V1', clips: [] }],
  'audioTracks:t2': [
    { id: 'a2', name: 'A1', clips: [{ id: 'c5', type: 'timelineAudio', assetId: 'main', name: 'Main', startFrame: 3, inPoint: 0, outPoint: 12, keyframes: {}, groupId: 0, speed: 1 }] },
  ],
  libraryFolders: [{ id: 'lf', name: 'Cuts', parentId: null }],
  libraryClips: [{ id: 'lc', assetId: 'hash-1', name: 'Cut', inSeconds: 1, outSeconds: 2, parentId: 'lf', description: 'd' }],
  nodeGraphs: [
    {
      id: 'g1',
      name: 'Look',
      nodes: [
        { id: 'out', position: { x: 360, y: 200 }, kind: 'output' },
        { id: 'm', position: { x: 0, y: 0 }, kind: 'math', op: 'multiply' },
        { id: 'vm', position: { x: 0, y: 0 }, kind: 'vectorMath', op: 'dot', dim: 'three' },
        { id: 'n', position: { x: 0, y: 0 }, kind: 'fbm', basis: 'simplex', dim: 'two' },
        { id: 'p', position: { x: 0, y: 0 }, kind: 'inputParameter', valueType: 'color', default: { type: 'color', value: [1, 0, 0, 1] }, min: null, max: 2 },
        { id: 'tr', position: { x: 0, y: 0 }, kind: 'inputTrack', slotName: 'clip', filter: 'nearest', wrap: 'mirror' },
        { id: 'au', position: { x: 0, y: 0 }, kind: 'inputAudio', trackId: 'a1' },
        { id: 'r', position: { x: 0, y: 0 }, kind: 'colorRamp', interpolation: 'constant', stops: [{ position: 0, color: [0, 0, 0, 1] }, { position: 1, color: [1, 1, 1, 1] }] },
        { id: 'cu', position: { x: 0, y: 0 }, kind: 'rgbCurve', points: [{ x: 0, y: 0 }, { x: 1, y: 1 }] },
        { id: 'mx', position: { x: 0, y: 0 }, kind: 'mix', op: 'screen' },
        { id: 'cv', position: { x: 0, y: 0 }, kind: 'combineVector', dim: 'four' },
        { id: 'uv', position: { x: 0, y: 0 }, kind: 'inputUv' },
      ],
      edges: [{ id: 'e', fromNode: 'm', fromSocket: 'value', toNode: 'out', toSocket: 'color' }],
    },
  ],
});
const baseLocal = (): Rec => structuredClone({
  mediaAssets: [
    { id: 'm1', name: 'intro', type: 'video', duration: 2, fps: 24, width: 1280, height: 720, path: '/media/intro.mp4', hasAudio: true, hash: 'hash-1', parentId: 'mf', thumbnail: 'data:image/jpeg;base64,AA==' },
    { id: 'm2', name: 'still', type: 'image', duration: 0, path: '/media/still.png', hasAudio: false, hash: 'hash-2', parentId: null },
  ],
  mediaFolders: [{ id: 'mf', name: 'Media', parentId: null, path: '/media' }],
});

const nested = (depth: number): unknown => (depth === 0 ? 1 : [nested(depth - 1)]);
const HOSTILE: readonly unknown[] = [
  'abc', '', NaN, Infinity, -Infinity, null, true, {}, [], [1, 2], 1e16, 2 ** 53 + 2, 2 ** 63, -(2 ** 63), 1e300,
  -1, 0.5, 4294967296, 4294967295, -0, 10n, 'bogus', { x: 1 }, new Uint8Array([1, 2]), nested(200),
];

/** Every (container, key) of a value, the value itself excluded. */
function places(v: unknown, out: Array<[Rec | unknown[], string | number]> = []) {
  if (Array.isArray(v)) v.forEach((e, i) => (out.push([v, i]), places(e, out)));
  else if (typeof v === 'object' && v !== null) for (const k of Object.keys(v)) out.push([v as Rec, k]), places((v as Rec)[k], out);
  return out;
}

/** A record whose only key is "__proto__": the decoder gives a record whose fields come from elsewhere. */
const protoWrapped = (v: unknown): unknown =>
  Object.defineProperty({}, '__proto__', { value: v, enumerable: true, writable: true, configurable: true });

/** Mutates one element of `part` (an array of elements, or the project record) in place; says how. */
function mutate(doc: Rec, random: () => number): string {
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)]!;
  const name = pick(Object.keys(doc));
  const part = doc[name] as Rec | unknown[];
  const value = structuredClone(pick(HOSTILE));
  const roll = random();
  if (Array.isArray(part) && part.length > 0 && roll < 0.1) {
    const i = Math.floor(random() * part.length);
    part[i] = protoWrapped(part[i]);
    return `${name}[${i}] wrapped in __proto__`;
  }
  const all = places(part);
  if (all.length === 0) return `${name}: nothing to change`;
  const [container, key] = pick(all);
  if (roll < 0.25) {
    if (Array.isArray(container)) container.splice(key as number, 1);
    else delete container[key];
    return `${name}: ${String(key)} removed`;
  }
  if (roll < 0.4 && !Array.isArray(container)) {
    container[`extra${Math.floor(random() * 10)}`] = value;
    return `${name}: an extra key of ${describeValue(value)}`;
  }
  // The documents take a big integer inside an element only: not as an element or map value.
  const stored = container === part && typeof value === 'bigint' ? 'abc' : value;
  (container as Rec)[key as string] = stored;
  return `${name}: ${String(key)} = ${describeValue(stored)}`;
}

function describeValue(v: unknown): string {
  if (typeof v === 'bigint') return `${v}n`;
  if (v instanceof Uint8Array) return 'bytes';
  if (typeof v === 'number') return String(v);
  const text = JSON.stringify(v, (_k, x: unknown) => (typeof x === 'bigint' ? `${x}n` : x)) ?? String(v);
  return text.length > 40 ? text.slice(0, 40) + '…' : text;
}

/** Writes the parts of `content` into a copy of `doc` made from its state, and applies that update to it. */
function applyAsPeer(doc: Y.Doc, content: Rec): void {
  const peer = new Y.Doc();
  Y.applyUpdate(peer, Y.encodeStateAsUpdate(doc));
  const before = Y.encodeStateVector(peer);
  peer.transact(() => {
    for (const [name, value] of Object.entries(content)) {
      if (Array.isArray(value)) {
        const array = peer.getArray(name);
        array.delete(0, array.length);
        array.push(value);
      } else {
        const map = peer.getMap(name);
        for (const key of [...map.keys()]) if (!(key in (value as Rec))) map.delete(key);
        for (const [k, v] of Object.entries(value as Rec)) map.set(k, v);
      }
    }
  });
  Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer, before), 'peer');
}

interface Case {
  name: string;
  remote: Rec;
  local: Rec;
}

function seededCase(seed: number): Case {
  const random = seededRandom(seed);
  const remote = baseRemote();
  const local = baseLocal();
  const what: string[] = [];
  for (let i = 0, n = 1 + Math.floor(random() * 3); i < n; i++) what.push(mutate(random() < 0.8 ? remote : local, random));
  return { name: `seed ${seed}: ${what.join('; ')}`, remote, local };
}

/** Documents too large for one push, or with a value that alone would fill it. */
function sizeCases(): Case[] {
  const bigClip = (id: string, extra: Rec) => ({ ...((baseRemote()['videoTracks:main'] as Rec[])[0]!.clips as Rec[])[0]!, id, ...extra });
  const withClip = (clip: Rec): Rec => {
    const remote = baseRemote();
    ((remote['videoTracks:main'] as Rec[])[0]!.clips as Rec[]).push(clip);
    return remote;
  };
  const manyKeys = Array.from({ length: 1_000_000 }, (_, i) => ({ frame: i, value: i, interpolation: 'linear' }));
  const longText = 'x'.repeat(34 * 1024 * 1024);
  const thumbnail = 'data:image/jpeg;base64,' + 'A'.repeat(60 * 1024);
  return [
    { name: 'a clip with 1,000,000 keyframes', remote: withClip(bigClip('huge', { keyframes: { x: manyKeys } })), local: baseLocal() },
    { name: 'a clip name of 34 MiB', remote: withClip(bigClip('long', { name: longText })), local: baseLocal() },
    { name: 'a main timeline name of 34 MiB', remote: { ...baseRemote(), timelines: [{ id: 'main', name: longText }, { id: 't2', name: 'Second' }] }, local: baseLocal() },
    { name: 'a project name of 34 MiB', remote: { ...baseRemote(), project: { ...(baseRemote().project as Rec), name: longText } }, local: baseLocal() },
    {
      name: '600 assets with 60 KiB thumbnails',
      remote: baseRemote(),
      local: { ...baseLocal(), mediaAssets: Array.from({ length: 600 }, (_, i) => ({ id: `a${i}`, name: `a${i}`, type: 'video', duration: 1, thumbnail })) },
    },
    {
      name: '5,000 timelines',
      remote: { ...baseRemote(), timelines: Array.from({ length: 5000 }, (_, i) => ({ id: i === 0 ? 'main' : `t${i}`, name: `T${i}` })) },
      local: baseLocal(),
    },
  ];
}

interface Push {
  caseName: string;
  cmd: string;
  args: unknown;
}

let opened = 0;
/** The pushes the page could not build at all (a value JSON cannot write), by case. */
const unbuilt: string[] = [];

/** What the page pushes for a case's documents, through its documents, mirror and push builders. */
async function pushesOf(c: Case): Promise<Push[]> {
  const { docs, detach } = await openAttached(`engine-pushes-${++opened}`);
  try {
    applyDocs(docs, c);
    fake.calls.length = 0;
    const sent = [
      engine.updateProject(snapshot(mirror.project)),
      engine.updateMediaPool(plainMediaPool()),
      engine.updateTimelines(plainTimelines()),
      engine.updateNodeGraphs(plainNodeGraphs()),
    ];
    for (const r of await Promise.allSettled(sent)) {
      if (r.status === 'rejected') unbuilt.push(`${c.name}: ${String(r.reason)}`);
    }
    return fake.calls.map((call) => ({ caseName: c.name, cmd: call.cmd, args: call.args }));
  } finally {
    detach();
  }
}

function applyDocs(docs: ProjectDocs, c: Case): void {
  applyAsPeer(docs.remote, c.remote);
  applyAsPeer(docs.local, c.local);
}

/** Sends every push to velto-headless once it is ready; gives each push's answer. */
function engineAnswers(pushes: Push[]): Promise<Map<number, { ok?: unknown; err?: unknown }>> {
  return new Promise((resolve, reject) => {
    const child = spawn(headless, ['--backend=real', '--audio', 'none', '--linger', '2000'], {
      // Software Vulkan; under AddressSanitizer no leak check (the driver keeps memory past exit).
      env: { ...env, VK_ICD_FILENAMES: env.VK_ICD_FILENAMES ?? LAVAPIPE, ASAN_OPTIONS: `${env.ASAN_OPTIONS ?? ''}:detect_leaks=0` },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    const answers = new Map<number, { ok?: unknown; err?: unknown }>();
    let rest = '';
    let sent = false;
    child.stderr.on('data', () => {});
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (chunk) => {
      rest += chunk;
      const lines = rest.split('\n');
      rest = lines.pop()!;
      for (const line of lines) {
        const msg = JSON.parse(line) as { id?: number; ok?: unknown; err?: unknown };
        if (typeof msg.id !== 'number') continue;
        if (msg.id === -1) {
          if (!sent) {
            sent = true;
            pushes.forEach((p, i) => child.stdin.write(JSON.stringify({ id: i, cmd: p.cmd, args: p.args }) + '\n'));
          }
          continue;
        }
        answers.set(msg.id, msg);
        // The input ends once every push is answered: an answer still pending at the end of the
        // input would be dropped after the linger, however slow the build (AddressSanitizer).
        if (answers.size === pushes.length) child.stdin.end();
      }
    });
    child.on('exit', (code) => (code === 0 ? resolve(answers) : reject(new Error(`velto-headless exited with ${code}`))));
    child.stdin.write(JSON.stringify({ id: -1, cmd: 'wait_for_backend_ready', args: {} }) + '\n');
  });
}

describe('hostile documents: every push the page builds is one the engine takes', () => {
  const pushes: Push[] = [];
  afterAll(() => {
    fake.calls.length = 0;
  });
  afterEach(() => vi.restoreAllMocks());

  it(`builds the pushes of ${CASES} seeded mutations of a real project`, async () => {
    // The readers' lines on what they left out: one or more per case.
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    for (let seed = 1; seed <= CASES; seed++) pushes.push(...(await pushesOf(seededCase(seed))));
    expect(unbuilt).toEqual([]);
    // No case made the mirror fail to follow its documents.
    expect(err.mock.calls.filter((c) => String(c[0]).includes('could not follow'))).toEqual([]);
    expect(pushes).toHaveLength(CASES * 4);
  });

  it('builds pushes within the engine\'s request limit from documents too large for one', async () => {
    const errors: string[] = [];
    const log = console.error;
    console.error = (...args: unknown[]) => errors.push(args.map(String).join(' '));
    try {
      for (const c of sizeCases()) {
        const built = await pushesOf(c);
        pushes.push(...built);
        for (const p of built) expect(JSON.stringify({ cmd: p.cmd, args: p.args }).length, `${c.name}: ${p.cmd}`).toBeLessThanOrEqual(32 * 1024 * 1024);
      }
    } finally {
      console.error = log;
    }
    // The clip with a million keyframes is left out of its push; long names are cut, and their
    // clip and timeline stay, the played timeline first.
    expect(errors.filter((e) => e.startsWith('update_timelines:'))).toEqual([
      "update_timelines: left out 1 clips that would take the push past the engine's limit of 33554432 bytes",
    ]);
    const timelinesOf = (name: string) =>
      (pushes.find((p) => p.caseName === name && p.cmd === 'update_timelines')!.args as { timelines: Timeline[] }).timelines;
    expect(timelinesOf('a clip name of 34 MiB')[0]!.videoTrack[0]!.clips.find((c) => c.id === 'long')?.name).toHaveLength(1_000_000);
    expect(timelinesOf('a main timeline name of 34 MiB').map((t) => [t.id, t.name.length])).toEqual([['main', 1_000_000], ['t2', 6]]);
    expect(errors).toContain('project document: kept the current name of the project, unreadable in the document');
  });

  it.skipIf(!haveEngine && !required)('the engine takes every one of them', async () => {
    expect(haveEngine, `no velto-headless at ${headless}: build it (scripts/build release)`).toBe(true);
    expect(pushes.length).toBeGreaterThan(CASES * 3);
    const answers = await engineAnswers(pushes);
    const refused = pushes
      .map((p, i) => ({ p, answer: answers.get(i) }))
      .filter(({ answer }) => !answer || 'err' in answer)
      .map(({ p, answer }) => `${p.caseName} -> ${p.cmd}: ${answer ? JSON.stringify(answer.err) : 'no answer'}`);
    expect(refused).toEqual([]);
  });
});
