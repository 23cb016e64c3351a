import { createEffect, createMemo, createSignal, on, onCleanup, Show, type Accessor } from 'solid-js';
import type { Clip, Transform } from '../model/types';
import { timelineActions } from '../store/actions/timeline';
import { editorState } from '../store/editorState';
import { mirror } from '../store/mirror';
import { playbackStore } from '../store/playback';
import type { TransformProp } from '../timeline/keyframes';
import {
  gizmoGeometry,
  movedTransform,
  rotatedTransform,
  scaledTransform,
  type Corner,
  type GizmoGeometry,
  type Rect,
} from './gizmoGeometry';
import { shownTransform } from './selectedClip';

export interface TransformGizmoProps {
  rect: Accessor<Rect | undefined>;
  containerRect: Accessor<Rect | undefined>;
  trackId: string;
  /** The copy of the track (its document element) the clip lies on, where collaborators left several. */
  copy?: object;
  clip: Clip;
  frameW: number;
  frameH: number;
  selected: boolean;
  onSelect: (event: PointerEvent) => void;
}

type Drag = { kind: 'move' } | { kind: 'scale'; corner: Corner } | { kind: 'rotate' };

const CORNERS: readonly Corner[] = ['tl', 'tr', 'bl', 'br'];

// One clip's box over the preview: a press selects it; once selected, its body moves the clip,
// its corners scale it and its round handle turns it. A drag shows its transform at once and
// writes it on release; the engine's next report then takes over.
export function TransformGizmo(props: TransformGizmoProps) {
  const [live, setLive] = createSignal<Transform | undefined>();
  const reported = () => playbackStore.activeClips[props.clip.id]?.transform;

  // Live values give way whenever the engine reports another transform for this clip, or the
  // gizmo comes to show another clip.
  const dropKey = createMemo(() => `${props.clip.id}\n${JSON.stringify(reported() ?? null)}`);
  createEffect(on(dropKey, () => setLive(undefined), { defer: true }));

  const geometry = createMemo<GizmoGeometry | undefined>(() => {
    const rect = props.rect();
    if (!rect) return undefined;
    const t = live() ?? shownTransform(props.clip);
    return gizmoGeometry(rect, mirror.project, { width: props.frameW, height: props.frameH }, t);
  });

  let cleanupDrag: (() => void) | undefined;
  onCleanup(() => cleanupDrag?.());

  const startDrag = (e: PointerEvent, drag: Drag) => {
    const g = geometry();
    if (!g) return;
    e.stopPropagation();
    e.preventDefault();
    const t0 = { ...g.transform };
    const startX = e.clientX;
    const startY = e.clientY;
    const a0 = Math.atan2(startY - g.centerY, startX - g.centerX);
    let last: Partial<Transform> | undefined;

    const apply = (ev: PointerEvent) => {
      const dx = (ev.clientX - startX) / g.pxPerUnit;
      const dy = (ev.clientY - startY) / g.pxPerUnit;
      let changed: Partial<Transform>;
      if (drag.kind === 'move') changed = movedTransform(t0, dx, dy);
      else if (drag.kind === 'scale') {
        changed = scaledTransform(g, t0, drag.corner, dx, dy, editorState.timeline.lockAspectRatio || ev.shiftKey);
      } else changed = rotatedTransform(t0, a0, Math.atan2(ev.clientY - g.centerY, ev.clientX - g.centerX));
      last = changed;
      setLive({ ...t0, ...changed });
    };
    const up = (ev: PointerEvent) => {
      cleanupDrag?.();
      if (last) {
        timelineActions.setClipProperties(props.trackId, props.clip.id, last as Partial<Record<TransformProp, number>>, props.copy);
      }
      apply(ev);
    };
    cleanupDrag = () => {
      window.removeEventListener('pointermove', apply);
      window.removeEventListener('pointerup', up);
      cleanupDrag = undefined;
    };
    window.addEventListener('pointermove', apply);
    window.addEventListener('pointerup', up);
  };

  const onBodyDown = (e: PointerEvent) => {
    if (!props.selected) {
      e.stopPropagation();
      props.onSelect(e);
      return;
    }
    startDrag(e, { kind: 'move' });
  };

  return (
    <Show when={geometry()}>
      {(g) => (
        <div
          classList={{
            'transform-gizmo': true,
            'transform-gizmo--selected': props.selected,
            'transform-gizmo--inactive': !props.selected,
          }}
          data-clip-id={props.clip.id}
          style={{
            left: `${g().centerX - props.rect()!.left}px`,
            top: `${g().centerY - props.rect()!.top}px`,
            width: `${g().width}px`,
            height: `${g().height}px`,
            transform: `translate(-50%, -50%) rotate(${g().rotation}deg)`,
          }}
        >
          <div class="transform-gizmo__body" onPointerDown={onBodyDown} />
          <Show when={props.selected}>
            <div class="transform-gizmo__rotate-line" />
            <div
              class="transform-gizmo__handle transform-gizmo__handle--rotate"
              onPointerDown={(e) => startDrag(e, { kind: 'rotate' })}
            />
            {CORNERS.map((corner) => (
              <div
                class={`transform-gizmo__handle transform-gizmo__handle--${corner}`}
                onPointerDown={(e) => startDrag(e, { kind: 'scale', corner })}
              />
            ))}
          </Show>
        </div>
      )}
    </Show>
  );
}
