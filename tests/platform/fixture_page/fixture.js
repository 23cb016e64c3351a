// Speaks the bridge protocol like the real page: commands through the "velto" message handler,
// events through window.__veltoBridge.emit. Every observation goes back as a fixture_report
// command, which the test host prints on standard output.
const post = (cmd, args) => window.webkit.messageHandlers.velto.postMessage({ cmd, args });
const report = (what, value) => post('fixture_report', { what, value });

window.__veltoBridge = {
  emit(event, payload) {
    report('event', { event, payload });
  },
};

// Every click the page sees, after the shell's link handling, and whether it was cancelled.
document.getElementById('l-prevented').addEventListener('click', (e) => e.preventDefault());
window.addEventListener('click', (e) => {
  const target = e.target instanceof Element ? e.target.id : '';
  report('click', { target, button: e.button, prevented: e.defaultPrevented, at: location.href });
});
window.addEventListener('auxclick', (e) => {
  report('click', { target: e.target instanceof Element ? e.target.id : '', button: e.button, prevented: e.defaultPrevented });
});

// What the page's content security policy refuses.
document.addEventListener('securitypolicyviolation', (e) => {
  report('violation', { blocked: e.blockedURI, directive: e.effectiveDirective });
});

async function checkPolicy(urls) {
  const injected = document.createElement('script');
  injected.textContent = 'window.__injectedRan = true;';
  document.head.append(injected);
  const image = await new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(true);
    img.onerror = () => resolve(false);
    img.src =
      'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';
  });
  const fetched = [];
  for (const url of urls) {
    try {
      const response = await fetch(url);
      fetched.push({ url, status: response.status, body: await response.text() });
    } catch (e) {
      fetched.push({ url, error: String(e) });
    }
  }
  report('policy', { inline: window.__inlineRan === true, injected: window.__injectedRan === true, image, fetched });
}

(async () => {
  // Like the editor: the start links are asked for first, and a link is answered once.
  report('current', await post('plugin:deep-link|get_current', {}));
  report('current-again', await post('plugin:deep-link|get_current', {}));
  const config = await post('fixture_config', null);
  if (config.ok && config.ok.fetch) await checkPolicy(config.ok.fetch);
  if (config.ok && config.ok.update) {
    // The editor's silent update: check, download and install, restart; a failure is one line.
    report('version', config.ok.version);
    try {
      const checked = await post('plugin:updater|check', {});
      if ('err' in checked) throw checked.err;
      if (checked.ok === null) {
        report('no-update', null);
        return;
      }
      const installed = await post('plugin:updater|download_and_install', { rid: checked.ok.rid });
      if ('err' in installed) throw installed.err;
      await report('installed', checked.ok.version);
      await post('plugin:process|restart', {});
    } catch (e) {
      report('update-failed', `Update check failed: ${e}`);
    }
    return;
  }
  if (config.ok && config.ok.restart) {
    await report('restarting', true);
    await post('plugin:process|restart', {});
    return;
  }
  if (config.ok && config.ok.heartbeat) {
    let tick = 0;
    setInterval(() => report('tick', ++tick), 100);
  }
  const ready = await post('wait_for_backend_ready', null);
  document.body.classList.add('ok' in ready ? 'ready' : 'failed');
  // Two frames later the page has painted its ready state.
  requestAnimationFrame(() => requestAnimationFrame(() => report('ready', ready)));
  if ('ok' in ready) {
    // Like the editor's preview area: clear, report the rectangle in physical pixels, then draw.
    const box = document.getElementById('preview').getBoundingClientRect();
    const scale = window.devicePixelRatio;
    const rect = { x: box.left * scale, y: box.top * scale, width: box.width * scale, height: box.height * scale };
    await post('clear_preview', {});
    const stored = await post('set_preview_rect', rect);
    const uploaded = await post('fixture_upload_clip', {});
    const texture = await post('debug_has_clip_texture', { clipId: 'fixture-clip' });
    report('preview', { rect, stored, uploaded, texture });
  }
  if (config.ok && config.ok.compile) {
    // Its outcome also arrives as the engine's node-graph-compiled event.
    report('compiled', await post('recompile_node_graph', { graph: { id: 'g', name: 'G', nodes: [], edges: [] } }));
  }
  if (config.ok && config.ok.clip) {
    // Like the editor's start-up pushes: a project, a pool with one video, a timeline with one clip.
    const project = {
      id: 'p', name: 'P', fps: 10, width: 1920, height: 1080, bitdepth: 8, samplerate: 48000,
      createdAt: 't0', updatedAt: 't1',
    };
    const asset = { id: 'a1', name: 'clip', type: 'video', duration: 2, path: config.ok.clip };
    const clip = {
      type: 'video', id: 'c1', assetId: 'a1', name: 'c', inPoint: 0, outPoint: 20, groupId: 0, startFrame: 0, speed: 1,
    };
    const timeline = {
      id: 't', name: 'T', audioTrack: [], videoTrack: [{ id: 'v1', name: 'V1', clips: [clip] }],
      fps: 10, width: 1920, height: 1080,
    };
    const pushed = [
      await post('update_project', { project }),
      await post('update_media_pool', { mediaPool: { assets: [asset], folders: [] } }),
      await post('update_timelines', { timelines: [timeline] }),
      await post('seek_to', { frame: 5 }),
    ];
    report('pushed', pushed);
  }
  report('opener', await post('plugin:opener|open_url', { url: 'file:///etc/passwd' }));
  report('forbidden', await post('plugin:webview|create_webview_window', {}));
  report('unknown', await post('no_such_command', {}));
  report('dropped', await post('fixture_drop', {}));
  report('undecodable', await post('fixture_reject_bytes', {}));
  report('dirname', await post('plugin:path|dirname', { path: '/home/u/clip.mp4' }));
  report('bad-message', await window.webkit.messageHandlers.velto.postMessage('not an object'));
  report('storage', typeof window.localStorage?.setItem === 'function' && typeof indexedDB !== 'undefined');
  // The view keeps to its own origin: this navigation is refused and the page stays.
  location.href = 'https://example.invalid/elsewhere';
  setTimeout(() => report('stayed', location.href), 300);
})();
