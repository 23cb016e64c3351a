import { describe, expect, it } from 'vitest';
import { watchPointer } from '../../src/layoutProbe';

// A mouse event as the probe reads it: its type, place and held buttons.
function mouse(type: string, clientX: number, clientY: number, buttons: number): Event {
  return Object.assign(new Event(type), { clientX, clientY, buttons });
}

describe('the layout probe follows the pointer', () => {
  it('is null before the first event', () => {
    expect(watchPointer(new EventTarget())()).toBeNull();
  });

  it.each([
    ['a move, rounded', [mouse('mousemove', 10.4, 20.6, 0)], { x: 10, y: 21, buttons: 0 }],
    ['a press', [mouse('mousemove', 5, 5, 0), mouse('pointerdown', 5, 5, 1)], { x: 5, y: 5, buttons: 1 }],
    ['a press without pointer events', [mouse('mousedown', 5, 5, 1)], { x: 5, y: 5, buttons: 1 }],
    ['a release', [mouse('pointerdown', 5, 5, 1), mouse('mouseup', 5, 5, 0)], { x: 5, y: 5, buttons: 0 }],
    ['a drag and drop keeps the button', [mouse('pointerdown', 5, 5, 1), mouse('dragover', 90, 40, 0)], { x: 90, y: 40, buttons: 1 }],
    ['its drop lets go', [mouse('pointerdown', 5, 5, 1), mouse('dragover', 90, 40, 0), mouse('drop', 91, 40, 1)], { x: 91, y: 40, buttons: 0 }],
    ['a cancelled one too', [mouse('pointerdown', 5, 5, 1), mouse('dragend', 7, 8, 1)], { x: 7, y: 8, buttons: 0 }],
  ])('%s', (_, events, expected) => {
    const target = new EventTarget();
    const pointer = watchPointer(target);
    for (const e of events) target.dispatchEvent(e);
    expect(pointer()).toEqual(expected);
  });
});
