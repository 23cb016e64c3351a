// Project documents, the project list and the pushes to the engine, driven through the page.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import * as Y from 'yjs';
import { allCalls, callsOf, databaseNames, openPage, screenshot, serveAndLaunch } from './harness.mjs';

const session = serveAndLaunch();

const PUSHES = [
  'update_project',
  'set_project_size',
  'update_media_pool',
  'update_timelines',
  'update_node_graphs',
  'update_video_track_ui_state',
  'update_audio_track_ui_state',
];
const MAIN = { id: 'main', name: 'Main', videoTrack: [], audioTrack: [], fps: 24, width: 1920, height: 1080 };

const config = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('velto_backend_config')));
const lastOf = async (page, cmd) => (await callsOf(page, cmd)).at(-1);

/** Waits until the open project's documents have loaded and been pushed. */
async function loaded(page) {
  await page.waitForSelector('.app');
  await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1)?.timelines.length > 0);
  await page.waitForSelector('.sync-task-popup', { state: 'detached' });
}

async function createProject(page, typed) {
  if ((await page.locator('.panel__panel').count()) === 0) await page.locator('.topbar__project').click();
  await page.locator('.projects__row .ui-text-input').fill(typed);
  await page.locator('.projects__row .ui-btn-primary').click();
}

describe('a clean start', () => {
  it('creates "Untitled Project", pushes after the readiness wait in order, and ends on the main timeline', async () => {
    const { context, page } = await openPage(session.browser, session.server.url);
    try {
      await loaded(page);
      const calls = await allCalls(page);
      assert.equal(calls[0][0], 'wait_for_backend_ready');
      assert.deepEqual(calls.slice(1, 8).map((c) => c[0]), PUSHES);
      const first = calls[1][1].project;
      assert.equal(first.name, 'Untitled Project');
      assert.deepEqual([first.fps, first.width, first.height, first.bitdepth, first.samplerate], [24, 1920, 1080, 24, 44.1]);
      assert.match(first.createdAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
      assert.deepEqual(calls[2][1], { width: 1920, height: 1080 });
      assert.deepEqual(calls[4][1], { timelines: [] });
      assert.deepEqual((await lastOf(page, 'update_timelines')).timelines, [MAIN]);
      assert.deepEqual(await lastOf(page, 'update_frame_cache_budget'), { mb: 1024 });
      assert.deepEqual(await lastOf(page, 'update_video_track_ui_state'), { states: {} });

      const cfg = await config(page);
      assert.equal(cfg.projects.length, 1);
      assert.equal(cfg.projects[0].name, 'Untitled Project');
      assert.equal(cfg.activeProjectId, cfg.projects[0].id);
      const id = cfg.projects[0].id;
      assert.deepEqual(await databaseNames(page), [`project-${id}`, `project-${id}:local`]);
      const project = (await lastOf(page, 'update_project')).project;
      assert.notEqual(project.id, first.id, 'the document has its own project id');
      assert.equal(await page.locator('.topbar__project-name').textContent(), 'Untitled Project');
      await screenshot(page, 'clean-start');
    } finally {
      await context.close();
    }
  });

  it('holds every push back until the readiness wait settles', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, {
      setup: (fake) => fake.hold('wait_for_backend_ready'),
    });
    try {
      await page.waitForFunction(() => window.__veltoFake.calls.length > 0);
      await new Promise((r) => setTimeout(r, 300));
      assert.deepEqual((await allCalls(page)).map((c) => c[0]), ['wait_for_backend_ready']);
      await page.evaluate(() => window.__veltoFake.release('wait_for_backend_ready'));
      await loaded(page);
      assert.deepEqual((await lastOf(page, 'update_timelines')).timelines, [MAIN]);
    } finally {
      await context.close();
    }
  });

  it('sends the six pushes of the empty mirror in order before the values of documents that loaded first', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, {
      setup: (fake) => fake.hold('wait_for_backend_ready'),
    });
    try {
      // Let the documents load (the project is initialised only once mounted), then answer.
      await page.waitForFunction(async () => (await indexedDB.databases()).length >= 2);
      await new Promise((r) => setTimeout(r, 300));
      await page.evaluate(() => window.__veltoFake.release('wait_for_backend_ready'));
      await loaded(page);
      const calls = (await allCalls(page)).slice(1).filter((c) => PUSHES.includes(c[0]));
      assert.deepEqual(calls.slice(0, 7).map((c) => c[0]), PUSHES);
      assert.equal(calls[0][1].project.name, 'Untitled Project');
      assert.deepEqual(calls[2][1], { mediaPool: { assets: [], folders: [] } });
      assert.deepEqual(calls[4][1], { nodeGraphs: [] });
      const rest = calls.slice(7);
      assert.ok(rest.some((c) => c[0] === 'update_project'), 'the project of the document follows');
      assert.notEqual(rest.find((c) => c[0] === 'update_project')[1].project.id, calls[0][1].project.id);
    } finally {
      await context.close();
    }
  });
});

describe('the project list', () => {
  it('creates a project under its trimmed name, which survives a reload, and deletes it with both databases', async () => {
    const { context, page } = await openPage(session.browser, session.server.url);
    try {
      await loaded(page);
      const firstId = (await config(page)).activeProjectId;
      await page.locator('.topbar__project').click();
      await page.locator('.projects__row .ui-text-input').fill('   ');
      assert.equal(await page.locator('.projects__row .ui-btn-primary').isDisabled(), true);

      const before = (await allCalls(page)).length;
      await createProject(page, '  Demo Cut  ');
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_project').at(-1)?.project.name === 'Demo Cut');
      await page.waitForSelector('.sync-task-popup', { state: 'detached' });
      assert.equal(await page.locator('.projects__row .ui-text-input').inputValue(), '');
      assert.equal(await page.locator('.panel__title').textContent(), 'Projects', 'the panel stays open');

      // The switch pushes the empty mirror first, then the new project.
      const after = (await allCalls(page)).slice(before);
      assert.deepEqual(after.slice(0, 7).map((c) => c[0]), PUSHES);
      assert.equal(after[0][1].project.name, 'Untitled Project');
      assert.deepEqual(after[3][1], { timelines: [] });
      assert.deepEqual((await lastOf(page, 'update_timelines')).timelines, [MAIN]);

      const cfg = await config(page);
      const demo = cfg.projects.find((p) => p.name === 'Demo Cut');
      assert.ok(demo, JSON.stringify(cfg));
      assert.equal(cfg.activeProjectId, demo.id);
      assert.equal(await page.evaluate(() => sessionStorage.getItem('velto_pending_project_name')), null);
      assert.deepEqual(
        await page.locator('.projects__project').evaluateAll((rows) =>
          rows.map((r) => [r.querySelector('.projects__project-name').textContent, r.classList.contains('active')]),
        ),
        [['Untitled Project', false], ['Demo Cut', true]],
      );
      await screenshot(page, 'projects-panel');

      await page.reload();
      await loaded(page);
      assert.equal(await page.locator('.topbar__project-name').textContent(), 'Demo Cut');
      assert.equal((await lastOf(page, 'update_project')).project.name, 'Demo Cut');
      assert.equal((await config(page)).activeProjectId, demo.id);
      await page.evaluate((id) => localStorage.setItem('velto_editor:project-' + id, '{"activePage":"media"}'), demo.id);

      let dialogText;
      page.once('dialog', (d) => {
        dialogText = d.message();
        d.accept();
      });
      await page.locator('.topbar__project').click();
      await page.locator('.projects__project.active .projects__icon-btn--danger').click();
      assert.equal(dialogText, 'Delete "Demo Cut"? This can\'t be undone.');
      await page.waitForFunction(
        async (id) => !(await indexedDB.databases()).some((d) => d.name.startsWith('project-' + id)),
        demo.id,
      );
      await loaded(page);
      // The switch passes through the "velto-local" documents, whose databases may remain.
      assert.deepEqual(
        (await databaseNames(page)).filter((n) => n.startsWith('project-')),
        [`project-${firstId}`, `project-${firstId}:local`],
      );
      assert.equal(await page.evaluate((id) => localStorage.getItem('velto_editor:project-' + id), demo.id), null);
      assert.equal((await config(page)).activeProjectId, firstId);
      assert.equal(await page.locator('.topbar__project-name').textContent(), 'Untitled Project');
      assert.equal(await page.locator('.sync-task-popup').count(), 0, 'no "Loading project…" left behind');
      await screenshot(page, 'after-delete');
    } finally {
      await context.close();
    }
  });

  it("a new project starts at frame 0, wherever the last project's playhead stood", async () => {
    const { context, page } = await openPage(session.browser, session.server.url);
    try {
      await loaded(page);
      const time = () => page.locator('.playback-transport__time').textContent();
      await page.evaluate(() =>
        window.__veltoFake.emit('frame-ready', { sequence: 1, playback: { currentFrame: 1896, isPlaying: false }, activeClips: {} }),
      );
      assert.equal(await time(), '01:19 / 00:00');
      const seeks = (await callsOf(page, 'seek_to')).length;
      await createProject(page, 'Next');
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_project').at(-1)?.project.name === 'Next');
      assert.equal(await time(), '00:00 / 00:00');
      assert.deepEqual((await callsOf(page, 'seek_to')).slice(seeks), [{ frame: 0 }]);
    } finally {
      await context.close();
    }
  });

  it('gives each project its own editor state across switches', async () => {
    const { context, page } = await openPage(session.browser, session.server.url);
    const activePage = () => page.locator('.bottom-nav__item.active .bottom-nav__label').textContent();
    try {
      await loaded(page);
      await page.locator('.bottom-nav__item', { hasText: 'Color' }).click();
      await createProject(page, 'Second');
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_project').at(-1)?.project.name === 'Second');
      assert.equal(await activePage(), 'Edit');
      await page.locator('.projects__btn-secondary', { hasText: 'Use this project' }).click();
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_project').at(-1)?.project.name === 'Untitled Project');
      assert.equal(await activePage(), 'Color');
    } finally {
      await context.close();
    }
  });

  it('deleting the only project opens a new "Untitled Project"; closing the panel keeps the typed name', async () => {
    const { context, page } = await openPage(session.browser, session.server.url);
    try {
      await loaded(page);
      const oldId = (await config(page)).activeProjectId;
      const oldProject = (await lastOf(page, 'update_project')).project;
      await page.locator('.topbar__project').click();
      await page.locator('.projects__row .ui-text-input').fill('Half typed');
      page.once('dialog', (d) => d.accept());
      await page.locator('.projects__icon-btn--danger').click();
      await page.waitForFunction(
        async (id) => !(await indexedDB.databases()).some((d) => d.name.startsWith('project-' + id)),
        oldId,
      );
      await page.waitForFunction((id) => window.__veltoFake.callsOf('update_project').at(-1).project.id !== id, oldProject.id);
      await loaded(page);

      const cfg = await config(page);
      assert.equal(cfg.projects.length, 1);
      assert.equal(cfg.projects[0].name, 'Untitled Project');
      assert.notEqual(cfg.projects[0].id, oldId);
      assert.equal(cfg.activeProjectId, cfg.projects[0].id);
      assert.deepEqual((await lastOf(page, 'update_timelines')).timelines, [MAIN]);
      assert.equal((await lastOf(page, 'update_project')).project.name, 'Untitled Project');
      assert.deepEqual(
        (await databaseNames(page)).filter((n) => n.startsWith('project-')),
        [`project-${cfg.activeProjectId}`, `project-${cfg.activeProjectId}:local`],
      );

      await page.locator('.panel__backdrop').click({ position: { x: 5, y: 5 } });
      await page.locator('.topbar__project').click();
      assert.equal(await page.locator('.projects__row .ui-text-input').inputValue(), 'Half typed');
    } finally {
      await context.close();
    }
  });

  it('keeps the project when the confirmation is dismissed', async () => {
    const { context, page } = await openPage(session.browser, session.server.url);
    try {
      await loaded(page);
      page.once('dialog', (d) => d.dismiss());
      await page.locator('.topbar__project').click();
      await page.locator('.projects__icon-btn--danger').click();
      assert.equal((await config(page)).projects.length, 1);
    } finally {
      await context.close();
    }
  });
});

describe('pushes from the stored state', () => {
  it('sends a hand-edited budget as stored without rewriting it, and the restored loop region and track states', async () => {
    const setupConfig = { projects: [{ id: 'p1', name: 'Stored', backendProjectId: null }], activeProjectId: 'p1' };
    const editor = {
      activePage: 'edit',
      timeline: {
        timelineScale: 0,
        loopRegion: { inFrame: 10.4, outFrame: 48 },
        videoTrackUiState: { v1: { locked: true, visible: false, solo: false } },
        audioTrackUiState: { a1: { locked: false, muted: true, solo: true } },
      },
    };
    const { context, page } = await openPage(session.browser, session.server.url, {
      storage: {
        velto_param: '{"theme":"dark","frameCacheBudgetMb":99999}',
        velto_backend_config: JSON.stringify(setupConfig),
        'velto_editor:project-p1': JSON.stringify(editor),
      },
    });
    try {
      await loaded(page);
      assert.deepEqual(await callsOf(page, 'update_frame_cache_budget'), [{ mb: 99999 }]);
      assert.equal(await page.evaluate(() => localStorage.getItem('velto_param')), '{"theme":"dark","frameCacheBudgetMb":99999}');
      assert.equal(await page.evaluate(() => localStorage.getItem('velto_editor:project-p1')), JSON.stringify(editor));
      assert.deepEqual(await callsOf(page, 'set_loop_region'), [{ region: { inFrame: 10, outFrame: 48 } }]);
      assert.deepEqual(await lastOf(page, 'update_video_track_ui_state'), { states: { v1: { visible: false, solo: false } } });
      assert.deepEqual(await lastOf(page, 'update_audio_track_ui_state'), { states: { a1: { muted: true, solo: true } } });

      // A project without a region clears the engine's region after the switch.
      await createProject(page, 'Fresh');
      await page.waitForFunction(() => window.__veltoFake.callsOf('set_loop_region').length === 2);
      assert.deepEqual(await lastOf(page, 'set_loop_region'), { region: null });
      assert.deepEqual(await lastOf(page, 'update_video_track_ui_state'), { states: {} });
    } finally {
      await context.close();
    }
  });

  it('writes a rejected push to the console with its error, and drops a rejected budget push without a trace', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, {
      setup: (fake) => {
        fake.respond('update_timelines', () => {
          throw 'invalid args `timelines` for command `update_timelines`: invalid type';
        });
        fake.respond('update_frame_cache_budget', () => {
          throw 'state not managed for field `GpuState`';
        });
      },
    });
    try {
      await loaded(page);
      assert.ok(
        page.consoleLines.some((l) => l.includes('invalid args `timelines` for command `update_timelines`: invalid type')),
        page.consoleLines.join('\n'),
      );
      assert.ok(!page.consoleLines.some((l) => l.includes('GpuState')), page.consoleLines.join('\n'));
      assert.equal(await page.locator('.topbar__project-name').textContent(), 'Untitled Project');
    } finally {
      await context.close();
    }
  });

  it('re-sends the project and every timeline with a new rate, and rounds a new size', async () => {
    const { context, page } = await openPage(session.browser, session.server.url);
    try {
      await loaded(page);
      await page.locator('button[title="Settings"]').click();
      const fps = page.locator('.settings__field', { hasText: 'FPS' }).locator('input');
      await fps.fill('30');
      await fps.press('Enter');
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1).timelines[0].fps === 30);
      assert.equal((await lastOf(page, 'update_project')).project.fps, 30);
      const width = page.locator('.settings__field', { hasText: 'Width' }).locator('input');
      await width.fill('1279.6');
      await width.press('Enter');
      await page.waitForFunction(() => window.__veltoFake.callsOf('update_timelines').at(-1).timelines[0].width === 1280);
      assert.equal(await width.inputValue(), '1280');
      assert.equal((await lastOf(page, 'update_project')).project.width, 1280);
      const t = (await lastOf(page, 'update_timelines')).timelines[0];
      assert.deepEqual([t.fps, t.width, t.height], [30, 1280, 1080]);
    } finally {
      await context.close();
    }
  });
});

describe('documents of the wrong shape', () => {
  it('a shared document with null and malformed entries still mounts and pushes the rest', async () => {
    // An update from another peer, made here with the same CRDT library: a null timeline, a
    // timeline without a name, and a video track on "main" holding null and a broken clip.
    const doc = new Y.Doc();
    doc.getArray('timelines').push([null, { id: 7 }]);
    doc.getArray('videoTracks:main').push([{ id: 'v1', name: 'V1', clips: [null, { id: 'c', type: 'video' }] }, 'text']);
    const update = [...Y.encodeStateAsUpdate(doc)];
    const cfg = { projects: [{ id: 'p1', name: 'Hand edited', backendProjectId: null }], activeProjectId: 'p1' };
    const { context, page } = await openPage(session.browser, session.server.url, { storage: { velto_backend_config: JSON.stringify(cfg) } });
    try {
      await loaded(page);
      await page.evaluate(
        (bytes) =>
          new Promise((resolve, reject) => {
            const open = indexedDB.open('project-p1');
            open.onsuccess = () => {
              const tx = open.result.transaction('updates', 'readwrite');
              tx.objectStore('updates').add(new Uint8Array(bytes));
              tx.oncomplete = () => {
                open.result.close();
                resolve();
              };
              tx.onerror = () => reject(tx.error);
            };
            open.onerror = () => reject(open.error);
          }),
        update,
      );
      await page.reload();
      await loaded(page);
      await page.waitForSelector('#splash', { state: 'detached' });
      const timelines = (await lastOf(page, 'update_timelines')).timelines;
      assert.deepEqual(timelines.map((t) => t.id), ['main']);
      assert.deepEqual(timelines[0].videoTrack, [{ id: 'v1', name: 'V1', clips: [] }]);
      assert.ok(!page.consoleLines.some((l) => l.startsWith('pageerror')), page.consoleLines.join('\n'));
      assert.ok(page.consoleLines.some((l) => l === 'project document: skipped 2 malformed elements of "timelines"'), page.consoleLines.join('\n'));
      assert.ok(page.consoleLines.some((l) => l === 'project document: skipped 3 malformed elements of "videoTracks:main"'), page.consoleLines.join('\n'));
      await screenshot(page, 'malformed-document');
    } finally {
      await context.close();
    }
  });
});

describe('storage that fails', () => {
  /** Waits until a console line starts with each of `prefixes`. */
  async function consoleShows(page, prefixes) {
    for (let i = 0; i < 100 && !prefixes.every((p) => page.consoleLines.some((l) => l.startsWith(p))); i++) {
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.ok(
      prefixes.every((p) => page.consoleLines.some((l) => l.startsWith(p))),
      `${prefixes.join(' | ')}\n--- console:\n${page.consoleLines.join('\n')}`,
    );
  }

  it('an IndexedDB that cannot be opened is reported; the page mounts and shows "Loading project…"', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, {
      setup: () => {
        IDBFactory.prototype.open = () => {
          throw new DOMException('IndexedDB is disabled', 'InvalidStateError');
        };
      },
    });
    try {
      await page.waitForSelector('.app');
      const id = (await config(page)).activeProjectId;
      await consoleShows(page, [
        `IndexedDB database project-${id} could not be opened:`,
        `IndexedDB database project-${id}:local could not be opened:`,
      ]);
      assert.equal(await page.locator('.sync-task-popup').textContent(), 'Loading project…');
      assert.deepEqual((await lastOf(page, 'update_timelines')).timelines, []);
      assert.ok(!page.consoleLines.some((l) => l.startsWith('pageerror')), page.consoleLines.join('\n'));
      await screenshot(page, 'indexeddb-unavailable');
    } finally {
      await context.close();
    }
  });

  it('a full localStorage is reported for the project list; the project and the settings work for this run', async () => {
    const { context, page } = await openPage(session.browser, session.server.url, {
      setup: () => {
        const setItem = Storage.prototype.setItem;
        Storage.prototype.setItem = function (key, value) {
          if (this === window.localStorage) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
          return setItem.call(this, key, value);
        };
      },
    });
    try {
      await loaded(page);
      await consoleShows(page, ['could not save velto_backend_config to localStorage:']);
      assert.equal(await page.locator('.topbar__project-name').textContent(), 'Untitled Project');
      assert.deepEqual((await lastOf(page, 'update_timelines')).timelines, [MAIN]);
      await page.locator('button[title="Settings"]').click();
      await page.locator('.settings__theme', { hasText: 'Light' }).click();
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'light');
      // The settings and the editor state are saved without a word when storage refuses them.
      assert.ok(!page.consoleLines.some((l) => l.includes('could not save velto_param') || l.includes('could not save velto_editor')), page.consoleLines.join('\n'));
      assert.ok(!page.consoleLines.some((l) => l.startsWith('pageerror')), page.consoleLines.join('\n'));
    } finally {
      await context.close();
    }
  });
});
