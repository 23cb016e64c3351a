// Seeded random editing through the page's own actions, for the crash and convergence tests: each
// step picks one edit that applies to the project as the page sees it (tracks, clips, timelines,
// project settings, library, node graphs, media pool) and makes it the way the views would.
// The same seed on the same project makes the same edits.

import type { Clip, Timeline } from '../../../src/model/types';
import { actions } from '../../../src/store/actions';
import { editorState } from '../../../src/store/editorState';
import { mirror } from '../../../src/store/mirror';
import { seededRandom } from '../seededRandom.mjs';


type Edit = [name: string, weight: number, run: () => void];

export interface RandomEditor {
  /** Makes one edit; gives its name. */
  step(): string;
}

export function randomEditor(seed: number, label = 'e'): RandomEditor {
  const rand = seededRandom(seed);
  const int = (lo: number, hi: number) => lo + Math.floor(rand() * (hi - lo + 1));
  const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)]!;
  let n = 0;
  const fresh = (what: string) => `${label}-${what}-${++n}`;

  const timeline = (): Timeline | undefined =>
    mirror.timelines.find((t) => t.id === editorState.timeline.activeTimelineId);
  const tracks = () => {
    const t = timeline();
    return t ? [...t.videoTrack.map((tr) => ({ kind: 'video' as const, tr })), ...t.audioTrack.map((tr) => ({ kind: 'audio' as const, tr }))] : [];
  };
  const clips = () => tracks().flatMap(({ kind, tr }) => tr.clips.map((c) => ({ kind, trackId: tr.id, clip: c })));
  const clipFields = (kind: 'video' | 'audio') => {
    const inPoint = int(0, 48);
    return {
      type: kind,
      assetId: pick(['hash-a', 'hash-b', 'hash-c']),
      name: fresh('clip'),
      startFrame: int(0, 600),
      inPoint,
      outPoint: inPoint + int(12, 240),
      keyframes: {},
      ...(kind === 'video' ? { speed: 1 } : {}),
    } as Omit<Clip, 'id' | 'groupId'>;
  };
  const withClip = (f: (c: ReturnType<typeof clips>[number]) => void) => () => {
    const list = clips();
    if (list.length > 0) f(pick(list));
  };
  const tl = actions.timeline;

  const edits: Edit[] = [
    ['addTrack', 3, () => tl.addTrack(pick(['video', 'audio'] as const))],
    ['addClip', 8, () => {
      const list = tracks();
      if (list.length === 0) return void tl.addTrack('video');
      const { kind, tr } = pick(list);
      tl.addClip(tr.id, clipFields(kind));
    }],
    ['addLinkedClip', 2, () => {
      const video = tracks().filter((t) => t.kind === 'video');
      if (video.length === 0) return void tl.addTrack('video');
      tl.addClipWithPartner(pick(video).tr.id, clipFields('video'), 'audio');
    }],
    ['moveClip', 8, withClip((c) => tl.moveClip(c.trackId, c.clip.id, int(0, 800)))],
    ['moveClipToTrack', 3, withClip((c) => {
      const others = tracks().filter((t) => t.kind === c.kind && t.tr.id !== c.trackId);
      if (others.length > 0) tl.moveClipToTrack(c.trackId, pick(others).tr.id, c.clip.id, int(0, 800));
    })],
    ['trimIn', 5, withClip((c) => tl.trimClipIn(c.trackId, c.clip.id, c.clip.inPoint + int(-20, 20)))],
    ['trimOut', 5, withClip((c) => tl.trimClipOut(c.trackId, c.clip.id, c.clip.outPoint + int(-20, 20)))],
    ['split', 3, withClip((c) => {
      const length = (c.clip.outPoint - c.clip.inPoint) / (c.clip.speed ?? 1);
      if (length > 2) tl.splitClip(c.trackId, c.clip.id, c.clip.startFrame + int(1, Math.floor(length) - 1));
    })],
    ['removeClip', 3, withClip((c) => tl.removeClip(c.trackId, c.clip.id))],
    ['transform', 4, withClip((c) => tl.setClipTransform(c.trackId, c.clip.id, { x: int(-500, 500), opacity: int(0, 100) / 100 }))],
    ['keyframe', 2, withClip((c) => tl.setKeyframe(c.trackId, c.clip.id, pick(['x', 'y', 'rotation']), int(0, 40), int(-90, 90)))],
    ['removeTrack', 1, () => {
      const list = tracks();
      if (list.length > 2) tl.removeTrack(pick(list).tr.id);
    }],
    ['renameTimeline', 1, () => tl.renameTimeline(pick(mirror.timelines.map((t) => t.id)), fresh('timeline'))],
    ['addTimeline', 1, () => {
      if (mirror.timelines.length < 3) tl.addTimeline(fresh('timeline'));
    }],
    ['switchTimeline', 1, () => tl.setActiveTimeline(pick(mirror.timelines.map((t) => t.id)))],
    ['projectName', 1, () => actions.project.setName(fresh('project'))],
    ['projectFps', 1, () => actions.project.setFps(pick([24, 25, 30, 60]))],
    ['projectSize', 1, () => {
      const [w, h] = pick([[1920, 1080], [1280, 720], [3840, 2160]]);
      actions.project.setResolution(w!, h!);
    }],
    ['libraryFolder', 1, () => actions.library.addFolder(fresh('folder'), null)],
    ['libraryClip', 2, () => {
      const folder = mirror.library.folders.length > 0 && rand() < 0.5 ? pick(mirror.library.folders).id : null;
      actions.library.addClip({ assetId: pick(['hash-a', 'hash-b']), name: fresh('libclip'), inSeconds: 0, outSeconds: int(1, 20), parentId: folder });
    }],
    ['libraryRename', 2, () => {
      if (mirror.library.clips.length > 0) actions.library.updateClip(pick(mirror.library.clips).id, { name: fresh('libclip') });
    }],
    ['libraryRemove', 1, () => {
      if (mirror.library.clips.length > 0) actions.library.removeClip(pick(mirror.library.clips).id);
    }],
    ['graph', 1, () => {
      if (mirror.nodeGraphs.length < 2) actions.nodeGraph.createGraph(fresh('graph'));
    }],
    ['graphNode', 2, () => {
      if (mirror.nodeGraphs.length > 0) {
        actions.nodeGraph.addNode(pick(mirror.nodeGraphs).id, pick(['noise', 'math', 'mix', 'colorRamp'] as const), { x: int(0, 600), y: int(0, 400) });
      }
    }],
    ['clipGraph', 1, withClip((c) => {
      if (c.kind === 'video' && mirror.nodeGraphs.length > 0) tl.setClipNodeGraph(c.trackId, c.clip.id, pick(mirror.nodeGraphs).id);
    })],
    ['addAsset', 2, () =>
      actions.mediaPool.addAsset({ id: fresh('asset'), name: fresh('file'), type: 'video', duration: int(1, 60), fps: 24, width: 1280, height: 720, path: `/media/${fresh('file')}.mp4`, hash: fresh('hash'), hasAudio: true, parentId: null }),
    ],
    ['removeAsset', 1, () => {
      if (mirror.mediaPool.assets.length > 0) actions.mediaPool.removeAsset(pick(mirror.mediaPool.assets).id);
    }],
  ];
  const total = edits.reduce((s, e) => s + e[1], 0);

  return {
    step() {
      let r = rand() * total;
      for (const [name, weight, run] of edits) {
        r -= weight;
        if (r < 0) {
          run();
          return name;
        }
      }
      return 'none';
    },
  };
}
