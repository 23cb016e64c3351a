import { mirror } from '../store/mirror';

// The transparent hole over the engine's drawing, at the project's aspect ratio.
export function PreviewContainer() {
  return (
    <div class="preview-container">
      <div
        class="preview"
        style={{
          'aspect-ratio': `${mirror.project.width} / ${mirror.project.height}`,
          '--preview-aspect': String(mirror.project.width / mirror.project.height),
        }}
      />
    </div>
  );
}
