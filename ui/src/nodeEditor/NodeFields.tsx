import { ChevronDown, Plus, X } from 'lucide-solid';
import { For, Index, Show, type JSX } from 'solid-js';
import { cutTooltip, shownName } from '../model/shownName';
import type { GraphNode } from '../model/types';
import { typedNumber } from '../properties/fields';
import { nodeGraphActions } from '../store/actions/nodeGraph';
import { activeTimeline } from '../timeline/lookups';
import { Dropdown } from '../views/Dropdown';
import { fromHexColor, toHexColor } from './geometry';
import {
  MATH_OPS,
  MIX_OPS,
  NOISE_BASES,
  NOISE_DIMS,
  PARAM_TYPES,
  RAMP_INTERPOLATIONS,
  TEXTURE_FILTERS,
  TEXTURE_WRAPS,
  VECTOR_DIMS,
  VECTOR_MATH_OPS,
  type KindRecord,
} from './nodeKinds';

type Rec = Record<string, unknown>;

const ZERO: Record<string, unknown> = { float: 0, vec2: [0, 0], vec3: [0, 0, 0], vec4: [0, 0, 0, 0], color: [0, 0, 0, 1] };
const COMPONENTS: Record<string, number> = { float: 1, vec2: 2, vec3: 3, vec4: 4 };
const num = (v: unknown, fallback: number) => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
const list = (v: unknown): Rec[] => (Array.isArray(v) ? (v as Rec[]) : []);
const components = (v: unknown): number[] => (Array.isArray(v) ? v.map((c) => num(c, 0)) : []);

/** The node's kind record: everything but its id and position. */
function kindRecord(node: GraphNode): KindRecord {
  const { id: _id, position: _position, ...rest } = node;
  return JSON.parse(JSON.stringify(rest)) as KindRecord;
}

function Row(props: { title: string; children: JSX.Element }) {
  return (
    <div class="node-graph-node__field-row" title={props.title}>
      <span class="node-graph-node__field-label">{props.title}</span>
      {props.children}
    </div>
  );
}

function Select(props: { value: string; options: readonly string[]; label?: (v: string) => string; onPick: (v: string) => void }) {
  // A label may be a name a collaborator wrote (an audio track's): shown cut, whole in the tooltip.
  const fullLabel = (v: string) => (props.label ? props.label(v) : v);
  const label = (v: string) => shownName(fullLabel(v));
  const tooltip = (v: string) => cutTooltip(fullLabel(v));
  return (
    <Dropdown
      triggerClass="node-graph-node__field-select"
      trigger={
        <>
          <span title={tooltip(props.value)}>{label(props.value)}</span>
          <ChevronDown size={11} />
        </>
      }
    >
      {(close) => (
        <For each={props.options}>
          {(o) => (
            <button
              type="button"
              class="ui-dropdown__item node-graph-node__field-select-option"
              title={tooltip(o)}
              onClick={() => {
                close();
                props.onPick(o);
              }}
            >
              {label(o)}
            </button>
          )}
        </For>
      )}
    </Dropdown>
  );
}

/** A number field that commits on change, and only a finite number (an emptied field commits 0). */
function NumberInput(props: { value: number; step: number; onCommit: (v: number) => void; title?: string }) {
  return (
    <input
      class="node-graph-node__field-number"
      type="number"
      step={props.step}
      title={props.title}
      value={props.value}
      onChange={(e) => {
        // Text the field cannot read ("1e999") shows as an empty value: it writes nothing.
        const v = e.currentTarget.validity.badInput ? undefined : typedNumber(e.currentTarget.value);
        if (v === undefined) e.currentTarget.value = String(props.value);
        else props.onCommit(v);
      }}
    />
  );
}

// The field rows inside a node's box. Every change writes the node's whole new kind record.
export function NodeFields(props: { graphId: string; node: GraphNode }) {
  const n = () => props.node as Rec;
  const write = (changes: Rec) => nodeGraphActions.updateNodeKind(props.graphId, props.node.id, { ...kindRecord(props.node), ...changes });
  const selectRow = (title: string, key: string, options: readonly string[], label?: (v: string) => string) => (
    <Row title={title}>
      <Select value={String(n()[key] ?? '')} options={options} label={label} onPick={(v) => write({ [key]: v })} />
    </Row>
  );

  const kind = () => props.node.kind;
  return (
    <>
      <Show when={kind() === 'math'}>{selectRow('Operation', 'op', MATH_OPS)}</Show>
      <Show when={kind() === 'vectorMath'}>
        {selectRow('Operation', 'op', VECTOR_MATH_OPS)}
        {selectRow('Dimension', 'dim', VECTOR_DIMS)}
      </Show>
      <Show when={kind() === 'noise' || kind() === 'fbm'}>
        {selectRow('Basis', 'basis', NOISE_BASES)}
        {selectRow('Dimension', 'dim', NOISE_DIMS)}
      </Show>
      <Show when={kind() === 'mix'}>{selectRow('Operation', 'op', MIX_OPS)}</Show>
      <Show when={kind() === 'combineVector' || kind() === 'separateVector'}>{selectRow('Dimension', 'dim', VECTOR_DIMS)}</Show>
      <Show when={kind() === 'inputTrack'}>
        <Row title="Slot name">
          <input
            class="node-graph-node__field-text"
            value={String(n().slotName ?? '')}
            onChange={(e) => write({ slotName: e.currentTarget.value })}
          />
        </Row>
        {selectRow('Filter', 'filter', TEXTURE_FILTERS)}
        {selectRow('Wrap', 'wrap', TEXTURE_WRAPS)}
      </Show>
      <Show when={kind() === 'inputAudio'}>
        {selectRow('Audio Track', 'trackId', ['', ...(activeTimeline()?.audioTrack ?? []).map((t) => t.id)], (v) =>
          v === '' ? 'None' : (activeTimeline()?.audioTrack.find((t) => t.id === v)?.name ?? 'Unknown Track'),
        )}
      </Show>
      <Show when={kind() === 'inputParameter'}>
        <ParameterFields node={n()} write={write} />
      </Show>
      <Show when={kind() === 'colorRamp'}>
        {selectRow('Interpolation', 'interpolation', RAMP_INTERPOLATIONS)}
        <Index each={list(n().stops)}>
          {(stop, i) => (
            <Row title="Stop">
              <input
                type="color"
                value={toHexColor(components(stop().color))}
                onInput={(e) => {
                  const rgb = fromHexColor(e.currentTarget.value);
                  if (!rgb) return;
                  const stops = list(n().stops).map((s, j) => (j === i ? { ...s, color: [...rgb, components(s.color)[3] ?? 1] } : s));
                  write({ stops });
                }}
              />
              <NumberInput
                title="Position"
                step={0.05}
                value={num(stop().position, 0)}
                onCommit={(v) => write({ stops: list(n().stops).map((s, j) => (j === i ? { ...s, position: v } : s)) })}
              />
              <button
                type="button"
                class="node-graph-node__field-remove-btn"
                title="Remove stop"
                disabled={list(n().stops).length <= 1}
                onClick={() => write({ stops: list(n().stops).filter((_, j) => j !== i) })}
              >
                <X size={11} />
              </button>
            </Row>
          )}
        </Index>
        <button type="button" class="node-graph-node__field-add-btn" onClick={() => write({ stops: [...list(n().stops), { position: 1, color: [1, 1, 1, 1] }] })}>
          <Plus size={11} /> Add Stop
        </button>
      </Show>
      <Show when={kind() === 'rgbCurve'}>
        <Index each={list(n().points)}>
          {(point, i) => (
            <Row title="Point">
              <NumberInput title="X" step={0.05} value={num(point().x, 0)} onCommit={(v) => write({ points: list(n().points).map((p, j) => (j === i ? { ...p, x: v } : p)) })} />
              <NumberInput title="Y" step={0.05} value={num(point().y, 0)} onCommit={(v) => write({ points: list(n().points).map((p, j) => (j === i ? { ...p, y: v } : p)) })} />
              <button
                type="button"
                class="node-graph-node__field-remove-btn"
                title="Remove point"
                disabled={list(n().points).length <= 1}
                onClick={() => write({ points: list(n().points).filter((_, j) => j !== i) })}
              >
                <X size={11} />
              </button>
            </Row>
          )}
        </Index>
        <button type="button" class="node-graph-node__field-add-btn" onClick={() => write({ points: [...list(n().points), { x: 1, y: 1 }] })}>
          <Plus size={11} /> Add Point
        </button>
      </Show>
    </>
  );
}

function ParameterFields(props: { node: Rec; write: (changes: Rec) => void }) {
  const valueType = () => String(props.node.valueType ?? 'float');
  const def = () => (typeof props.node.default === 'object' && props.node.default !== null ? (props.node.default as Rec) : {});
  const values = () => (valueType() === 'float' ? [num(def().value, 0)] : components(def().value));
  const min = () => num(props.node.min, -10);
  const max = () => num(props.node.max, 10);
  const setComponent = (i: number, v: number) => {
    if (valueType() === 'float') props.write({ default: { type: 'float', value: v } });
    else {
      const next = Array.from({ length: COMPONENTS[valueType()] ?? 4 }, (_, j) => values()[j] ?? 0);
      next[i] = v;
      props.write({ default: { type: valueType(), value: next } });
    }
  };
  return (
    <>
      <Row title="Type">
        <Select value={valueType()} options={PARAM_TYPES} onPick={(t) => props.write({ valueType: t, default: { type: t, value: ZERO[t] } })} />
      </Row>
      <Show
        when={valueType() !== 'color'}
        fallback={
          <Row title="Default">
            <input
              type="color"
              value={toHexColor(values())}
              onInput={(e) => {
                const rgb = fromHexColor(e.currentTarget.value);
                if (rgb) props.write({ default: { type: 'color', value: [...rgb, values()[3] ?? 1] } });
              }}
            />
            <input
              type="range"
              title="Alpha"
              min={0}
              max={1}
              step={0.01}
              value={values()[3] ?? 1}
              onInput={(e) => {
                const a = typedNumber(e.currentTarget.value);
                if (a !== undefined) props.write({ default: { type: 'color', value: [values()[0] ?? 0, values()[1] ?? 0, values()[2] ?? 0, a] } });
              }}
            />
          </Row>
        }
      >
        <Row title="Slider range">
          <NumberInput step={0.1} value={min()} onCommit={(v) => props.write({ min: v })} />
          <span>to</span>
          <NumberInput step={0.1} value={max()} onCommit={(v) => props.write({ max: v })} />
        </Row>
        <Index each={Array.from({ length: COMPONENTS[valueType()] ?? 1 })}>
          {(_, i) => (
            <Row title="Default">
              <input
                type="range"
                min={min()}
                max={max()}
                step={0.01}
                value={values()[i] ?? 0}
                onInput={(e) => {
                  const v = typedNumber(e.currentTarget.value);
                  if (v !== undefined) setComponent(i, v);
                }}
              />
              <NumberInput step={0.1} value={values()[i] ?? 0} onCommit={(v) => setComponent(i, v)} />
            </Row>
          )}
        </Index>
      </Show>
    </>
  );
}
