// The browser panels of the Media and Edit pages and their cards, found by what they show.

export const libraryPanel = (page) => page.locator('.library.browser-panel');
export const mediaPanel = (page) => page.locator('.media.browser-panel');
/** A pattern that takes `name` whole. */
export const exactly = (name) => new RegExp(`^${name}$`);
/** The cards of class `cls` in `panel` whose name is `name`, whole. */
export const byName = (panel, cls, name) => panel.locator(`.${cls}`, { has: panel.page().locator('.browser-card__name', { hasText: exactly(name) }) });
export const clipCard = (panel, name) => byName(panel, 'library-clip', name);
export const folderTile = (panel, name) => byName(panel, 'browser-folder-tile', name);
