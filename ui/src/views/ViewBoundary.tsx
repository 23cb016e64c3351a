// Keeps a failure while drawing one view inside that view: the view is replaced by a short note
// with a button that draws it again, and the rest of the window keeps working on the same project.

import { ErrorBoundary, type JSX, type ParentProps } from 'solid-js';

export const VIEW_FAILED_TEXT = 'This view could not be drawn.';
export const VIEW_RETRY_LABEL = 'Try again';

/** `name` names the view in the console line; `class` is added to the note (for its size). */
export function ViewBoundary(props: ParentProps<{ name: string; class?: string }>): JSX.Element {
  return (
    <ErrorBoundary
      fallback={(error: unknown, reset) => {
        console.error(`${props.name} view failed to draw:`, error);
        return (
          <div class={`view-failed ${props.class ?? ''}`} role="alert" data-view={props.name}>
            <span class="view-failed__text">{VIEW_FAILED_TEXT}</span>
            <button type="button" class="view-failed__retry" onClick={reset}>
              {VIEW_RETRY_LABEL}
            </button>
          </div>
        );
      }}
    >
      {props.children}
    </ErrorBoundary>
  );
}
