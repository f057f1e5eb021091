// The page's control widgets: knob, list, on/off button, section switch,
// heading wrapper and the character legend. Each changes its parameter only
// through setValue and redraws only through the registry, so several widgets
// can show one parameter and stay in step.
import { PARAMS, COMBO_CHOICES, COMBO_DEFAULTS, COMBO_LABELS, TOGGLE_DEFAULTS, clamp01, toNorm, fromNorm } from './params.js';
import { formatValue, parseTypedValue, entryText } from './format.js';
import { TRACK_PATH, knobGeometry, CHARACTERS, nearestCharacter } from './knob-math.js';
import { values, register, setValue, updateControls } from './store.js';
import { el, svg } from './dom.js';

export const MONITOR_MODES = Object.freeze(['clipMonitor', 'delta', 'bypass']);

const DRAG_PER_PX = 0.006;
const DRAG_PER_PX_FINE = 0.0015;
const WHEEL_STEP = 0.01;
const WHEEL_STEP_FINE = 0.002;

const stored = (id, fallback) => (values[id] !== undefined ? values[id] : fallback);

export function createKnob(id, options = {}) {
  const spec = PARAMS[id];
  const valuePath = svg('path', { class: 'knob-value', d: '' });
  const drawing = svg('svg', { viewBox: '0 0 64 64', class: 'knob-arcs' },
    svg('path', { class: 'knob-track', d: TRACK_PATH }), valuePath);
  const indicator = el('div', { class: 'knob-indicator' });
  const dial = el('div', { class: 'knob-dial' }, drawing, el('div', { class: 'knob-face' }), indicator);
  const readout = el('div', { class: 'knob-readout' });
  const input = el('input', { class: 'knob-input', type: 'text', spellcheck: 'false', autocomplete: 'off' });
  const root = el('div', { class: options.big ? 'knob big' : 'knob', dataset: { param: id } },
    dial,
    el('div', { class: 'knob-readout-wrap' }, readout, input),
    el('div', { class: 'knob-label', text: options.label ?? spec.label }));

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

  // Drag: vertical movement, 167 px for the whole range (667 px with Shift).
  let drag = null;
  const endDrag = (e) => {
    if (!drag) return;
    if (drag.captured) {
      try { root.releasePointerCapture(e.pointerId); } catch { /* pointer already gone */ }
    }
    drag = null;
    root.classList.remove('active');
  };
  root.addEventListener('pointerdown', (e) => {
    if (e.target === readout || e.target === input || e.button > 0) return;
    let captured = true;
    try { root.setPointerCapture(e.pointerId); } catch { captured = false; }
    drag = { y: e.clientY, captured };
    root.classList.add('active');
    e.preventDefault();
  });
  root.addEventListener('pointermove', (e) => {
    if (!drag) return;
    const delta = (drag.y - e.clientY) * (e.shiftKey ? DRAG_PER_PX_FINE : DRAG_PER_PX);
    drag.y = e.clientY;
    if (delta !== 0) moveNorm(delta);
  });
  root.addEventListener('pointerup', endDrag);
  root.addEventListener('pointercancel', endDrag);
  root.addEventListener('pointerleave', (e) => { if (drag && !drag.captured) endDrag(e); });

  root.addEventListener('dblclick', (e) => {
    if (e.target === readout || e.target === input) return;
    setValue(id, spec.default);
  });

  root.addEventListener('wheel', (e) => {
    e.preventDefault();
    const step = e.shiftKey ? WHEEL_STEP_FINE : WHEEL_STEP;
    // With Shift held, browsers turn a vertical wheel into a horizontal one.
    const dy = e.deltaY !== 0 ? e.deltaY : e.shiftKey ? e.deltaX : 0;
    moveNorm(dy > 0 ? -step : step);
  }, { passive: false });

  // Typed entry in place of the readout.
  let editing = false;
  const finish = (commit) => {
    if (!editing) return;
    editing = false;
    if (commit) {
      const v = parseTypedValue(spec, input.value);
      if (v !== null) setValue(id, v);
    }
    root.classList.remove('editing');
    draw(current());
  };
  readout.addEventListener('click', () => {
    editing = true;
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
    }
  });
  input.addEventListener('keyup', (e) => e.stopPropagation());
  input.addEventListener('keypress', (e) => e.stopPropagation());
  input.addEventListener('blur', () => finish(true));
  return root;
}

export function createCombo(id) {
  const choices = COMBO_CHOICES[id];
  const options = el('div', { class: 'combo-options' });
  const root = el('div', { class: 'combo', dataset: { param: id } },
    el('div', { class: 'combo-label', text: COMBO_LABELS[id] ?? id }), options);
  let update;
  if (choices.length > 4) {
    const select = el('select', { onchange: () => setValue(id, Number(select.value)) },
      choices.map((text, i) => el('option', { value: String(i), text })));
    options.append(select);
    update = (v) => { select.value = String(v); };
  } else {
    const buttons = choices.map((text, i) =>
      el('button', { type: 'button', text, onclick: () => setValue(id, i) }));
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
    type: 'button', class: 'section-switch', title: label, 'aria-label': label, dataset: { param: id },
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
  return el('div', { class: 'combo' },
    el('div', { class: 'combo-label', text }),
    el('div', { class: 'combo-options' }, ...controls));
}

export function createCharacterScale() {
  const buttons = CHARACTERS.map(({ name, position }) =>
    el('button', { type: 'button', text: name, onclick: () => setValue('charMorph', position) }));
  const root = el('div', { class: 'character-scale' }, ...buttons);
  const update = (v) => {
    const lit = nearestCharacter(v);
    buttons.forEach((b, i) => b.classList.toggle('on', i === lit));
  };
  register('charMorph', { root, update });
  update(stored('charMorph', PARAMS.charMorph.default));
  return root;
}
