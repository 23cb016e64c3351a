// The timeline's video lanes as the pick tests use them: a clip's element on one lane (a track
// can be drawn on several lanes when it has copies), dragged along it by the pointer.

/** The element of clip `id` on video lane `lane` (0 the first). */
export const clipOnLane = (page, lane, id) => page.locator('.timeline__pane--video .timeline__lane').nth(lane).locator(`[data-select-id="${id}"]`);

/** Drags the clip element by `dx` pixels along its lane, from a point the ruler above the lanes does not cover. */
export async function drag(page, locator, dx) {
  await locator.scrollIntoViewIfNeeded();
  const b = await locator.boundingBox();
  const [x, y] = [b.x + b.width / 2, b.y + b.height * 0.8];
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x + dx, y, { steps: 5 });
  await page.mouse.up();
}
