import { ChevronDown, Diamond, Link, SlidersHorizontal, Unlink, Waypoints } from 'lucide-solid';
import { For, Show } from 'solid-js';
import { madeName, shownName } from '../model/shownName';
import type { Clip } from '../model/types';
import { nodeGraphActions } from '../store/actions/nodeGraph';
import { editorActions } from '../store/actions/editor';
import { timelineActions } from '../store/actions/timeline';
import { editorState } from '../store/editorState';
import { shownGraph, shownGraphs } from '../store/graphPicks';
import { playbackStore } from '../store/playback';
import { clipStart, hasVisual } from '../timeline/clipMeasures';
import type { TransformProp } from '../timeline/keyframes';
import { Dropdown } from '../views/Dropdown';
import {
  committedPlain,
  committedScale,
  KEYFRAME_TOOLTIPS,
  keyframeButtonState,
  SCALE_PERCENT_MAX,
  SCALE_PERCENT_MIN,
  shownValue,
} from './fields';
import { selectedClip, shownTransform, type SelectedClip } from './selectedClip';
import './properties.css';

// The Edit page's panel beside the preview: the selected clip's transform fields with their
// keyframe buttons, the aspect lock and the clip's node graph.
export function PropertiesPanel() {
  const sel = selectedClip;
  return (
    <aside class="properties">
      <div class="properties__header">
        <SlidersHorizontal size={14} />
        <span class="properties__title">Properties</span>
      </div>
      <Show
        when={sel()}
        fallback={
          <div class="properties__empty">
            {editorState.timeline.selectedClipIds.length > 1 ? 'Multiple clips selected' : 'No clip selected'}
          </div>
        }
      >
        {(s) => <ClipProperties sel={s()} />}
      </Show>
    </aside>
  );
}

function ClipProperties(props: { sel: SelectedClip }) {
  const clip = () => props.sel.clip;
  const track = () => props.sel.trackId;
  const shown = () => shownTransform(clip());
  const scaleInput = (p: 'scaleX' | 'scaleY') => ({ step: 0.1, min: SCALE_PERCENT_MIN, max: SCALE_PERCENT_MAX, scale: p });

  const toggleLock = () => {
    const next = !editorState.timeline.lockAspectRatio;
    editorActions.timeline.toggleLockAspectRatio();
    const t = shown();
    if (next && t.scaleX !== t.scaleY) timelineActions.setClipProperty(track(), clip().id, 'scaleY', t.scaleX, props.sel.copy);
  };

  return (
    <div class="properties__body">
      <div class="properties__clip-name" title={clip().name}>
        {shownName(clip().name)}
      </div>
      <Show when={hasVisual(clip())}>
        <div class="ui-section-title">Transform</div>
        <div class="properties__grid">
          <Field label="X" prop="x" step={1} sel={props.sel} />
          <Field label="Y" prop="y" step={1} sel={props.sel} />
        </div>
        <div class="properties__scale-row">
          <Field label="Scale X" prop="scaleX" sel={props.sel} {...scaleInput('scaleX')} />
          <button
            type="button"
            classList={{ 'properties__lock-btn': true, active: editorState.timeline.lockAspectRatio }}
            title={editorState.timeline.lockAspectRatio ? 'Unlock aspect ratio' : 'Keep aspect ratio'}
            onClick={toggleLock}
          >
            <Show when={editorState.timeline.lockAspectRatio} fallback={<Unlink size={12} />}>
              <Link size={12} />
            </Show>
          </button>
          <Field label="Scale Y" prop="scaleY" sel={props.sel} {...scaleInput('scaleY')} />
        </div>
        <div class="properties__grid">
          <Field label="Rotation" prop="rotation" step={0.1} sel={props.sel} />
          <Field label="Opacity" prop="opacity" step={1} sel={props.sel} />
        </div>
        <div class="ui-section-title">Node Graph</div>
        <NodeGraphRow sel={props.sel} />
      </Show>
    </div>
  );
}

interface FieldProps {
  label: string;
  prop: TransformProp;
  step: number;
  min?: number;
  max?: number;
  scale?: 'scaleX' | 'scaleY';
  sel: SelectedClip;
}

function Field(props: FieldProps) {
  const clip = (): Clip => props.sel.clip;
  const shown = () => shownValue(shownTransform(clip()), props.prop);
  const relFrame = () => playbackStore.playback.currentFrame - clipStart(clip());
  const state = () => keyframeButtonState(clip().keyframes, props.prop, relFrame());

  const commit = (input: HTMLInputElement) => {
    const trackId = props.sel.trackId;
    const clipId = clip().id;
    const copy = props.sel.copy;
    // Text the field cannot read ("1e999") shows as an empty value: it writes nothing.
    const bad = input.validity.badInput;
    if (props.scale) {
      const c = bad ? undefined : committedScale(input.value);
      if (!c) {
        input.value = String(shown());
        return;
      }
      input.value = String(c.percent);
      if (editorState.timeline.lockAspectRatio) {
        timelineActions.setClipProperties(trackId, clipId, { scaleX: c.factor, scaleY: c.factor }, copy);
      } else timelineActions.setClipProperty(trackId, clipId, props.scale, c.factor, copy);
      return;
    }
    const v = bad ? undefined : committedPlain(props.prop as 'x' | 'y' | 'rotation' | 'opacity', input.value);
    if (v === undefined) {
      input.value = String(shown());
      return;
    }
    timelineActions.setClipProperty(trackId, clipId, props.prop, v, copy);
  };

  return (
    <div class="properties__field">
      <div class="properties__label">
        <span>{props.label}</span>
        <button
          type="button"
          classList={{
            'properties__keyframe-btn': true,
            keyframed: state() !== 'off',
            active: state() === 'here',
          }}
          data-prop={props.prop}
          title={KEYFRAME_TOOLTIPS[state()]}
          onClick={() => timelineActions.toggleKeyframe(props.sel.trackId, clip().id, props.prop, props.sel.copy)}
        >
          <Diamond size={9} />
        </button>
      </div>
      <input
        class="properties__input"
        type="number"
        data-prop={props.prop}
        step={props.step}
        min={props.min}
        max={props.max}
        value={shown()}
        onChange={(e) => commit(e.currentTarget)}
      />
    </div>
  );
}

function NodeGraphRow(props: { sel: SelectedClip }) {
  const clip = () => props.sel.clip;
  // Each graph as the record the node page shows, where collaborators left several of it.
  const graphName = () => shownGraph(clip().nodeGraphId)?.name;
  const setGraph = (id: string | null) => timelineActions.setClipNodeGraph(props.sel.trackId, clip().id, id, props.sel.copy);
  return (
    <div class="properties__node-graph-row">
      <Dropdown
        triggerClass="properties__input properties__select-trigger"
        trigger={
          <>
            <span title={graphName()}>{shownName(graphName() ?? 'None')}</span>
            <ChevronDown size={12} />
          </>
        }
      >
        {(close) => (
          <>
            <button type="button" class="ui-dropdown__item" onClick={() => (setGraph(null), close())}>
              None
            </button>
            <For each={shownGraphs()}>
              {(g) => (
                <button type="button" class="ui-dropdown__item" title={g.name} onClick={() => (setGraph(g.id), close())}>
                  {shownName(g.name)}
                </button>
              )}
            </For>
            <button
              type="button"
              class="ui-dropdown__item"
              onClick={() => {
                const id = nodeGraphActions.createGraph(madeName(clip().name, ' Graph'));
                setGraph(id);
                close();
              }}
            >
              + New Graph…
            </button>
          </>
        )}
      </Dropdown>
      <Show when={clip().nodeGraphId !== undefined}>
        <button type="button" class="properties__lock-btn" title="Edit in Vezovi" onClick={() => editorActions.setActivePage('vezovi')}>
          <Waypoints size={12} />
        </button>
      </Show>
    </div>
  );
}
