// The page's controls follow the pointer through pointer events (pointerdown, then pointermove and
// pointerup on the window). After a drag and drop, WebKit keeps the mouse's pointer cancelled
// until it sees a release of the button; the drop's release goes to the toolkit's drag, not to
// the page, so the next press reaches the page as mouse events alone: no pointerdown, and no
// pointermove or pointerup until that press is released. The first click on the ruler after a
// library drop would do nothing.
//
// This stands in for the missing events: a mousedown that no pointerdown came before is sent
// again to its target as a pointerdown, and the moves and the release of that press as pointermove
// and pointerup (or as a pointercancel when a drag takes the press over). A pointerdown that the
// page prevents keeps the mousedown's default from acting too, as a prevented pointerdown does for
// the mouse events after it. A pointerup or pointercancel of the web view's own ends the stand-in,
// so a press never ends twice; a move the web view might send beside ours is at the same place.

/** The pointer id browsers give the mouse. */
const MOUSE_POINTER_ID = 1;

type StandInType = 'pointerdown' | 'pointermove' | 'pointerup' | 'pointercancel';

function pointerEventFor(type: StandInType, e: MouseEvent): PointerEvent {
  return new PointerEvent(type, {
    bubbles: true,
    cancelable: true,
    composed: true,
    view: e.view,
    screenX: e.screenX,
    screenY: e.screenY,
    clientX: e.clientX,
    clientY: e.clientY,
    ctrlKey: e.ctrlKey,
    shiftKey: e.shiftKey,
    altKey: e.altKey,
    metaKey: e.metaKey,
    // A move changes no button.
    button: type === 'pointermove' ? -1 : e.button,
    buttons: e.buttons,
    pointerId: MOUSE_POINTER_ID,
    pointerType: 'mouse',
    isPrimary: true,
    width: 1,
    height: 1,
    pressure: e.buttons !== 0 ? 0.5 : 0,
  });
}

/** Starts standing in on `win`; the returned function stops it. */
export function startPointerStandIn(win: Window = window): () => void {
  /** A pointerdown of the web view's own came for the press under way. */
  let pointerPressed = false;
  /** Mouse events of a press are being sent again as pointer events. */
  let standingIn = false;
  /** One of ours is being dispatched: the listeners below leave it alone. */
  let dispatching = false;

  const dispatchFor = (type: StandInType, e: MouseEvent) => {
    const target = e.target;
    if (!(target instanceof Node)) return;
    const event = pointerEventFor(type, e);
    dispatching = true;
    try {
      target.dispatchEvent(event);
    } finally {
      dispatching = false;
    }
    if (event.defaultPrevented) e.preventDefault();
  };

  const onPointerDown = () => {
    if (dispatching) return;
    pointerPressed = true;
    standingIn = false;
  };
  const onPointerEnd = () => {
    if (dispatching) return;
    pointerPressed = false;
    standingIn = false;
  };
  // A drag takes the press over: its pointer is cancelled, and its release never reaches the page.
  const onDragStart = (e: DragEvent) => {
    pointerPressed = false;
    if (!standingIn) return;
    standingIn = false;
    dispatchFor('pointercancel', e);
  };
  const onMouseDown = (e: MouseEvent) => {
    if (pointerPressed || standingIn) return;
    standingIn = true;
    dispatchFor('pointerdown', e);
  };
  const onMouseMove = (e: MouseEvent) => {
    if (standingIn) dispatchFor('pointermove', e);
  };
  const onMouseUp = (e: MouseEvent) => {
    if (!standingIn) return;
    standingIn = false;
    dispatchFor('pointerup', e);
  };

  const listeners: Array<[string, (e: never) => void]> = [
    ['pointerdown', onPointerDown],
    ['pointerup', onPointerEnd],
    ['pointercancel', onPointerEnd],
    ['dragstart', onDragStart],
    ['mousedown', onMouseDown],
    ['mousemove', onMouseMove],
    ['mouseup', onMouseUp],
  ];
  // Capturing on the window: seen before any handler of the page can stop them.
  for (const [type, listener] of listeners) win.addEventListener(type, listener as EventListener, true);
  return () => {
    for (const [type, listener] of listeners) win.removeEventListener(type, listener as EventListener, true);
  };
}
