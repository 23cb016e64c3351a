import { X } from 'lucide-solid';
import { Show, type JSX, type ParentProps } from 'solid-js';
import { cutTooltip, shownName } from '../model/shownName';

export interface OverlayPanelProps extends ParentProps {
  open: boolean;
  onClose: () => void;
  title: string;
  icon?: JSX.Element;
  width?: number;
}

export function OverlayPanel(props: OverlayPanelProps) {
  return (
    <Show when={props.open}>
      <div class="panel__backdrop" onClick={() => props.onClose()}>
        <div
          class="panel__panel"
          style={{ width: `${props.width ?? 300}px` }}
          onClick={(e) => e.stopPropagation()}
        >
          <div class="panel__header">
            <div class="panel__title">
              {props.icon}
              <span title={cutTooltip(props.title)}>{shownName(props.title)}</span>
            </div>
            <button type="button" class="ui-icon-btn panel__close" onClick={() => props.onClose()}>
              <X size={14} />
            </button>
          </div>
          {props.children}
        </div>
      </div>
    </Show>
  );
}
