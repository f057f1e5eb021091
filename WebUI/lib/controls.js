// The page's control widgets: knob, list, on/off button, section switch,
// heading wrapper and the character legend. Each changes its parameter only
// through setValue and redraws only through the registry, so several widgets
// can show one parameter and stay in step.
import {
  PARAMS,
  COMBO_CHOICES,
  COMBO_DEFAULTS,
  COMBO_LABELS,
  TOGGLE_DEFAULTS,
  clamp01,
  toNorm,
  fromNorm,
} from './params.js';
import { formatValue, parseTypedValue, entryText } from './format.js';
import { TRACK_PATH, knobGeometry, CHARACTERS, nearestCharacter, wheelMove } from './knob-math.js';
import { values, register, setValue, setValueAsGesture, beginGesture, updateControls } from './store.js';
import { el, svg } from './dom.js';

export const MONITOR_MODES = Object.freeze(['clipMonitor', 'delta', 'bypass']);

const DRAG_PER_PX = 0.006;
const DRAG_PER_PX_FINE = 0.0015;
const KEY_STEP = 0.01;
const KEY_STEP_FINE = 0.002;
// A wheel burst is one gesture for the host: it ends this long after the last event.
const WHEEL_GESTURE_MS = 350;

const stored = (id, fallback) => (values[id] !== undefined ? values[id] : fallback);

// An open text or list field keeps the keyboard; a pointer going down on a
// knob commits it as losing focus would (the knob's own pointer-down keeps
// the browser from moving focus by itself).
export function commitOpenField() {
  const active = document.activeElement;
  if (active && (active.tagName === 'INPUT' || active.tagName === 'SELECT')) active.blur();
}

// Every gesture in progress, so that losing the window ends them all.
const openGestures = new Set();
window.addEventListener('blur', () => {
  for (const end of [...openGestures]) end();
});

export function createKnob(id, options = {}) {
  const spec = PARAMS[id];
  const valuePath = svg('path', { class: 'knob-value', d: '' });
  const drawing = svg(
    'svg',
    { viewBox: '0 0 64 64', class: 'knob-arcs' },
    svg('path', { class: 'knob-track', d: TRACK_PATH }),
    valuePath,
  );
  const indicator = el('div', { class: 'knob-indicator' });
  const dial = el('div', { class: 'knob-dial' }, drawing, el('div', { class: 'knob-face' }), indicator);
  const readout = el('div', { class: 'knob-readout' });
  const input = el('input', { class: 'knob-input', type: 'text', spellcheck: 'false', autocomplete: 'off' });
  const root = el(
    'div',
    { class: options.big ? 'knob big' : 'knob', dataset: { param: id } },
    dial,
    el('div', { class: 'knob-readout-wrap' }, readout, input),
    el('div', { class: 'knob-label', text: options.label ?? spec.label }),
  );

  const draw = (v) => {
    const g = knobGeometry(spec, v);
    valuePath.setAttribute('d', g.path);
    indicator.style.setProperty('--rot', g.rot);
    readout.textContent = formatValue(spec, v);
  };
  register(id, { root, update: draw });
  draw(stored(id, spec.default));

  const current = () => stored(id, spec.default);
  const moveNorm = (delta) => setValue(id, fromNorm(spec, clamp01(toNorm(spec, current()) + delta)));

  // One host gesture at a time per knob, tracked so a lost window ends it.
  const gesture = () => {
    const release = beginGesture(id);
    const end = () => {
      openGestures.delete(end);
      release();
    };
    openGestures.add(end);
    return end;
  };

  // Drag: vertical movement, 167 px for the whole range (667 px with Shift).
  let drag = null;
  const endDrag = () => {
    if (!drag) return;
    const { pointerId, captured, end } = drag;
    drag = null;
    openGestures.delete(endDragOnBlur);
    if (captured && root.hasPointerCapture?.(pointerId)) {
      try {
        root.releasePointerCapture(pointerId);
      } catch {
        /* pointer already gone */
      }
    }
    root.classList.remove('active');
    end?.();
  };
  const endDragOnBlur = () => endDrag();
  root.addEventListener('pointerdown', (e) => {
    if (e.target === readout || e.target === input || e.button > 0 || drag) return;
    commitOpenField();
    let captured = true;
    try {
      root.setPointerCapture(e.pointerId);
    } catch {
      captured = false;
    }
    drag = { y: e.clientY, pointerId: e.pointerId, captured, end: null };
    openGestures.add(endDragOnBlur);
    root.classList.add('active');
    e.preventDefault();
  });
  root.addEventListener('pointermove', (e) => {
    if (!drag || e.pointerId !== drag.pointerId) return;
    const delta = (drag.y - e.clientY) * (e.shiftKey ? DRAG_PER_PX_FINE : DRAG_PER_PX);
    drag.y = e.clientY;
    if (delta === 0) return;
    // The host hears the gesture begin with the first change, not on a mere press.
    if (!drag.end) drag.end = gesture();
    moveNorm(delta);
  });
  root.addEventListener('pointerup', endDrag);
  root.addEventListener('pointercancel', endDrag);
  root.addEventListener('lostpointercapture', endDrag);
  root.addEventListener('pointerleave', () => {
    if (drag && !drag.captured) endDrag();
  });

  root.addEventListener('dblclick', (e) => {
    if (e.target === readout || e.target === input) return;
    const end = gesture();
    setValue(id, spec.default);
    end();
  });

  let wheelEnd = null;
  let wheelTimer = 0;
  const finishWheel = () => {
    clearTimeout(wheelTimer);
    if (!wheelEnd) return;
    const end = wheelEnd;
    wheelEnd = null;
    openGestures.delete(finishWheel);
    end();
  };
  root.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      const move = wheelMove(e);
      if (move === 0) return;
      if (!wheelEnd) {
        wheelEnd = gesture();
        openGestures.add(finishWheel);
      }
      moveNorm(move);
      clearTimeout(wheelTimer);
      wheelTimer = setTimeout(finishWheel, WHEEL_GESTURE_MS);
    },
    { passive: false },
  );

  // Typed entry in place of the readout; the arrow keys step the value while
  // the field is open, as one gesture until the field closes.
  let editing = false;
  let keyEnd = null;
  let before = null;
  const finish = (commit) => {
    if (!editing) return;
    editing = false;
    let target = null;
    if (commit) target = parseTypedValue(spec, input.value);
    else if (keyEnd) target = before; // Escape after stepping puts the value back
    const end = keyEnd ?? (target !== null ? gesture() : null);
    keyEnd = null;
    if (target !== null) setValue(id, target);
    end?.();
    root.classList.remove('editing');
    draw(current());
  };
  readout.addEventListener('click', () => {
    editing = true;
    before = current();
    root.classList.add('editing');
    input.value = entryText(current());
    input.focus();
    input.select();
  });
  input.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter' || e.key === 'Tab') {
      e.preventDefault();
      finish(true);
      input.blur();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      finish(false);
      input.blur();
    } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      if (!keyEnd) keyEnd = gesture();
      const step = e.shiftKey ? KEY_STEP_FINE : KEY_STEP;
      moveNorm(e.key === 'ArrowUp' ? step : -step);
      input.value = entryText(current());
      input.select();
    }
  });
  input.addEventListener('keyup', (e) => e.stopPropagation());
  input.addEventListener('keypress', (e) => e.stopPropagation());
  input.addEventListener('blur', () => finish(true));
  return root;
}

// After a choice in a drop-down the keyboard goes back to the host: the
// host's arrow keys must not change oversampling or zoom.
export function letGoOf(select) {
  select.blur();
}

export function createCombo(id) {
  const choices = COMBO_CHOICES[id];
  const options = el('div', { class: 'combo-options' });
  const root = el(
    'div',
    { class: 'combo', dataset: { param: id } },
    el('div', { class: 'combo-label', text: COMBO_LABELS[id] ?? id }),
    options,
  );
  let update;
  if (choices.length > 4) {
    const select = el(
      'select',
      {
        onchange: () => {
          setValue(id, Number(select.value));
          letGoOf(select);
        },
      },
      choices.map((text, i) => el('option', { value: String(i), text })),
    );
    options.append(select);
    update = (v) => {
      select.value = String(v);
    };
  } else {
    const buttons = choices.map((text, i) => el('button', { type: 'button', text, onclick: () => setValue(id, i) }));
    options.append(...buttons);
    update = (v) => buttons.forEach((b, i) => b.classList.toggle('on', i === v));
  }
  register(id, { root, update });
  update(stored(id, COMBO_DEFAULTS[id]));
  return root;
}

export function createToggle(id, text) {
  const root = el('button', { type: 'button', class: 'toggle', text, dataset: { param: id } });
  root.addEventListener('click', () => {
    const on = !stored(id, TOGGLE_DEFAULTS[id]);
    setValue(id, on);
    // On the page the monitors behave like one choice: pressing one lets the
    // others go, while each stays its own automatable parameter.
    if (on && MONITOR_MODES.includes(id))
      for (const other of MONITOR_MODES) if (other !== id && values[other]) setValue(other, false);
  });
  const update = (v) => root.classList.toggle('on', Boolean(v));
  register(id, { root, update });
  update(stored(id, TOGGLE_DEFAULTS[id]));
  return root;
}

export function createSectionSwitch(id) {
  const label = 'Switch this section in or out';
  const root = el('button', {
    type: 'button',
    class: 'section-switch',
    title: label,
    'aria-label': label,
    dataset: { param: id },
  });
  root.addEventListener('click', () => setValue(id, !stored(id, TOGGLE_DEFAULTS[id])));
  const update = (v) => {
    root.classList.toggle('on', Boolean(v));
    root.closest('.panel')?.classList.toggle('bypassed', !v);
  };
  register(id, { root, update });
  update(stored(id, TOGGLE_DEFAULTS[id]));
  return root;
}

// Redraws a section switch once it sits in its panel, so the panel fades.
export function refreshSwitch(node) {
  updateControls(node.dataset.param, stored(node.dataset.param, TOGGLE_DEFAULTS[node.dataset.param]));
}

export function labelledControl(text, ...controls) {
  return el(
    'div',
    { class: 'combo' },
    el('div', { class: 'combo-label', text }),
    el('div', { class: 'combo-options' }, ...controls),
  );
}

export function createCharacterScale() {
  const buttons = CHARACTERS.map(({ name, position }) =>
    el('button', { type: 'button', text: name, onclick: () => setValueAsGesture('charMorph', position) }),
  );
  const root = el('div', { class: 'character-scale' }, ...buttons);
  const update = (v) => {
    const lit = nearestCharacter(v);
    buttons.forEach((b, i) => b.classList.toggle('on', i === lit));
  };
  register('charMorph', { root, update });
  update(stored('charMorph', PARAMS.charMorph.default));
  return root;
}
