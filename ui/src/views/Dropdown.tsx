import { createSignal, Show, type JSX } from 'solid-js';
import { Portal } from 'solid-js/web';
import { menuPosition, type MenuPosition } from './menuPosition';

export interface DropdownProps {
  trigger: JSX.Element;
  triggerClass?: string;
  align?: string;
  children: (close: () => void) => JSX.Element;
}


export function Dropdown(props: DropdownProps) {
  const [open, setOpen] = createSignal(false);
  const [pos, setPos] = createSignal<MenuPosition>({ top: 0, left: 0 });
  let button!: HTMLButtonElement;
  const close = () => setOpen(false);

  const onClick = () => {
    if (!open()) {
      // Measured once when the menu opens; it does not follow scrolling or resizing.
      setPos(menuPosition(button.getBoundingClientRect(), props.align, window.innerWidth));
    }
    setOpen((o) => !o);
  };

  return (
    <div class="ui-dropdown">
      <button
        ref={button}
        type="button"
        class={props.triggerClass ?? 'ui-dropdown__trigger'}
        onClick={onClick}
      >
        {props.trigger}
      </button>
      <Show when={open()}>
        <Portal>
          <div class="ui-dropdown__backdrop" onClick={close} />
          <div
            class="ui-dropdown__menu"
            style={{
              top: `${pos().top}px`,
              left: pos().left !== undefined ? `${pos().left}px` : undefined,
              right: pos().right !== undefined ? `${pos().right}px` : undefined,
            }}
          >
            {props.children(close)}
          </div>
        </Portal>
      </Show>
    </div>
  );
}
