import { TriangleAlert } from 'lucide-solid';
import { For, Show } from 'solid-js';
import type { GraphNode, ValidationError } from '../model/types';
import { fieldRows, fieldsBlockHeight, NODE_WIDTH, nodeLayout } from './geometry';
import { categoryColor, kindLabel } from './nodeKinds';
import { NodeFields } from './NodeFields';
import { SOCKET_COLORS, socketsFor, type SocketType } from './sockets';

export interface GraphNodeViewProps {
  graphId: string;
  node: GraphNode;
  selected: boolean;
  errors: readonly ValidationError[];
  hoveredInput: string | undefined;
  onSelect: (event: PointerEvent) => void;
  onDragStart: (event: PointerEvent) => void;
  onOutputPointerDown: (socket: string, type: SocketType, event: PointerEvent) => void;
  onInputEnter: (socket: string) => void;
  onInputLeave: () => void;
}

// One node's box: header, output rows, field rows, input rows. Its sizes are those of geometry.ts,
// which the edges rely on.
export function GraphNodeView(props: GraphNodeViewProps) {
  const sockets = () => socketsFor(props.node);
  const rows = () => fieldRows(props.node);
  const hasErrors = () => props.errors.length > 0;

  const onPress = (e: PointerEvent) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    props.onDragStart(e);
  };

  return (
    <div
      classList={{ 'node-graph-node': true, selected: props.selected, 'has-error': hasErrors() }}
      data-node-id={props.node.id}
      data-select-id={props.node.id}
      data-node-kind={props.node.kind}
      style={{
        left: `${props.node.position.x}px`,
        top: `${props.node.position.y}px`,
        width: `${NODE_WIDTH}px`,
        height: `${nodeLayout(props.node).height}px`,
      }}
      onPointerDown={onPress}
    >
      <div class="node-graph-node__header" style={{ background: categoryColor(props.node.kind) }}>
        <span class="node-graph-node__title">{kindLabel(props.node.kind)}</span>
        <Show when={hasErrors()}>
          <span class="node-graph-node__warning" title={props.errors.map((e) => e.message).join('\n')}>
            <TriangleAlert size={11} />
          </span>
        </Show>
      </div>
      <div class="node-graph-node__section node-graph-node__section--outputs">
        <For each={sockets().outputs}>
          {(s) => (
            <div class="node-graph-node__row node-graph-node__row--output">
              <span class="node-graph-node__socket-name">{s.name}</span>
              <span
                class="node-graph-node__socket node-graph-node__socket--output"
                data-socket-side="output"
                data-socket-name={s.name}
                style={{ background: SOCKET_COLORS[s.type] }}
                onPointerDown={(e) => {
                  if (e.button !== 0) return;
                  e.stopPropagation();
                  props.onOutputPointerDown(s.name, s.type, e);
                }}
              />
            </div>
          )}
        </For>
      </div>
      <Show when={rows() > 0}>
        <div
          class="node-graph-node__fields"
          style={{ height: `${fieldsBlockHeight(rows())}px` }}
          onPointerDown={(e) => {
            e.stopPropagation();
            props.onSelect(e);
          }}
        >
          <NodeFields graphId={props.graphId} node={props.node} />
        </div>
      </Show>
      <div class="node-graph-node__section node-graph-node__section--inputs">
        <For each={sockets().inputs}>
          {(s) => (
            <div class="node-graph-node__row node-graph-node__row--input">
              <span
                classList={{
                  'node-graph-node__socket': true,
                  'node-graph-node__socket--input': true,
                  hovered: props.hoveredInput === s.name,
                }}
                data-socket-side="input"
                data-socket-name={s.name}
                style={{ background: SOCKET_COLORS[s.type] }}
                onPointerEnter={() => props.onInputEnter(s.name)}
                onPointerLeave={() => props.onInputLeave()}
              />
              <span class="node-graph-node__socket-name">{s.name}</span>
            </div>
          )}
        </For>
      </div>
    </div>
  );
}
