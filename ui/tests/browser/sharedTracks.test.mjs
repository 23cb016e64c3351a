// What collaborators leave in a shared project and what the page does with it: two copies of a
// track replaced at once, an unreadable element with a track's id in front of it, a timeline name
// of 34 MiB, track ids such as "__proto__"; and the order in which a saved project reaches the
// engine at launch.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { openSeeded } from './editSeed.mjs';
import { allCalls, screenshot, serveAndLaunch, testDist } from './harness.mjs';
import { collaborator, openProjectPage, projectLoaded } from './sharedProject.mjs';

const session = serveAndLaunch(testDist);
const cfg = { projects: [{ id: 'p1', name: 'Shared', backendProjectId: null }], activeProjectId: 'p1' };

const clip = (id, startFrame, extra = {}) => ({
  id, type: 'video', assetId: 'hash-1', name: id, startFrame, inPoint: 0, outPoint: 24, keyframes: {}, groupId: 0, speed: 1, ...extra,
});

const openProject = () => openProjectPage(session, cfg);

/** Reloads once everything the documents hold is stored. */
async function reload(page) {
  await page.evaluate(() => window.__veltoTest.whenStored());
  await page.reload();
  await projectLoaded(page);
}

/** Replaces the track `id` of "main" (a video track unless `kind` says) in a collaborator's document by what `f` makes of its clips. */
function replaceTrack(doc, id, f, kind = 'video') {
  const tracks = doc.getArray(`${kind}Tracks:main`);
  const index = tracks.toArray().findIndex((t) => t.id === id);
  const track = tracks.get(index);
  doc.transact(() => {
    tracks.delete(index, 1);
    tracks.insert(index, [{ ...track, clips: f(track.clips) }]);
  });
}

/** The video tracks of "main": as the document holds them, as last pushed, and as the lanes show them. */
const state = (page) =>
  page.evaluate(() => {
    const clips = (t) => (Array.isArray(t.clips) ? t.clips.map((c) => `${c.id}@${c.startFrame}`).join(' ') : String(t.clips));
    const doc = window.__veltoTest.documents().remote['videoTracks:main'] ?? [];
    const pushed = window.__veltoFake.callsOf('update_timelines').at(-1).timelines.find((t) => t.id === 'main').videoTrack;
    const lanes = [...document.querySelectorAll('.timeline__pane--video .timeline__lane')].map((lane) =>
      [...lane.querySelectorAll('[data-select-id]')].map((el) => el.dataset.selectId).sort().join(' '),
    );
    return { doc: doc.map((t) => `${t.id}:${clips(t)}`), pushed: pushed.map((t) => `${t.id}:${clips(t)}`), lanes: lanes.sort() };
  });

/** Waits until the document, the last push and the lanes all hold the tracks given (in document order). */
async function holds(page, tracks, message) {
  try {
    await page.waitForFunction(
      (want) => {
        const clips = (t) => t.clips.map((c) => `${c.id}@${c.startFrame}`).join(' ');
        const doc = (window.__veltoTest.documents().remote['videoTracks:main'] ?? []).map((t) => `${t.id}:${clips(t)}`);
        const pushed = window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines.find((t) => t.id === 'main')?.videoTrack.map((t) => `${t.id}:${clips(t)}`);
        return JSON.stringify(doc) === JSON.stringify(want) && JSON.stringify(pushed) === JSON.stringify(want);
      },
      tracks,
      { timeout: 5000 },
    );
  } catch {
    assert.fail(`${message}: ${JSON.stringify(await state(page))}`);
  }
}

/** Drags the clip element by `dx` pixels along its lane. */
async function drag(page, locator, dx) {
  const b = await locator.boundingBox();
  const [x, y] = [b.x + b.width / 2, b.y + b.height / 2];
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y, { steps: 5 });
  await page.mouse.up();
}

const notFoundLines = (page) => page.consoleLines.filter((l) => l.includes('found no') || l.startsWith('pageerror'));

describe('a track two collaborators replaced at once', () => {
  for (const [order, ids] of [['the copy without u1 first', [1, 0xfffffff0]], ['the copy with u1 first', [0xfffffff0, 1]]]) {
    it(`deleting, moving and removing on it are shown, pushed, stored and there after a reload (${order})`, async () => {
      const { context, page } = await openProject();
      try {
        await page.evaluate((c) => window.__veltoTest.fillTracks('video', [c]), [clip('u1', 0), clip('u2', 48)]);
        await holds(page, ['video-0:u1@0 u2@48'], 'laid out');
        // At the same moment one deletes u1 and the other moves u2 to frame 96.
        const [a, b] = [await collaborator(page, ids[0]), await collaborator(page, ids[1])];
        replaceTrack(a.doc, 'video-0', (clips) => clips.filter((c) => c.id !== 'u1'));
        replaceTrack(b.doc, 'video-0', (clips) => clips.map((c) => (c.id === 'u2' ? { ...c, startFrame: 96 } : c)));
        await a.send();
        await b.send();
        await page.waitForFunction(() => document.querySelectorAll('.timeline__lane[data-track-id="video-0"]').length === 2);
        const copies = (await state(page)).doc;
        assert.deepEqual([...copies].sort(), ['video-0:u1@0 u2@96', 'video-0:u2@48']);
        const withU1 = copies.indexOf('video-0:u1@0 u2@96');
        assert.equal(withU1, order.endsWith('without u1 first') ? 1 : 0);
        const expect = (mine, other) => (withU1 === 0 ? [`video-0:${mine}`, `video-0:${other}`] : [`video-0:${other}`, `video-0:${mine}`]);
        await screenshot(page, 'shared-track-copies');

        // Delete u1 (click, Delete): it goes from the copy that holds it.
        await page.locator('[data-select-id="u1"]').click();
        await page.keyboard.press('Delete');
        await holds(page, expect('u2@96', 'u2@48'), 'u1 deleted');
        await page.waitForSelector('[data-select-id="u1"]', { state: 'detached' });

        // Drag the u2 that copy shows by one second (24 frames at 80 px/s): that one moves.
        const boxes = page.locator('[data-select-id="u2"]');
        const xs = await boxes.evaluateAll((els) => els.map((e) => e.getBoundingClientRect().x));
        await drag(page, boxes.nth(xs.indexOf(Math.max(...xs))), 80);
        await holds(page, expect('u2@120', 'u2@48'), 'u2 moved');

        await reload(page);
        await holds(page, expect('u2@120', 'u2@48'), 'after a reload');
        assert.equal(await page.locator('.timeline__lane[data-track-id="video-0"]').count(), 2);

        // "Remove track" removes both copies.
        await page.locator('.timeline__track-header[data-track-id="video-0"] [title="Remove track"]').first().click();
        await holds(page, [], 'removed');
        await page.waitForSelector('.timeline__lane[data-track-id="video-0"]', { state: 'detached' });
        await reload(page);
        await holds(page, [], 'removed, after a reload');
        assert.deepEqual(notFoundLines(page), []);
      } finally {
        await context.close();
      }
    });
  }

  it('behind an unreadable element with its id, moves, deletes and property edits act on the track shown', async () => {
    const { context, page } = await openProject();
    try {
      await page.evaluate((c) => window.__veltoTest.fillTracks('video', [c]), [clip('u1', 0), clip('u2', 48)]);
      await holds(page, ['video-0:u1@0 u2@48'], 'laid out');
      const peer = await collaborator(page);
      const twin = { id: 'video-0', name: 42, clips: [clip('u1', 500)] };
      peer.doc.getArray('videoTracks:main').insert(0, [twin]);
      await peer.send();
      await page.waitForFunction(() => window.__veltoTest.documents().remote['videoTracks:main'].length === 2);
      assert.equal(await page.locator('.timeline__lane[data-track-id="video-0"]').count(), 1);

      await drag(page, page.locator('[data-select-id="u1"]'), 80);
      await page.waitForFunction(() => window.__veltoTest.documents().remote['videoTracks:main'][1].clips[0].startFrame === 24);
      await page.locator('[data-select-id="u2"]').click();
      await page.keyboard.press('Delete');
      await page.waitForSelector('[data-select-id="u2"]', { state: 'detached' });
      await page.evaluate(() => window.__veltoTest.actions.timeline.setClipProperty('video-0', 'u1', 'opacity', 0.25));
      await page.waitForFunction(
        () => window.__veltoFake.callsOf('update_timelines').at(-1).timelines[0].videoTrack[0].clips[0]?.transform?.opacity === 0.25,
      );
      const [front, shown] = (await page.evaluate(() => window.__veltoTest.documents().remote['videoTracks:main']));
      assert.deepEqual(front, twin);
      assert.deepEqual(shown.clips.map((c) => [c.id, c.startFrame, c.transform?.opacity]), [['u1', 24, 0.25]]);

      await page.locator('.timeline__track-header[data-track-id="video-0"] [title="Remove track"]').click();
      await page.waitForFunction(() => !window.__veltoTest.documents().remote['videoTracks:main']);
      assert.deepEqual(notFoundLines(page), []);
    } finally {
      await context.close();
    }
  });
});

/**
 * Every video track of "main" as the document holds it, as last pushed and as the lanes show it:
 * `track:clip clip…` with each clip as `id@start`, ids other than `known` as `*`, an opacity other
 * than 1 as `~o` and X keyframes as `~kx` with their frames. The lanes give ids and starts only.
 */
const videoState = (page, known) =>
  page.evaluate((known) => {
    const fmt = (c) => {
      let out = `${known.includes(c.id) ? c.id : '*'}@${c.startFrame}`;
      if (c.transform && c.transform.opacity !== 1) out += `~o${c.transform.opacity}`;
      if (c.keyframes?.x) out += `~kx${c.keyframes.x.map((k) => k.frame).join(',')}`;
      return out;
    };
    const track = (t) => `${t.id}:${t.clips.map(fmt).join(' ')}`;
    const doc = (window.__veltoTest.documents().remote['videoTracks:main'] ?? []).map(track);
    const main = window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines.find((t) => t.id === 'main');
    const pushed = (main?.videoTrack ?? []).map(track);
    // 80 pixels a second at 24 frames a second.
    const lanes = [...document.querySelectorAll('.timeline__pane--video .timeline__lane')].map((lane) => {
      const clips = [...lane.querySelectorAll('.timeline-clip')].map((el) => [Math.round((parseFloat(el.style.left) * 24) / 80), el.dataset.selectId]);
      clips.sort((a, b) => a[0] - b[0]);
      return `${lane.dataset.trackId}:${clips.map(([f, id]) => `${known.includes(id) ? id : '*'}@${f}`).join(' ')}`;
    });
    return { doc, pushed, lanes: lanes.sort() };
  }, known);

/** The lanes that tracks in the document's form show: ids and starts, clips by start, lanes sorted. */
const lanesOf = (tracks) =>
  tracks
    .map((t) => {
      const [id, clips] = t.split(':');
      const list = clips ? clips.split(' ').map((c) => c.replace(/~.*$/, '')) : [];
      list.sort((a, b) => Number(a.split('@')[1]) - Number(b.split('@')[1]));
      return `${id}:${list.join(' ')}`;
    })
    .sort();

/** Waits (10 s at most) until the document, the last push and the lanes all hold `want` (the document's order). */
async function videoTracksAre(page, want, known, message) {
  const expected = JSON.stringify({ doc: want, pushed: want, lanes: lanesOf(want) });
  const deadline = Date.now() + 10_000;
  for (;;) {
    const have = JSON.stringify(await videoState(page, known));
    if (have === expected) return;
    if (Date.now() > deadline) assert.fail(`${message}: want ${expected}, have ${have}`);
    await page.waitForTimeout(20);
  }
}

/** The clip element with `id` whose lane shows it at `frame`. */
async function clipAt(page, id, frame) {
  const boxes = page.locator(`.timeline__pane--video [data-select-id="${id}"]`);
  const frames = await boxes.evaluateAll((els) => els.map((e) => Math.round((parseFloat(e.style.left) * 24) / 80)));
  const i = frames.indexOf(frame);
  assert.ok(i >= 0, `${id} at ${frame} among ${frames}`);
  return boxes.nth(i);
}

/** Clicks the clip with `id` at `frame`: it alone is shown selected, on its lane. */
async function pick(page, id, frame) {
  await (await clipAt(page, id, frame)).click();
  await page.waitForFunction(
    ([id, frame]) => {
      const active = [...document.querySelectorAll('.timeline-clip.active')];
      return active.length === 1 && active[0].dataset.selectId === id && Math.round((parseFloat(active[0].style.left) * 24) / 80) === frame;
    },
    [id, frame],
    { timeout: 5000 },
  ).catch(async () => {
    const shown = await page.locator('.timeline-clip.active').evaluateAll((els) => els.map((e) => `${e.dataset.selectId}@${e.style.left}`));
    assert.fail(`${id} at ${frame} alone shown selected; shown: ${shown}`);
  });
}

const seek = (page, frame) =>
  page.evaluate(async (f) => {
    await window.__veltoTest.actions.playback.seekTo(f);
    return window.__veltoTest.playbackStore.playback.currentFrame;
  }, frame);

describe('an edit of a clip picked on one lane of a doubled track', () => {
  // Copy A holds u1@30 (at opacity 0.25) u2@100 and copy B u1@0 u2@200: two collaborators
  // changed u1 and moved u2 at once.
  const copyA = 'video-0:u1@30~o0.25 u2@100';
  const copyB = 'video-0:u1@0 u2@200';
  const cases = [
    {
      what: 'Delete on u2 at frame 200',
      pick: ['u2', 200],
      act: (page) => page.keyboard.press('Delete'),
      b: 'video-0:u1@0',
    },
    {
      what: 'a split at the playhead (frame 10) of u1 at frame 0',
      pick: ['u1', 0],
      before: (page) => seek(page, 10),
      act: (page) => page.keyboard.press('s'),
      b: 'video-0:*@0 *@10 u2@200',
    },
    {
      what: 'opacity 50 typed for u1 at frame 0',
      pick: ['u1', 0],
      act: async (page) => {
        // The panel shows the clip picked, not the other copy's.
        const field = page.locator('.properties__input[data-prop="opacity"]');
        assert.equal(await field.inputValue(), '100');
        await field.fill('50');
        await field.press('Enter');
      },
      b: 'video-0:u1@0~o0.5 u2@200',
      after: async (page) => page.waitForFunction(() => document.querySelector('.properties__input[data-prop="opacity"]').value === '50'),
    },
    {
      what: 'a keyframe of X at the playhead (frame 5) for u1 at frame 0',
      pick: ['u1', 0],
      before: (page) => seek(page, 5),
      act: (page) => page.locator('.properties__keyframe-btn[data-prop="x"]').evaluate((e) => e.click()),
      b: 'video-0:u1@0~kx5 u2@200',
      after: async (page) =>
        page.waitForFunction(() => document.querySelector('.properties__keyframe-btn[data-prop="x"]').title === 'Remove keyframe at current frame'),
    },
  ];
  for (const c of cases) {
    for (const [order, ids] of [['copy A first', [1, 0xfffffff0]], ['copy B first', [0xfffffff0, 1]]]) {
      it(`${c.what} acts on that lane's copy alone (${order})`, async () => {
        const { context, page } = await openProject();
        try {
          await page.evaluate((c) => window.__veltoTest.fillTracks('video', [c]), [clip('u1', 0), clip('u2', 100)]);
          await holds(page, ['video-0:u1@0 u2@100'], 'laid out');
          const [a, b] = [await collaborator(page, ids[0]), await collaborator(page, ids[1])];
          const faded = { x: 0, y: 0, scaleX: 1, scaleY: 1, rotation: 0, opacity: 0.25 };
          replaceTrack(a.doc, 'video-0', (clips) => clips.map((x) => (x.id === 'u1' ? { ...x, startFrame: 30, transform: faded } : x)));
          replaceTrack(b.doc, 'video-0', (clips) => clips.map((x) => (x.id === 'u2' ? { ...x, startFrame: 200 } : x)));
          await a.send();
          await b.send();
          const known = ['u1', 'u2'];
          await videoTracksAre(page, order === 'copy A first' ? [copyA, copyB] : [copyB, copyA], known, 'both copies');
          if (c.before) await c.before(page);
          await pick(page, ...c.pick);
          await c.act(page);
          const want = order === 'copy A first' ? [copyA, c.b] : [c.b, copyA];
          await videoTracksAre(page, want, known, c.what);
          if (c.after) await c.after(page);
          assert.deepEqual(notFoundLines(page), []);
        } finally {
          await context.close();
        }
      });
    }
  }

  it("Delete takes the clip picked on the page's own track, not a collaborator's track in front that reuses its id", async () => {
    const { context, page } = await openProject();
    try {
      await page.evaluate((c) => window.__veltoTest.fillTracks('video', [c]), [clip('u1', 0), clip('u2', 100)]);
      await holds(page, ['video-0:u1@0 u2@100'], 'laid out');
      const peer = await collaborator(page);
      peer.doc.getArray('videoTracks:main').insert(0, [{ id: 'theirs', name: 'Theirs', clips: [clip('u1', 60)] }]);
      await peer.send();
      const known = ['u1', 'u2'];
      await videoTracksAre(page, ['theirs:u1@60', 'video-0:u1@0 u2@100'], known, 'their track in front');
      await pick(page, 'u1', 0);
      await page.keyboard.press('Delete');
      await videoTracksAre(page, ['theirs:u1@60', 'video-0:u2@100'], known, 'u1 deleted');
      // Selected by id alone (a range across both tracks), Delete takes every clip with the id.
      await pick(page, 'u2', 100);
      await (await clipAt(page, 'u1', 60)).click({ modifiers: ['Shift'] });
      await page.keyboard.press('Delete');
      await videoTracksAre(page, ['theirs:', 'video-0:'], known, 'both deleted');
      assert.deepEqual(notFoundLines(page), []);
    } finally {
      await context.close();
    }
  });

  it('Delete takes the clip picked where one of two collaborators moved it, when both moved it to other tracks at once', async () => {
    const { context, page } = await openProject();
    try {
      await page.evaluate((c) => window.__veltoTest.fillTracks('video', c), [[clip('u1', 0)], [], []]);
      await holds(page, ['video-0:u1@0', 'video-1:', 'video-2:'], 'laid out');
      const [a, b] = [await collaborator(page, 1), await collaborator(page, 0xfffffff0)];
      const moveTo = (doc, to) => {
        const tracks = doc.getArray('videoTracks:main');
        const from = tracks.get(0);
        const at = tracks.toArray().findIndex((t) => t.id === to);
        const target = tracks.get(at);
        doc.transact(() => {
          tracks.delete(at, 1);
          tracks.insert(at, [{ ...target, clips: [...target.clips, from.clips[0]] }]);
          tracks.delete(0, 1);
          tracks.insert(0, [{ ...from, clips: [] }]);
        });
      };
      moveTo(a.doc, 'video-1');
      moveTo(b.doc, 'video-2');
      await a.send();
      await b.send();
      const known = ['u1'];
      await videoTracksAre(page, ['video-0:', 'video-0:', 'video-1:u1@0', 'video-2:u1@0'], known, 'u1 on two tracks');
      const lane = (id) => page.locator(`.timeline__lane[data-track-id="${id}"] [data-select-id="u1"]`);
      await lane('video-2').click();
      await page.waitForFunction(() => document.querySelectorAll('.timeline-clip.active').length === 1, undefined, { timeout: 10_000 });
      await page.keyboard.press('Delete');
      await videoTracksAre(page, ['video-0:', 'video-0:', 'video-1:u1@0', 'video-2:'], known, 'u1 deleted from video-2');
      assert.deepEqual(notFoundLines(page), []);
    } finally {
      await context.close();
    }
  });

  it('a drag keeps to the copy it started on when a collaborator inserts a copy of the track in front meanwhile', async () => {
    const { context, page } = await openProject();
    try {
      await page.evaluate((c) => window.__veltoTest.fillTracks('video', [c]), [clip('u1', 0), clip('u2', 100)]);
      const known = ['u1', 'u2'];
      await videoTracksAre(page, ['video-0:u1@0 u2@100'], known, 'laid out');
      const b = await (await clipAt(page, 'u1', 0)).boundingBox();
      const [x, y] = [b.x + b.width / 2, b.y + b.height / 2];
      await page.mouse.move(x, y);
      await page.mouse.down();
      // 40 pixels: 12 frames.
      await page.mouse.move(x + 40, y, { steps: 4 });
      await videoTracksAre(page, ['video-0:u1@12 u2@100'], known, 'dragged half way');
      const peer = await collaborator(page);
      peer.doc.getArray('videoTracks:main').insert(0, [{ id: 'video-0', name: 'V1', clips: [clip('u1', 60)] }]);
      await peer.send();
      await videoTracksAre(page, ['video-0:u1@60', 'video-0:u1@12 u2@100'], known, 'a copy in front');
      await page.mouse.move(x + 80, y, { steps: 4 });
      await page.mouse.up();
      await videoTracksAre(page, ['video-0:u1@60', 'video-0:u1@24 u2@100'], known, 'dragged on');
      assert.deepEqual(notFoundLines(page), []);
    } finally {
      await context.close();
    }
  });
});

/** The tracks of `kind` of "main" as the document holds them and as last pushed: `track:clip clip…`, each clip as `id@start`, with `~g` when linked. */
const tracksOf = (page, kind) =>
  page.evaluate((kind) => {
    const track = (t) => `${t.id}:${t.clips.map((c) => `${c.id}@${c.startFrame}${c.groupId ? '~g' : ''}`).join(' ')}`;
    const doc = (window.__veltoTest.documents().remote[`${kind}Tracks:main`] ?? []).map(track);
    const main = window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines.find((t) => t.id === 'main');
    return { doc, pushed: (main?.[`${kind}Track`] ?? []).map(track) };
  }, kind);

/** Waits (10 s at most) until the document and the last push both hold the tracks of `kind` given (in document order). */
async function tracksHold(page, kind, want, message) {
  const expected = JSON.stringify({ doc: want, pushed: want });
  const deadline = Date.now() + 10_000;
  for (;;) {
    const have = JSON.stringify(await tracksOf(page, kind));
    if (have === expected) return;
    if (Date.now() > deadline) assert.fail(`${message}: want ${expected}, have ${have}`);
    await page.waitForTimeout(20);
  }
}

/** An audio clip: a clip without a speed. */
const audioClip = (id, startFrame, extra = {}) => {
  const { speed: _, ...rest } = clip(id, startFrame, { type: 'audio', ...extra });
  return rest;
};

describe('a linked partner on a track two collaborators replaced at once', () => {
  // p on video-0 is linked with q on audio-0; at the same moment one collaborator deletes r from
  // audio-0 and the other moves q to frame 10: both copies of audio-0 hold q.
  const cases = [
    {
      what: 'Delete of p unlinks the partner on both copies',
      act: (page) => page.keyboard.press('Delete'),
      video: ['video-0:'],
      audio: ['audio-0:q@0', 'audio-0:q@10 r@100'],
    },
    {
      what: 'a drag of p by one second moves the partner on both copies by as much',
      act: async (page) => drag(page, await clipAt(page, 'p', 0), 80),
      video: ['video-0:p@24~g'],
      audio: ['audio-0:q@24~g', 'audio-0:q@34~g r@100'],
    },
  ];
  for (const c of cases) {
    it(c.what, async () => {
      const { context, page } = await openProject();
      try {
        await page.evaluate((c) => {
          window.__veltoTest.fillTracks('video', [[c.p]]);
          window.__veltoTest.fillTracks('audio', [[c.q, c.r]]);
        }, { p: clip('p', 0, { groupId: 7 }), q: audioClip('q', 0, { groupId: 7 }), r: audioClip('r', 100) });
        await tracksHold(page, 'audio', ['audio-0:q@0~g r@100'], 'laid out');
        const [a, b] = [await collaborator(page, 1), await collaborator(page, 0xfffffff0)];
        replaceTrack(a.doc, 'audio-0', (clips) => clips.filter((x) => x.id !== 'r'), 'audio');
        replaceTrack(b.doc, 'audio-0', (clips) => clips.map((x) => (x.id === 'q' ? { ...x, startFrame: 10 } : x)), 'audio');
        await a.send();
        await b.send();
        await tracksHold(page, 'audio', ['audio-0:q@0~g', 'audio-0:q@10~g r@100'], 'both copies');
        await pick(page, 'p', 0);
        await c.act(page);
        await tracksHold(page, 'video', c.video, c.what);
        await tracksHold(page, 'audio', c.audio, c.what);
        assert.deepEqual(notFoundLines(page), []);
      } finally {
        await context.close();
      }
    });
  }
});

describe('texts and ids of any size and spelling', () => {
  it('a timeline name of 34 MiB is cut in the push; the engine still gets the played timeline first', async () => {
    const { context, page } = await openProject();
    try {
      await page.evaluate((c) => window.__veltoTest.fillTracks('video', [c]), [clip('u1', 0)]);
      const pushedMain = () =>
        page.evaluate(() => {
          const t = window.__veltoFake.callsOf('update_timelines').at(-1).timelines;
          return t.map((x) => [x.id, x.name.length, x.videoTrack.length]);
        });
      await page.evaluate(() => {
        const tl = window.__veltoTest.actions.timeline;
        tl.addTimeline('Second');
        tl.setActiveTimeline('main');
        tl.renameTimeline('main', 'n'.repeat(34 * 1024 * 1024));
      });
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1).timelines[0].name.length === 1_000_000);
      assert.deepEqual(await pushedMain(), [['main', 1_000_000, 1], [await page.evaluate(() => window.__veltoTest.mirror.timelines[1].id), 6, 0]]);
      // The document keeps the name whole.
      assert.equal(await page.evaluate(() => window.__veltoTest.mirror.timelines[0].name.length), 34 * 1024 * 1024);
      assert.deepEqual(page.consoleLines.filter((l) => l.includes('left out')), []);
    } finally {
      await context.close();
    }
  });

  it('tracks with the ids "__proto__" and "constructor" are muted, pushed and kept across a reload', async () => {
    const { context, page } = await openProject();
    try {
      const peer = await collaborator(page);
      const audio = (id) => ({ id, name: id, clips: [{ ...clip(`${id}-c`, 0), type: 'audio', speed: undefined }] });
      peer.doc.getArray('audioTracks:main').push([audio('__proto__'), audio('constructor')]);
      await peer.send();
      const header = (id) => page.locator(`.timeline__track-header[data-track-id="${id}"]`);
      await header('constructor').waitFor();
      /** The last audio state push as JSON text, parsed here: its keys as the engine reads them. */
      const lastStates = async () =>
        JSON.parse(await page.evaluate(() => JSON.stringify(window.__veltoFake.callsOf('update_audio_track_ui_state').at(-1)?.states ?? {})));
      const muted = { muted: true, solo: false };
      for (const id of ['__proto__', 'constructor']) await header(id).locator('[title="Mute track"]').click();
      await page.waitForFunction(() => Object.keys(window.__veltoFake.callsOf('update_audio_track_ui_state').at(-1).states).length === 2);
      const states = await lastStates();
      assert.deepEqual(Object.getOwnPropertyNames(states).sort(), ['__proto__', 'constructor']);
      assert.deepEqual(Object.getOwnPropertyDescriptor(states, '__proto__').value, muted);
      assert.deepEqual(Object.getOwnPropertyDescriptor(states, 'constructor').value, muted);

      await reload(page);
      await header('constructor').waitFor();
      for (const id of ['__proto__', 'constructor']) await header(id).locator('[title="Unmute track"]').waitFor();
      await page.waitForFunction(() => Object.keys(window.__veltoFake.callsOf('update_audio_track_ui_state').at(-1)?.states ?? {}).length === 2);
      const again = await lastStates();
      assert.deepEqual(Object.getOwnPropertyDescriptor(again, '__proto__').value, muted);
      assert.deepEqual(Object.getOwnPropertyDescriptor(again, 'constructor').value, muted);
      // Unmuted, each is pushed unmuted.
      await header('__proto__').locator('[title="Unmute track"]').click();
      await page.waitForFunction(() => JSON.stringify(window.__veltoFake.callsOf('update_audio_track_ui_state').at(-1).states).includes('"__proto__":{"muted":false'));
    } finally {
      await context.close();
    }
  });
});

describe('a saved project at launch', () => {
  it('reaches the engine media pool first: no timeline names an asset the engine does not have yet', async () => {
    const { context, page } = await openSeeded(session.browser, session.server.url + 'edit.html');
    try {
      for (let launch = 0; launch < 3; launch++) {
        await page.reload();
        await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').some((a) => a.timelines.some((t) => t.videoTrack.length > 0)));
        await page.waitForSelector('.sync-task-popup', { state: 'detached' });
        let pool = new Set();
        const early = [];
        for (const [cmd, args] of await allCalls(page)) {
          if (cmd === 'update_media_pool') pool = new Set(args.mediaPool.assets.flatMap((a) => [a.id, a.hash]));
          if (cmd !== 'update_timelines') continue;
          for (const t of args.timelines) for (const tr of t.videoTrack) for (const c of tr.clips) if (!pool.has(c.assetId)) early.push(c.id);
        }
        assert.deepEqual(early, [], `launch ${launch}`);
      }
    } finally {
      await context.close();
    }
  });
});
