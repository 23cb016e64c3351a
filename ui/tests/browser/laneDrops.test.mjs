// The lanes as drop and marquee targets, with real pointer input: a doubled track (two
// collaborators who changed it at once leave two copies, each drawn as its own lane) takes a drop
// or a moved clip in the copy of the lane under the pointer, and a marquee over one lane selects
// the clips of that lane; the ghost of a drag shows a long name cut; a still is not placed.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import * as Y from 'yjs';
import { openPage, screenshot, serveAndLaunch, testDist } from './harness.mjs';

const session = serveAndLaunch(testDist);
const cfg = { projects: [{ id: 'p1', name: 'Lanes', backendProjectId: null }], activeProjectId: 'p1' };

const clip = (id, startFrame, extra = {}) => ({
  id, type: 'video', assetId: 'hash-1', name: id, startFrame, inPoint: 0, outPoint: 24, keyframes: {}, groupId: 0, speed: 1, ...extra,
});

/** An audio clip: a clip without a speed. */
const audioClip = (id, startFrame) => {
  const { speed: _, ...rest } = clip(id, startFrame, { type: 'audio' });
  return rest;
};

/**
 * Opens the project with the video (and audio) tracks of "main" laid out, one list of clips a
 * track, and 32-pixel video lanes.
 */
async function openWith(videoTracks, audioTracks = []) {
  const { context, page } = await openPage(session.browser, session.server.url + 'edit.html', { storage: { velto_backend_config: JSON.stringify(cfg) } });
  await page.waitForSelector('.timeline');
  await page.waitForFunction(() => window.__veltoTest?.mirror.timelines.some((t) => t.id === 'main'));
  await page.waitForSelector('.sync-task-popup', { state: 'detached' });
  await page.evaluate(([video, audio]) => {
    window.__veltoTest.actions.editor.timeline.setScaleY(0.4);
    window.__veltoTest.fillTracks('video', video);
    if (audio.length > 0) window.__veltoTest.fillTracks('audio', audio);
  }, [videoTracks, audioTracks]);
  await page.waitForSelector('.timeline__body');
  return { context, page };
}

/**
 * Doubles a track of "main" (video-0 unless named): at the same moment collaborator A changes its
 * clips by `a` and collaborator B by `b`; by default A moves u1 to frame 30 and B moves u2 to frame
 * 200. A's copy comes first in the document (the lower client id).
 */
async function doubleTrack(
  page,
  { kind = 'video', id = 'video-0', a = (c) => (c.id === 'u1' ? { ...c, startFrame: 30 } : c), b = (c) => (c.id === 'u2' ? { ...c, startFrame: 200 } : c) } = {},
) {
  const state = new Uint8Array(await page.evaluate(() => window.__veltoTest.remoteState()));
  const edit = async (clientID, f) => {
    const doc = new Y.Doc();
    doc.clientID = clientID;
    Y.applyUpdate(doc, state);
    const since = Y.encodeStateVector(doc);
    const tracks = doc.getArray(`${kind}Tracks:main`);
    const index = tracks.toArray().findIndex((t) => t.id === id);
    const track = tracks.get(index);
    doc.transact(() => {
      tracks.delete(index, 1);
      tracks.insert(index, [{ ...track, clips: track.clips.map(f) }]);
    });
    await page.evaluate((u) => window.__veltoTest.applyRemoteUpdate(u), [...Y.encodeStateAsUpdate(doc, since)]);
  };
  await edit(1, a);
  await edit(0xfffffff0, b);
}

/** 80 pixels a second at 24 frames a second. */
const px = (frame) => (frame * 80) / 24;

/**
 * The tracks of `kind` of "main" as the document holds them (in its order), as last pushed, and as
 * the lanes show them (top to bottom): `track:clip clip…`, each clip `id@start`, ids not in `known`
 * as `*`.
 */
const tracksState = (page, known, kind = 'video') =>
  page.evaluate(([known, kind]) => {
    const id = (x) => (known.includes(x) ? x : '*');
    const track = (t) => `${t.id}:${t.clips.map((c) => `${id(c.id)}@${c.startFrame}`).join(' ')}`;
    const doc = (window.__veltoTest.documents().remote[`${kind}Tracks:main`] ?? []).map(track);
    const main = window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines.find((t) => t.id === 'main');
    const pushed = (main?.[`${kind}Track`] ?? []).map(track);
    const lanes = [...document.querySelectorAll(`.timeline__pane--${kind} .timeline__lane`)].map((lane) => {
      const clips = [...lane.querySelectorAll('.timeline-clip')].map((el) => [Math.round((parseFloat(el.style.left) * 24) / 80), el.dataset.selectId]);
      clips.sort((a, b) => a[0] - b[0]);
      return `${lane.dataset.trackId}:${clips.map(([f, x]) => `${id(x)}@${f}`).join(' ')}`;
    });
    return { doc, pushed, lanes };
  }, [known, kind]);

/** Waits (10 s at most) until the document and the last push hold the tracks `doc` of `kind` and the lanes show `lanes`. */
async function tracksAre(page, { doc, lanes }, known, message, kind = 'video') {
  const expected = JSON.stringify({ doc, pushed: doc, lanes });
  const deadline = Date.now() + 10_000;
  for (;;) {
    const have = JSON.stringify(await tracksState(page, known, kind));
    if (have === expected) return;
    if (Date.now() > deadline) assert.fail(`${message}: want ${expected}, have ${have}`);
    await page.waitForTimeout(20);
  }
}

/** The box of the video lane that shows the clip `id` at `frame`. */
const laneWith = (page, id, frame) =>
  page.evaluate(
    ([id, left]) => {
      const lane = [...document.querySelectorAll('.timeline__pane--video .timeline__lane')].find((l) =>
        [...l.querySelectorAll(`[data-select-id="${id}"]`)].some((c) => Math.abs(parseFloat(c.style.left) - left) < 0.5),
      );
      const r = lane.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height, mid: r.y + r.height / 2 };
    },
    [id, px(frame)],
  );

/** The ghosts drawn, each as `track:clips of its lane|label length|valid`. */
const ghosts = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('.timeline-clip-ghost')].map((g) => {
      const lane = g.closest('.timeline__lane');
      const ids = [...lane.querySelectorAll('.timeline-clip')].map((c) => c.dataset.selectId).sort().join(' ');
      return `${lane.dataset.trackId}:${ids}|${g.classList.contains('timeline-clip-ghost--invalid') ? 'invalid' : 'valid'}`;
    }),
  );

/** Presses at `from`, moves to each point of `path` in steps, and leaves the button down. */
async function pressAndMove(page, from, path) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (const p of path) await page.mouse.move(p.x, p.y, { steps: 6 });
}

const center = async (locator) => {
  const b = await locator.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
};

/** Adds a media asset and a library clip of it (0 to `seconds`), and the stand-in drag source of that clip. */
const libraryClipOf = (page, asset, name, seconds = 1) =>
  page.evaluate(
    ([asset, name, seconds]) => {
      const T = window.__veltoTest;
      T.addAsset({ id: 'asset-1', hash: 'hash-lib', name: 'file', duration: 10, ...asset });
      T.addLibraryClip({ id: 'lib-1', assetId: 'hash-lib', name, inSeconds: 0, outSeconds: seconds, parentId: null });
      T.addDragSource('clip', 'lib-1');
      return new Promise((resolve) => {
        const wait = () => (T.mirror.library.clips.length === 1 && T.mirror.mediaPool.assets.length === 1 ? resolve() : setTimeout(wait, 10));
        wait();
      });
    },
    [asset, name, seconds],
  );

const errors = (page) => page.consoleLines.filter((l) => l.includes('found no') || l.startsWith('pageerror'));

describe('a doubled track takes a drop in the copy of the lane under the pointer', () => {
  // Copy A (first in the document, drawn lowest) holds u1@30 u2@100, copy B u1@0 u2@200; video-1
  // above them holds m@120.
  const known = ['u1', 'u2', 'm'];
  const before = {
    doc: ['video-0:u1@30 u2@100', 'video-0:u1@0 u2@200', 'video-1:m@120'],
    lanes: ['video-1:m@120', 'video-0:u1@0 u2@200', 'video-0:u1@30 u2@100'],
  };
  const cases = [
    {
      what: 'a library clip dropped on the lane of copy B at 2 s',
      source: async (page) => {
        await libraryClipOf(page, { type: 'video', hasAudio: false }, 'Take');
        return center(page.locator('.test-drag-source'));
      },
      at: (lane) => ({ x: lane.x + px(48), y: lane.mid }),
      after: {
        doc: ['video-0:u1@30 u2@100', 'video-0:u1@0 u2@200 *@48', 'video-1:m@120'],
        lanes: ['video-1:m@120', 'video-0:u1@0 *@48 u2@200', 'video-0:u1@30 u2@100'],
      },
    },
    {
      what: 'a timeline dropped on the lane of copy B at 2 s',
      source: async (page) => {
        await page.evaluate((inner) => {
          const T = window.__veltoTest;
          const id = T.actions.timeline.addTimeline('Inner');
          T.fillTracks('video', [[inner]]);
          T.actions.timeline.setActiveTimeline('main');
          T.addDragSource('timeline', id);
        }, clip('inner', 0));
        await page.waitForSelector('.timeline__lane [data-select-id="m"]');
        return center(page.locator('.test-drag-source'));
      },
      at: (lane) => ({ x: lane.x + px(48), y: lane.mid }),
      after: {
        doc: ['video-0:u1@30 u2@100', 'video-0:u1@0 u2@200 *@48', 'video-1:m@120'],
        lanes: ['video-1:m@120', 'video-0:u1@0 *@48 u2@200', 'video-0:u1@30 u2@100'],
      },
    },
    {
      what: 'a clip of another track dragged down onto the lane of copy B',
      source: (page) => center(page.locator('[data-select-id="m"]')),
      at: (lane, from) => ({ x: from.x, y: lane.mid }),
      after: {
        doc: ['video-0:u1@30 u2@100', 'video-0:u1@0 u2@200 m@120', 'video-1:'],
        lanes: ['video-1:', 'video-0:u1@0 m@120 u2@200', 'video-0:u1@30 u2@100'],
      },
    },
  ];
  for (const c of cases) {
    it(`${c.what} lands in copy B alone, with its ghost on that lane alone`, async () => {
      const { context, page } = await openWith([[clip('u1', 0), clip('u2', 100)], [clip('m', 120)]]);
      try {
        await doubleTrack(page);
        await tracksAre(page, before, known, 'both copies');
        const from = await c.source(page);
        const laneB = await laneWith(page, 'u2', 200);
        const to = c.at(laneB, from);
        await pressAndMove(page, from, [{ x: to.x - 30, y: to.y }, to]);
        await page.waitForFunction(() => document.querySelector('.timeline-clip-ghost'));
        assert.deepEqual(await ghosts(page), ['video-0:u1 u2|valid']);
        await screenshot(page, 'lane-drop-ghost');
        await page.mouse.up();
        await tracksAre(page, c.after, known, c.what);
        assert.deepEqual(errors(page), []);
      } finally {
        await context.close();
      }
    });
  }

  it("a library clip of a video with sound puts its partner in the copy of a doubled track that is free over its span", async () => {
    // Copy A of audio-0 holds q@48 r@100, copy B q@0 r@300: only B is free from frame 48 to 72.
    const { context, page } = await openWith([[]], [[audioClip('q', 0), audioClip('r', 100)]]);
    try {
      await doubleTrack(page, {
        kind: 'audio',
        id: 'audio-0',
        a: (c) => (c.id === 'q' ? { ...c, startFrame: 48 } : c),
        b: (c) => (c.id === 'r' ? { ...c, startFrame: 300 } : c),
      });
      const known = ['q', 'r'];
      // The audio pane shows its tracks top-down.
      const copies = ['audio-0:q@48 r@100', 'audio-0:q@0 r@300'];
      await tracksAre(page, { doc: copies, lanes: copies }, known, 'both copies', 'audio');
      await libraryClipOf(page, { type: 'video', hasAudio: true }, 'Take');
      const from = await center(page.locator('.test-drag-source'));
      const lane = await page.locator('.timeline__lane[data-track-id="video-0"]').boundingBox();
      const to = { x: lane.x + px(48), y: lane.y + lane.height / 2 };
      await pressAndMove(page, from, [{ x: to.x - 30, y: to.y }, to]);
      await page.waitForSelector('.timeline-clip-ghost');
      await page.mouse.up();
      await tracksAre(page, { doc: ['video-0:*@48'], lanes: ['video-0:*@48'] }, known, 'the clip');
      const after = ['audio-0:q@48 r@100', 'audio-0:q@0 *@48 r@300'];
      await tracksAre(page, { doc: ['audio-0:q@48 r@100', 'audio-0:q@0 r@300 *@48'], lanes: after }, known, 'its partner', 'audio');
      assert.deepEqual(errors(page), []);
    } finally {
      await context.close();
    }
  });
});

describe('a marquee over the lanes of a doubled track', () => {
  const known = ['u1', 'u2'];
  /** The selected clips shown, each as `id@frame`. */
  const shownSelected = (page) =>
    page.locator('.timeline-clip.active').evaluateAll((els) => els.map((e) => `${e.dataset.selectId}@${Math.round((parseFloat(e.style.left) * 24) / 80)}`).sort());
  const cases = [
    {
      what: 'over u1 on the lane of copy B selects that u1 alone; Delete removes it from copy B alone',
      // From the empty part of lane B leftward over its u1.
      path: (a, b) => [{ x: b.x + px(5), y: b.mid + 2 }],
      selected: ['u1@0'],
      doc: ['video-0:u1@30 u2@100', 'video-0:u2@200'],
    },
    {
      what: 'over u1 on lane B, then down over u1 on lane A selects both; Delete removes both',
      path: (a, b) => [{ x: b.x + px(5), y: b.mid + 2 }, { x: b.x + px(5), y: a.mid }],
      selected: ['u1@0', 'u1@30'],
      doc: ['video-0:u2@100', 'video-0:u2@200'],
    },
  ];
  for (const c of cases) {
    it(`a marquee ${c.what}, the first key after it`, async () => {
      const { context, page } = await openWith([[clip('u1', 0), clip('u2', 100)]]);
      try {
        await doubleTrack(page);
        await tracksAre(page, { doc: ['video-0:u1@30 u2@100', 'video-0:u1@0 u2@200'], lanes: ['video-0:u1@0 u2@200', 'video-0:u1@30 u2@100'] }, known, 'both copies');
        const [laneA, laneB] = [await laneWith(page, 'u2', 100), await laneWith(page, 'u2', 200)];
        // Frame 80 of lane B is empty: the press starts a marquee.
        await pressAndMove(page, { x: laneB.x + px(80), y: laneB.mid }, c.path(laneA, laneB));
        await screenshot(page, 'lane-marquee');
        await page.mouse.up();
        assert.deepEqual(await shownSelected(page), c.selected);
        await page.keyboard.press('Delete');
        // The lanes show the document's copies bottom-up.
        await tracksAre(page, { doc: c.doc, lanes: [...c.doc].reverse() }, known, c.what);
        assert.deepEqual(errors(page), []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('what a drag shows and what a drop refuses', () => {
  const longName = 'N'.repeat(1_000_000);
  /** The longest text laid out in the ghost, its label's tooltip, and whether it is valid. */
  const ghostText = (page) =>
    page.evaluate(() => {
      const g = document.querySelector('.timeline-clip-ghost');
      const walker = document.createTreeWalker(g, NodeFilter.SHOW_TEXT);
      let longest = 0;
      let start = '';
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (n.data.length > longest) [longest, start] = [n.data.length, n.data.slice(0, 3)];
      }
      return { longest, start, title: g.querySelector('[title]')?.title.length ?? 0 };
    });
  const cases = [
    {
      what: 'a library clip of that name over a lane',
      tracks: [[]],
      setup: async (page) => {
        await libraryClipOf(page, { type: 'video', hasAudio: false }, longName);
        return center(page.locator('.test-drag-source'));
      },
    },
    {
      what: 'a clip of that name dragged over another track',
      tracks: [[], [clip('long', 0, { name: longName, outPoint: 48 })]],
      setup: (page) => center(page.locator('[data-select-id="long"]')),
    },
  ];
  for (const c of cases) {
    it(`the ghost of ${c.what} shows the name cut, whole in its tooltip`, async () => {
      const { context, page } = await openWith(c.tracks);
      try {
        const from = await c.setup(page);
        const lane = await page.locator('.timeline__lane[data-track-id="video-0"]').boundingBox();
        await pressAndMove(page, from, [{ x: lane.x + 60, y: lane.y + lane.height / 2 }, { x: lane.x + 100, y: lane.y + lane.height / 2 }]);
        await page.waitForSelector('.timeline-clip-ghost');
        const shown = await ghostText(page);
        await page.mouse.up();
        assert.ok(shown.longest <= 300, `${shown.longest} characters laid out`);
        assert.equal(shown.start, 'NNN');
        assert.equal(shown.title, longName.length);
      } finally {
        await context.close();
      }
    });
  }

  it('a library clip of a still shows an invalid ghost on a video lane, and its drop writes nothing', async () => {
    const { context, page } = await openWith([[]]);
    try {
      await libraryClipOf(page, { type: 'image', name: 'DSC_0001.JPG', duration: 0, width: 4000, height: 3000 }, 'DSC_0001', 1 / 24);
      const from = await center(page.locator('.test-drag-source'));
      const lane = await page.locator('.timeline__lane[data-track-id="video-0"]').boundingBox();
      await pressAndMove(page, from, [{ x: lane.x + 60, y: lane.y + lane.height / 2 }, { x: lane.x + 100, y: lane.y + lane.height / 2 }]);
      await page.waitForSelector('.timeline-clip-ghost');
      assert.deepEqual(await ghosts(page), ['video-0:|invalid']);
      await screenshot(page, 'lane-still-refused');
      await page.mouse.up();
      // The drop clears the ghost, then writes what it writes, in one go.
      await page.waitForSelector('.timeline-clip-ghost', { state: 'detached' });
      assert.deepEqual((await tracksState(page, [])).doc, ['video-0:']);
      assert.deepEqual(errors(page), []);
    } finally {
      await context.close();
    }
  });
});
