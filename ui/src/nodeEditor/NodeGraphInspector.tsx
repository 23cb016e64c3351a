import { Trash2 } from 'lucide-solid';
import { For, Show } from 'solid-js';
import type { NodeGraph } from '../model/types';
import { kindLabel } from './nodeKinds';

// Beside the canvas: which nodes are selected, and a button that deletes them.
export function NodeGraphInspector(props: { graph: NodeGraph; selectedIds: ReadonlySet<string>; onDeleteSelected: () => void }) {
  const nodes = () => props.graph.nodes.filter((n) => props.selectedIds.has(n.id));
  return (
    <aside class="node-graph-inspector">
      <Show when={nodes().length > 0} fallback={<div class="node-graph-inspector__empty">Select a node to edit its properties.</div>}>
        <div class="node-graph-inspector__header">
          <span>{nodes().length === 1 ? 'Node' : `${nodes().length} Nodes`}</span>
          <button
            type="button"
            class="ui-icon-btn node-graph-inspector__delete-btn"
            title={nodes().length === 1 ? 'Delete node' : 'Delete selected nodes'}
            onClick={() => props.onDeleteSelected()}
          >
            <Trash2 size={12} />
          </button>
        </div>
        <Show
          when={nodes().length > 1}
          fallback={<div class="node-graph-inspector__kind">{kindLabel(nodes()[0]!.kind)}</div>}
        >
          <ul class="node-graph-inspector__list">
            <For each={nodes()}>{(n) => <li>{kindLabel(n.kind)}</li>}</For>
          </ul>
        </Show>
      </Show>
    </aside>
  );
}
