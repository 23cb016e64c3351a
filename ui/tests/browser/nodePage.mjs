// The node page as a member uses it in the cloud tests: a clip's graph opened from the Edit page,
// nodes added through the Add Node menu, and the cards of a graph's records.

/** The cards of the records (versions) of the graph shown. */
export const recordCards = (page) => page.locator('.node-graph-editor__record');

/** Selects a clip in the timeline of the Edit page and opens its graph on the node page. */
export async function openGraphOf(page, clipId) {
  await page.locator('.bottom-nav__item', { hasText: 'Edit' }).click();
  await page.locator(`.timeline-clip[data-select-id="${clipId}"]`).click();
  await page.locator('.properties__clip-name').waitFor();
  await page.locator('.bottom-nav__item', { hasText: 'Vezovi' }).click();
  await page.locator('.node-graph-editor__viewport').waitFor();
}

/** Adds a node of `kind` through the Add Node menu and waits until the graph shows one. */
export async function addNode(page, kind) {
  await page.locator('.node-graph-editor__toolbar-btn', { hasText: 'Add Node' }).click();
  await page.locator(`[data-add-node-kind="${kind}"]`).click();
  await page.locator(`.node-graph-node[data-node-kind="${kind}"]`).waitFor();
}

/**
 * Writes, on `page`, a video track with clip one (graph Look) and clip two (graph Grade), and waits
 * until each of `pages` shows clip two. Gives the ids: { look, grade, one, two }.
 */
export async function twoGraphedClips(page, pages) {
  const ids = await page.evaluate(() => {
    const { timeline, nodeGraph } = window.__veltoTest.actions;
    const track = timeline.addTrack('video');
    const look = nodeGraph.createGraph('Look');
    const grade = nodeGraph.createGraph('Grade');
    const clip = (name, startFrame) =>
      timeline.addClip(track, { type: 'video', assetId: 'h', name, startFrame, inPoint: 0, outPoint: 48, speed: 1, keyframes: {} }).id;
    const one = clip('one', 0);
    const two = clip('two', 120);
    timeline.setClipNodeGraph(track, one, look);
    timeline.setClipNodeGraph(track, two, grade);
    return { look, grade, one, two };
  });
  for (const p of pages) await p.locator(`.timeline-clip[data-select-id="${ids.two}"]`).waitFor();
  return ids;
}
