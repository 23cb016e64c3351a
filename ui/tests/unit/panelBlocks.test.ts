import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRoot } from 'solid-js';
import { breadcrumbPath, createFolderView, itemCount, itemCountText, searchFilter } from '../../src/panels/folderBrowsing';
import { keyMap } from '../../src/panels/keyMap';
import { createSelectionModel } from '../../src/panels/selectionModel';
import { formatMMSS } from '../../src/panels/timeFormat';

describe('MM:SS', () => {
  it.each([
    [0, '00:00'],
    [61.9, '01:01'],
    [3600, '60:00'],
    [5999.99, '99:59'],
    [6000, '100:00'],
    [-4, '00:00'],
    [NaN, '00:00'],
  ])('%d → %s', (s, text) => expect(formatMMSS(s)).toBe(text));
});

describe('search, counts and paths', () => {
  const items = [{ name: 'Beach Sunset', src: 'a.mp4' }, { name: 'Intro', src: 'BEACH.mov' }, { name: 'Outro', src: 'c.wav' }];
  it.each([
    ['blank query returns the list', '   ', ['Beach Sunset', 'Intro', 'Outro']],
    ['any getter matches, regardless of case', ' beach ', ['Beach Sunset', 'Intro']],
    ['no match', 'zzz', []],
  ])('%s', (_n, q, names) => {
    expect(searchFilter(items, q, (i) => i.name, (i) => i.src).map((i) => i.name)).toEqual(names);
  });

  const folders = [
    { id: 'a', name: 'A', parentId: null },
    { id: 'b', name: 'B', parentId: 'a' },
    { id: 'c', name: 'C', parentId: 'b' },
    { id: 'orphan', name: 'O', parentId: 'missing' },
    { id: 'x', name: 'X', parentId: 'y' },
    { id: 'y', name: 'Y', parentId: 'x' },
  ];
  it.each([
    ['root', null, []],
    ['nested', 'c', ['a', 'b', 'c']],
    ['a missing parent starts at the folder', 'orphan', ['orphan']],
    ['a cycle of parents ends', 'x', ['y', 'x']],
    ['an unknown folder', 'nope', []],
  ])('breadcrumb: %s', (_n, current, ids) => {
    expect(breadcrumbPath(folders, current).map((f) => f.id)).toEqual(ids);
  });

  it('counts direct children only, absent parent taken as the top level', () => {
    const clips = [{ parentId: 'a' }, { parentId: undefined }, {}, { parentId: 'b' }];
    expect(itemCount(null, folders, clips)).toBe(3);
    expect(itemCount('a', folders, clips)).toBe(2);
    expect([itemCountText(1), itemCountText(0), itemCountText(2)]).toEqual(['1 item', '0 items', '2 items']);
  });

  it('a folder view lists and filters the current folder and gives its path', () => {
    createRoot((dispose) => {
      const view = createFolderView(() => folders, () => 'a');
      expect(view.currentFolders().map((f) => f.id)).toEqual(['b']);
      view.setSearch('zz');
      expect(view.filteredFolders()).toEqual([]);
      expect(view.breadcrumb().map((f) => f.id)).toEqual(['a']);
      dispose();
    });
  });
});

describe('key map', () => {
  const press = (key: string, target: object = { tagName: 'DIV' }) => {
    const event = { key, target, preventDefault: vi.fn() };
    return event;
  };
  it.each([
    ['a mapped key', 'Delete', { tagName: 'DIV' }, true],
    ['an unmapped key keeps its default', 'a', { tagName: 'DIV' }, false],
    ['a key in an input', 'Delete', { tagName: 'INPUT' }, false],
    ['a key in a text area', 'Delete', { tagName: 'TEXTAREA' }, false],
    ['a key in content-editable', 'Delete', { tagName: 'P', isContentEditable: true }, false],
    ['inherited object keys are no handlers', 'toString', { tagName: 'DIV' }, false],
    // A modifier changes nothing: the key acts as the plain key.
    ['Ctrl held', 'Delete', { tagName: 'DIV' }, true, { ctrlKey: true }],
    ['Meta held', 'Delete', { tagName: 'DIV' }, true, { metaKey: true }],
    ['Alt held', 'Delete', { tagName: 'DIV' }, true, { altKey: true }],
    ['Shift held', 'Delete', { tagName: 'DIV' }, true, { shiftKey: true }],
    ['Ctrl held in an input', 'Delete', { tagName: 'INPUT' }, false, { ctrlKey: true }],
  ] as Array<[string, string, object, boolean, object?]>)('%s', (_n, key, target, handled, modifiers = {}) => {
    const handler = vi.fn();
    const props = keyMap({ Delete: handler });
    const event = Object.assign(press(key, target), modifiers);
    props.onKeyDown(event as unknown as KeyboardEvent);
    expect(props.tabIndex).toBe(0);
    expect(handler).toHaveBeenCalledTimes(handled ? 1 : 0);
    expect(event.preventDefault).toHaveBeenCalledTimes(handled ? 1 : 0);
  });
});

describe('selection model', () => {
  const none = { shiftKey: false, ctrlKey: false, metaKey: false };
  const shift = { ...none, shiftKey: true };
  const ctrl = { ...none, ctrlKey: true };
  const meta = { ...none, metaKey: true };
  let order: string[];
  let selection: Set<string>;
  const model = () =>
    createSelectionModel(() => order, () => selection, (s) => void (selection = s));

  beforeEach(() => {
    order = ['a', 'b', 'c', 'd', 'e'];
    selection = new Set();
  });

  it.each([
    ['a plain click selects the item alone', [['c', none]], ['c']],
    ['shift without an anchor selects the item alone', [['c', shift]], ['c']],
    ['shift selects the range from the anchor, both ends', [['b', none], ['d', shift]], ['b', 'c', 'd']],
    ['shift backwards', [['d', none], ['b', shift]], ['b', 'c', 'd']],
    ['shift keeps the anchor', [['b', none], ['d', shift], ['a', shift]], ['a', 'b']],
    ['ctrl toggles and moves the anchor', [['a', none], ['a', ctrl], ['c', ctrl], ['e', shift]], ['c', 'd', 'e']],
    ['meta toggles like ctrl', [['a', meta], ['b', meta]], ['a', 'b']],
  ] as const)('%s', (_n, clicks, expected) => {
    const m = model();
    for (const [id, e] of clicks) m.handleItemClick(id, e);
    expect([...selection].sort()).toEqual(expected);
  });

  it('shift on an item no longer shown selects it alone', () => {
    const m = model();
    m.handleItemClick('a', none);
    order = ['b', 'c'];
    m.handleItemClick('c', shift);
    expect([...selection]).toEqual(['c']);
    m.clearSelection();
    expect(m.isSelected('c')).toBe(false);
  });

  describe('marquee', () => {
    const realWindow = (globalThis as { window?: unknown }).window;
    beforeEach(() => {
      (globalThis as { window?: unknown }).window = new EventTarget();
    });
    afterEach(() => {
      (globalThis as { window?: unknown }).window = realWindow;
    });

    const tile = (id: string, left: number) => ({
      dataset: { selectId: id },
      getBoundingClientRect: () => ({ left, right: left + 40, top: 0, bottom: 40 }),
    });
    const grid = { querySelectorAll: () => [tile('a', 0), tile('b', 50), tile('c', 100)] };
    const down = (extra: object = {}) => ({ button: 0, target: grid, currentTarget: grid, clientX: 5, clientY: 60, ctrlKey: false, metaKey: false, preventDefault: vi.fn(), ...extra });
    const move = (x: number, y: number) => window.dispatchEvent(Object.assign(new Event('pointermove'), { clientX: x, clientY: y }));
    const up = () => window.dispatchEvent(new Event('pointerup'));

    it.each([
      ['a press and release without moving clears and draws nothing', {}, [[7, 62]], [], null],
      ['a drag selects what the box touches', {}, [[7, 62], [60, 30]], ['a', 'b'], { left: 5, top: 30, width: 55, height: 30 }],
      ['with ctrl the selection before is kept', { ctrlKey: true }, [[40, 10]], ['a', 'e'], { left: 5, top: 10, width: 35, height: 50 }],
      ['items leave again as the box shrinks', {}, [[120, 10], [30, 10]], ['a'], { left: 5, top: 10, width: 25, height: 50 }],
    ])('%s', (_n, mods, moves, expected, rect) => {
      createRoot((dispose) => {
        selection = new Set(['e']);
        const m = model();
        m.handleGridPointerDown(down(mods) as unknown as PointerEvent);
        for (const [x, y] of moves) move(x!, y!);
        expect(m.marqueeRect()).toEqual(rect);
        expect([...selection].sort()).toEqual(expected);
        up();
        expect(m.marqueeRect()).toBeNull();
        move(200, 200);
        expect([...selection].sort()).toEqual(expected);
        dispose();
      });
    });

    it.each([
      ['a secondary button', { button: 2 }],
      ['a press on an item', { target: {} }],
    ])('%s starts nothing', (_n, extra) => {
      selection = new Set(['e']);
      model().handleGridPointerDown(down(extra) as unknown as PointerEvent);
      expect([...selection]).toEqual(['e']);
    });
  });
});
