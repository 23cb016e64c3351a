import { For, Show } from 'solid-js';
import { formatMMSS } from '../panels/timeFormat';
import { editorState } from '../store/editorState';
import { pressLoop, pressRuler } from './pointerEditing';
import { useTimeline } from './timelineContext';
import { contentPx, frameToPx, MAX_CONTENT_PX, tickStep, tickTimes } from './viewMetrics';

/**
 * The time ruler with its ticks and the loop bar; a press scrubs, a press on the loop drags it.
 * Only the ticks in view are drawn, so a long timeline costs no more than a short one.
 */
export function TimelineRuler(props: { ref: (el: HTMLDivElement) => void; onScroll: (e: Event) => void }) {
  const ctx = useTimeline();
  let box!: HTMLDivElement;
  const step = () => tickStep(ctx.scale());
  const px = (frame: number) => contentPx(frameToPx(frame, ctx.fps(), ctx.scale()));
  /** The loop bar within the drawable content. */
  const bar = (inFrame: number, outFrame: number) => {
    const left = px(inFrame);
    return { left, width: Math.min(px(outFrame - inFrame), MAX_CONTENT_PX - left) };
  };
  const ticks = () => {
    const scale = ctx.scale();
    const from = ctx.scrollX() / scale;
    return tickTimes(ctx.contentWidth() / scale, step(), from, from + ctx.visibleWidth() / scale);
  };
  return (
    <div
      class="timeline__ruler-scroll"
      ref={(el) => {
        box = el;
        props.ref(el);
      }}
      onScroll={(e) => props.onScroll(e)}
      onPointerDown={(e) => pressRuler(ctx, e, box)}
    >
      <div class="timeline__ruler" style={{ width: `${ctx.contentWidth()}px` }}>
        <For each={ticks()}>
          {(t) => (
            <div class="timeline__tick" style={{ left: `${t * ctx.scale()}px` }}>
              <span class="timeline__tick-label">{formatMMSS(t)}</span>
            </div>
          )}
        </For>
        <Show when={editorState.timeline.loopRegion}>
          {(region) => (
            <div
              class="timeline__loop-bar"
              title="Drag to move the loop region"
              style={{
                left: `${bar(region().inFrame, region().outFrame).left}px`,
                width: `${bar(region().inFrame, region().outFrame).width}px`,
              }}
              onPointerDown={(e) => pressLoop(ctx, e, 'bar')}
            >
              <div
                class="timeline__loop-handle timeline__loop-handle--in"
                title="Drag to set the loop region's start"
                onPointerDown={(e) => pressLoop(ctx, e, 'in')}
              />
              <div
                class="timeline__loop-handle timeline__loop-handle--out"
                title="Drag to set the loop region's end"
                onPointerDown={(e) => pressLoop(ctx, e, 'out')}
              />
            </div>
          )}
        </Show>
      </div>
    </div>
  );
}
