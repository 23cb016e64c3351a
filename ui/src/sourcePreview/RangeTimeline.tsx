import { createEffect, createSignal, on, onCleanup, Show } from 'solid-js';
import {
  bandOnBar,
  barPercent,
  dragIn,
  dragOut,
  dragPlayhead,
  fractionOf,
  fullWindow,
  inView,
  minimapCentred,
  minimapMoved,
  minimapPercent,
  zoomed,
  type MinimapGrip,
  type RangeWindow,
} from './rangeView';
import type { TrimRange } from './previewSession';

export interface RangeTimelineProps {
  duration: number;
  inPoint: number;
  outPoint: number;
  playhead?: number;
  onChange: (range: TrimRange) => void;
  onScrub: (seconds: number) => void;
}

// A zoomable bar over one source with in and out handles and a playhead, and a minimap of the
// whole source that shows and moves the zoomed window.
export function RangeTimeline(props: RangeTimelineProps) {
  let bar!: HTMLDivElement;
  let minimap!: HTMLDivElement;
  const [view, setView] = createSignal<RangeWindow>(fullWindow(props.duration));
  createEffect(on(() => props.duration, (d) => setView(fullWindow(d)), { defer: true }));

  // One drag at a time; its window listeners go when it ends or when the bar is removed.
  let endDrag: (() => void) | undefined;
  const follow = (move: (e: PointerEvent) => void) => {
    endDrag?.();
    const up = () => endDrag?.();
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    endDrag = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      endDrag = undefined;
    };
  };
  onCleanup(() => endDrag?.());

  const barTime = (e: { clientX: number }) => {
    const w = view();
    return w.start + fractionOf(e.clientX, bar.getBoundingClientRect()) * w.length;
  };
  const minimapTime = (e: { clientX: number }) => fractionOf(e.clientX, minimap.getBoundingClientRect()) * props.duration;

  const startHandle = (which: 'in' | 'out') => (e: PointerEvent) => {
    e.preventDefault();
    e.stopPropagation();
    follow((m) => {
      const t = barTime(m);
      if (which === 'in') props.onChange({ inPoint: dragIn(t, props.outPoint), outPoint: props.outPoint });
      else props.onChange({ inPoint: props.inPoint, outPoint: dragOut(t, props.inPoint, props.duration) });
    });
  };
  const startPlayhead = (e: PointerEvent) => {
    e.preventDefault();
    e.stopPropagation();
    props.onScrub(props.playhead ?? props.inPoint);
    follow((m) => props.onScrub(dragPlayhead(barTime(m), props.inPoint, props.outPoint)));
  };

  const onWheel = (e: WheelEvent) => {
    e.preventDefault();
    if (!(props.duration > 0)) return;
    setView(zoomed(view(), fractionOf(e.clientX, bar.getBoundingClientRect()), e.deltaY, props.duration));
  };

  const startMinimap = (grip: MinimapGrip | 'centre') => (e: PointerEvent) => {
    e.preventDefault();
    e.stopPropagation();
    let held: MinimapGrip;
    if (grip === 'centre') {
      const c = minimapCentred(view(), minimapTime(e), props.duration);
      setView(c.window);
      held = c.grip;
    } else held = grip.kind === 'pan' ? { kind: 'pan', offset: minimapTime(e) - view().start } : grip;
    follow((m) => setView(minimapMoved(view(), held, minimapTime(m), props.duration)));
  };

  const band = () => bandOnBar(props.inPoint, props.outPoint, view());
  const at = (t: number) => `${barPercent(t, view())}%`;
  const mm = (t: number) => `${minimapPercent(t, props.duration)}%`;

  return (
    <div class="range-timeline-wrap">
      <div
        class="range-timeline"
        ref={bar}
        title="Scroll to zoom, double-click to reset"
        onWheel={onWheel}
        onDblClick={() => setView(fullWindow(props.duration))}
      >
        <div class="range-timeline__track" />
        <Show when={band()}>
          {(b) => <div class="range-timeline__selection" style={{ left: `${b().left}%`, width: `${b().width}%` }} />}
        </Show>
        <Show when={inView(props.inPoint, view())}>
          <div class="range-timeline__handle range-timeline__handle--in" style={{ left: at(props.inPoint) }} onPointerDown={startHandle('in')} />
        </Show>
        <Show when={inView(props.outPoint, view())}>
          <div class="range-timeline__handle range-timeline__handle--out" style={{ left: at(props.outPoint) }} onPointerDown={startHandle('out')} />
        </Show>
        <Show when={props.playhead !== undefined && inView(props.playhead, view())}>
          <div class="range-timeline__playhead" style={{ left: at(props.playhead ?? 0) }} onPointerDown={startPlayhead}>
            <div class="range-timeline__playhead-knob" />
          </div>
        </Show>
      </div>
      <div class="range-timeline-minimap" ref={minimap} onPointerDown={startMinimap('centre')}>
        <div class="range-timeline-minimap__track" />
        <div
          class="range-timeline-minimap__selection"
          style={{ left: mm(props.inPoint), width: `${Math.max(0, minimapPercent(props.outPoint, props.duration) - minimapPercent(props.inPoint, props.duration))}%` }}
        />
        <div
          class="range-timeline-minimap__viewport"
          style={{ left: mm(view().start), width: `${minimapPercent(view().length, props.duration)}%` }}
          onPointerDown={startMinimap({ kind: 'pan', offset: 0 })}
        >
          <div class="range-timeline-minimap__edge range-timeline-minimap__edge--start" onPointerDown={startMinimap({ kind: 'start' })} />
          <div class="range-timeline-minimap__edge range-timeline-minimap__edge--end" onPointerDown={startMinimap({ kind: 'end' })} />
        </div>
      </div>
    </div>
  );
}
