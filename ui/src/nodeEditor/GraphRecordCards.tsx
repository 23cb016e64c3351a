import { For } from 'solid-js';
import { shownName } from '../model/shownName';
import type { NodeGraph } from '../model/types';
import { recordKeys } from '../panels/recordKeys';
import { nodeGraphActions } from '../store/actions/nodeGraph';

/** "1 node", "3 nodes". */
export const nodeCount = (n: number): string => `${n} node${n === 1 ? '' : 's'}`;

/** The words over the cards of a graph's records. */
export const recordsNotice = (count: number): string =>
  `Collaborators edited this graph at the same time: it has ${count} versions. Pick one to view and edit it.`;

/** What keeping the version shown does, as its button's tooltip. */
export const KEEP_TITLE = 'Remove the other versions of this graph, for everyone';

// A card per record of a graph that collaborators left several of, as the library has a card per
// entry of a timeline renamed by two members at once: a click shows that record, and the page
// edits it from then on. "Keep This Version" makes the record shown the graph's one version.
export function GraphRecordCards(props: { records: readonly NodeGraph[]; shown: number }) {
  const keys = () => recordKeys(props.records);
  return (
    <div class="node-graph-editor__records">
      <span class="node-graph-editor__records-notice">{recordsNotice(props.records.length)}</span>
      <For each={[...props.records]}>
        {(record, i) => (
          <button
            type="button"
            class="node-graph-editor__record"
            classList={{ active: i() === props.shown }}
            data-record-key={keys()[i()]}
            title={record.name}
            onClick={() => nodeGraphActions.pickRecord(record)}
          >
            <span class="node-graph-editor__record-name">{shownName(record.name)}</span>
            <span class="node-graph-editor__record-meta">{nodeCount(record.nodes.length)}</span>
          </button>
        )}
      </For>
      <button
        type="button"
        class="node-graph-editor__toolbar-btn node-graph-editor__records-keep"
        title={KEEP_TITLE}
        onClick={() => {
          const record = props.records[props.shown];
          if (record) nodeGraphActions.keepRecord(record);
        }}
      >
        Keep This Version
      </button>
    </div>
  );
}
