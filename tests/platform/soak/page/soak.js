// The long run's page: edits and plays a project through the real bridge commands, round after
// round, until the program is closed. The media folder comes from fixture_config's "clip"; each
// round reports what it did as a fixture_report ("round"), which the test host prints.
const post = (cmd, args) => window.webkit.messageHandlers.velto.postMessage({ cmd, args });
const report = (what, value) => post('fixture_report', { what, value });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const events = {};
window.__veltoBridge = {
  emit(event) {
    events[event] = (events[event] ?? 0) + 1;
  },
};

// A fixed sequence of edits for each round number, so that two runs do the same work.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const totals = { calls: 0, failures: 0 };
const failed = {};  // command -> the last rejection, kept short

async function call(cmd, args) {
  totals.calls += 1;
  const answer = await post(cmd, args);
  if (answer && 'err' in answer) {
    totals.failures += 1;
    failed[cmd] = JSON.stringify(answer.err).slice(0, 300);
    return undefined;
  }
  return answer ? answer.ok : undefined;
}

const project = (n) => ({
  id: 'p', name: `Long run ${n}`, fps: 25, width: 640, height: 360, bitdepth: 8, samplerate: 48000,
  createdAt: 't0', updatedAt: `t${n}`,
});

function graphs(rnd) {
  const colour = [rnd(), rnd(), rnd(), 1];
  return [
    {
      id: 'tint', name: 'Tint',
      nodes: [
        { id: 'p', kind: 'inputParameter', valueType: 'color', default: { type: 'color', value: colour } },
        { id: 'out', kind: 'output' },
      ],
      edges: [{ id: 'e1', fromNode: 'p', fromSocket: 'value', toNode: 'out', toSocket: 'color' }],
    },
    {
      id: 'rgb', name: 'Rgb',
      nodes: [{ id: 'c', kind: 'combineRgb' }, { id: 'out', kind: 'output' }],
      edges: [{ id: 'e1', fromNode: 'c', fromSocket: 'color', toNode: 'out', toSocket: 'color' }],
    },
  ];
}

// A time well inside the file: the long run is about what repeats, not about the file's last frame.
const within = (rnd, asset) => rnd() * Math.max(0, asset.duration - 0.5);

function assetsOf(media) {
  return media.map((m, i) => ({
    id: `a${i}`, name: m.name, type: m.kind, duration: m.duration, path: m.path, hash: m.hash,
    ...(m.fps != null ? { fps: m.fps } : {}),
    ...(m.width != null ? { width: m.width, height: m.height } : {}),
    hasAudio: m.hasAudio,
  }));
}

// Two video tracks and one audio track of clips placed at random over the first 20 seconds.
function timeline(rnd, assets, n) {
  const pick = (kinds) => {
    const fitting = assets.filter((a) => kinds.includes(a.type));
    return fitting.length ? fitting[Math.floor(rnd() * fitting.length)] : undefined;
  };
  const videoTrack = [0, 1].map((t) => {
    const clips = [];
    let start = Math.floor(rnd() * 25);
    const count = 1 + Math.floor(rnd() * 3);
    for (let c = 0; c < count; c += 1) {
      const asset = pick(t === 0 ? ['video'] : ['video', 'image']);
      if (!asset) break;
      const frames = Math.max(2, Math.floor(asset.duration * 25));
      const inPoint = Math.floor(rnd() * (frames / 2));
      const outPoint = Math.min(frames, inPoint + 10 + Math.floor(rnd() * 100));
      const clip = {
        type: asset.type, id: `v${t}-${c}-${n}`, assetId: asset.id, name: asset.name, inPoint, outPoint,
        groupId: 0, startFrame: start,
        transform: { x: rnd() * 200 - 100, y: rnd() * 100 - 50, scaleX: 0.5 + rnd(), scaleY: 0.5 + rnd(), rotation: rnd() * 30, opacity: 0.5 + rnd() / 2 },
      };
      if (asset.type === 'video') clip.speed = rnd() < 0.8 ? 1 : 2;
      if (rnd() < 0.4) clip.nodeGraphId = rnd() < 0.5 ? 'tint' : 'rgb';
      clips.push(clip);
      start += outPoint - inPoint + Math.floor(rnd() * 10);
    }
    return { id: `V${t + 1}`, name: `V${t + 1}`, clips };
  });
  const sound = pick(['audio']);
  const audioTrack = sound
    ? [{ id: 'A1', name: 'A1', clips: [{ type: 'audio', id: `s-${n}`, assetId: sound.id, name: sound.name, inPoint: 0, outPoint: Math.floor(sound.duration * 25), groupId: 0, startFrame: Math.floor(rnd() * 50) }] }]
    : [];
  return { id: 't', name: 'T', audioTrack, videoTrack, fps: 25, width: 640, height: 360 };
}

async function round(n, folder, state) {
  const rnd = random(n);
  await call('update_project', { project: project(n) });
  if (!state.assets || n % 10 === 0) {
    const media = await call('import_paths', { paths: [folder] });
    if (media) state.assets = assetsOf(media);
  }
  const assets = state.assets ?? [];
  await Promise.all(assets.filter((a) => a.type !== 'audio').map((a) => (
    call('generate_thumbnail', { path: a.path, atSeconds: within(rnd, a), durationSeconds: a.duration })
  )));
  await call('update_media_pool', { mediaPool: { assets, folders: [] } });
  const nodeGraphs = graphs(rnd);
  await call('update_node_graphs', { nodeGraphs });
  await call('recompile_node_graph', { graph: nodeGraphs[n % nodeGraphs.length] });
  await call('update_timelines', { timelines: [timeline(rnd, assets, n)] });
  await call('set_loop_enabled', { enabled: n % 3 === 0 });
  await call('set_loop_region', { region: n % 2 === 0 ? { inFrame: 0, outFrame: 50 } : null });
  if (n % 7 === 1) await call('update_frame_cache_budget', { mb: 32 + (n % 4) * 32 });
  for (let s = 0; s < 3; s += 1) await call('seek_to', { frame: Math.floor(rnd() * 400) });
  await call('start_playback', {});
  await sleep(800 + Math.floor(rnd() * 800));
  await call('stop_playback', {});

  // The media page's own preview of one file.
  const file = assets.find((a) => a.type === 'video');
  if (file) {
    await call('preview_seek', { path: file.path, seconds: within(rnd, file) });
    await call('preview_play', { path: file.path, startSeconds: 0, endSeconds: file.duration });
    await sleep(300 + Math.floor(rnd() * 300));
    await call('preview_pause', {});
  }
  await call('set_preview_rect', { x: 40, y: 40, width: 640, height: 360 });
}

(async () => {
  const config = await post('fixture_config', null);
  const folder = config.ok && config.ok.clip;
  const ready = await post('wait_for_backend_ready', null);
  if (!folder || !ready || !('ok' in ready)) {
    report('failed', { folder, ready });
    return;
  }
  report('ready', ready);
  const state = {};
  for (let n = 1; ; n += 1) {
    await round(n, folder, state);
    document.getElementById('status').textContent = `round ${n}`;
    report('round', { n, ...totals, failed, events, assets: (state.assets ?? []).length });
  }
})();
