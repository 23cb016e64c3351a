// Test seam of the program's window suites: when the shell starts the page with
// window.__veltoLayoutProbe set (only while VELTO_TEST_LAYOUT is set for the program, see
// src/platform/web_page.h), the page logs one line "VELTO_LAYOUT <json>" to the console, which
// WebKit writes to the program's standard error, whenever what it shows of the elements below
// changed. A test finds where to move the pointer from these rectangles (CSS pixels of the window)
// and reads what the page shows, without running any script in it. Otherwise this module does
// nothing.

declare global {
  interface Window {
    __veltoLayoutProbe?: boolean;
  }
}

/** One element as the probe reports it. */
export interface ProbedElement {
  x: number;
  y: number;
  w: number;
  h: number;
  text: string;
  /** An input's value; empty for other elements. */
  value: string;
  title: string;
  cls: string;
  data: Record<string, string>;
}

/** What the probe reports, by name: every element of the name's selector, in document order. */
export const PROBED: Readonly<Record<string, string>> = {
  nav: '.bottom-nav__item',
  button: 'button',
  asset: '.media-asset',
  assetThumb: '.media-asset__thumb-img',
  preview: '.preview',
  libraryClip: '.library-clip',
  lane: '.timeline__lane',
  clip: '.timeline [data-select-id]',
  dropGhost: '.timeline-clip-ghost',
  playhead: '.timeline__playhead',
  ruler: '.timeline__ruler-scroll',
  setting: '.settings__number-input',
  transportTime: '.playback-transport__time',
  menuItem: '.ui-dropdown__item, [data-add-node-kind]',
  graphViewport: '.node-graph-editor__viewport',
  node: '.node-graph-node',
  socket: '[data-socket-name]',
  field: '.node-graph-node__field-number, .node-graph-node__field-text',
  graphError: '.node-graph-editor__error-banner, .node-graph-node__warning',
  graphStatus: '.node-graph-editor__status',
  toast: '.toast',
};

/** Where the page last saw the pointer, in CSS pixels of the window; `buttons` as MouseEvent's. */
export interface ProbedPointer {
  x: number;
  y: number;
  buttons: number;
}

/** Texts are cut to this many characters: enough for a message that names a few files. */
const TEXT_LIMIT = 240;
const INTERVAL_MS = 100;

function describe(e: Element): ProbedElement {
  const r = e.getBoundingClientRect();
  const data: Record<string, string> = {};
  if (e instanceof HTMLElement || e instanceof SVGElement) Object.assign(data, e.dataset);
  return {
    x: Math.round(r.x),
    y: Math.round(r.y),
    w: Math.round(r.width),
    h: Math.round(r.height),
    text: (e.textContent ?? '').trim().slice(0, TEXT_LIMIT),
    value: e instanceof HTMLInputElement ? e.value.slice(0, TEXT_LIMIT) : '',
    title: e.getAttribute('title') ?? '',
    cls: e.getAttribute('class') ?? '',
    data,
  };
}

/** The elements of every probed name as they are now; hidden ones (no box) are left out. */
export function probeLayout(root: ParentNode = document): Record<string, ProbedElement[]> {
  const out: Record<string, ProbedElement[]> = {};
  for (const [name, selector] of Object.entries(PROBED)) {
    out[name] = [...root.querySelectorAll(selector)].map(describe).filter((d) => d.w > 0 || d.h > 0);
  }
  return out;
}

// Pointer and mouse events both: a press whose pointer event is cancelled still gives mouse events,
// and one whose mouse events are held back still gives pointer events. A drag and drop gives
// neither until it ends: its drag events carry the pointer, with the button still held.
const POINTER_EVENTS = ['pointermove', 'pointerdown', 'pointerup', 'mousemove', 'mousedown', 'mouseup'];
const DRAG_EVENTS = ['dragover', 'drop', 'dragend'];

/**
 * Follows the pointer on `target` from before any handler of the page sees it (capturing, never
 * cancelling); the getter gives the latest, null before the first event.
 */
export function watchPointer(target: EventTarget = window): () => ProbedPointer | null {
  let pointer: ProbedPointer | null = null;
  const seen = (e: MouseEvent, buttons: number): void => {
    pointer = { x: Math.round(e.clientX), y: Math.round(e.clientY), buttons };
  };
  const options = { capture: true, passive: true };
  for (const type of POINTER_EVENTS) {
    target.addEventListener(type, (e) => seen(e as MouseEvent, (e as MouseEvent).buttons), options);
  }
  for (const type of DRAG_EVENTS) {
    target.addEventListener(
      type,
      (e) => seen(e as MouseEvent, type === 'dragover' ? (pointer?.buttons ?? 0) : 0),
      options,
    );
  }
  return () => pointer;
}

/** Starts reporting when the shell asked for it; returns whether it did. */
export function startLayoutProbe(): boolean {
  if (window.__veltoLayoutProbe !== true) return false;
  const pointer = watchPointer();
  let last = '';
  setInterval(() => {
    const text = JSON.stringify({ ...probeLayout(), pointer: pointer() });
    if (text === last) return;
    last = text;
    console.log(`VELTO_LAYOUT ${text}`);
  }, INTERVAL_MS);
  return true;
}
