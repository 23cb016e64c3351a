import { Show, type Accessor } from 'solid-js';
import type { MarqueeRect } from './selectionModel';

/** The rubber band of a marquee selection, fixed in the viewport. */
export function MarqueeOverlay(props: { rect: Accessor<MarqueeRect | null> }) {
  return (
    <Show when={props.rect()}>
      {(r) => (
        <div
          class="ui-marquee"
          style={{ left: `${r().left}px`, top: `${r().top}px`, width: `${r().width}px`, height: `${r().height}px` }}
        />
      )}
    </Show>
  );
}
