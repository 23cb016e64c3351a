import { createSignal, onCleanup, onMount, untrack } from 'solid-js';
import * as engine from '../engine/commands';
import { GizmoLayer } from '../properties/GizmoLayer';
import type { Rect } from '../properties/gizmoGeometry';
import { usePreviewSession } from '../sourcePreview/PreviewSessionProvider';
import { playbackActions } from '../store/actions/playback';
import { editorState } from '../store/editorState';
import { mirror } from '../store/mirror';
import { playbackStore } from '../store/playback';
import { physicalRect } from './previewRect';

// The transparent hole over the engine's drawing, at the project's aspect ratio. It reports its
// rectangle in physical pixels whenever its size, the container's size or the window changes.
export function PreviewContainer() {
  const session = usePreviewSession();
  let container!: HTMLDivElement;
  let box!: HTMLDivElement;
  let frame: number | undefined;
  // The box's and the container's client rectangles as last measured, for the clips' boxes.
  const [boxRect, setBoxRect] = createSignal<Rect | undefined>();
  const [containerRect, setContainerRect] = createSignal<Rect | undefined>();
  const rectOf = (r: DOMRect): Rect => ({ left: r.left, top: r.top, width: r.width, height: r.height });

  const measure = () => {
    if (!box) return;
    const client = box.getBoundingClientRect();
    setBoxRect(rectOf(client));
    setContainerRect(rectOf(container.getBoundingClientRect()));
    const r = physicalRect(client, window.devicePixelRatio);
    void engine.setPreviewRect(r.x, r.y, r.width, r.height).catch(() => {});
  };

  // Any number of requests before the next animation frame give one measurement.
  const requestMeasure = () => {
    if (frame !== undefined) return;
    frame = requestAnimationFrame(() => {
      frame = undefined;
      measure();
    });
  };

  onMount(() => {
    void engine.clearPreview().catch(() => {});
    measure();
    untrack(() => {
      // After a source frame still being fetched, which would otherwise be drawn over the timeline's.
      if (editorState.activePage === 'edit') {
        void session
          .seeksSettled()
          .then(() => playbackActions.seekTo(untrack(() => playbackStore.playback.currentFrame)));
      }
      else if (editorState.activePage === 'media') session.scrubPreview(session.previewTime());
    });
    const observer = new ResizeObserver(requestMeasure);
    observer.observe(box);
    observer.observe(container);
    window.addEventListener('resize', requestMeasure);
    onCleanup(() => {
      observer.disconnect();
      window.removeEventListener('resize', requestMeasure);
      if (frame !== undefined) cancelAnimationFrame(frame);
      if (playbackStore.playback.isPlaying) void playbackActions.pause();
      session.stopPreview();
    });
  });

  return (
    <div class="preview-container" ref={container}>
      <div
        class="preview"
        ref={box}
        style={{
          'aspect-ratio': `${mirror.project.width} / ${mirror.project.height}`,
          '--preview-aspect': String(mirror.project.width / mirror.project.height),
        }}
      >
        <GizmoLayer rect={boxRect} containerRect={containerRect} />
      </div>
    </div>
  );
}
