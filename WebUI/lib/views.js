// The two views of the parameter set (four decisions in the easy view, six
// panels in the advanced one), the view switch, the zoom menu, dimming and
// the chaos pulse.
import { el, svg } from './dom.js';
import {
  createKnob,
  createCombo,
  createToggle,
  createSectionSwitch,
  labelledControl,
  createCharacterScale,
  refreshSwitch,
  letGoOf,
} from './controls.js';
import { values, controlsFor, getBridge } from './store.js';
import { DIMMABLE_IDS, dimmedIds, chaosState, ZOOM_STEPS } from './view-math.js';
import { easyMeterBridge, advancedMeterBridge, createClipReadout } from './meters.js';
import { learnButton } from './ab-learn.js';

export function panel(title, ...children) {
  const switches = children.filter((c) => c?.classList?.contains('section-switch'));
  const rest = children.filter((c) => !switches.includes(c));
  const head = el('div', { class: 'panel-head' }, el('h2', { text: title }), ...switches);
  const node = el(
    'section',
    { class: 'panel', dataset: { panel: title.toLowerCase().replace(/\s+/g, '-') } },
    head,
    el('div', { class: 'panel-body' }, ...rest),
  );
  switches.forEach(refreshSwitch);
  return node;
}

export const row = (className, ...children) => el('div', { class: className }, ...children);
export const knobs = (...ids) => row('knob-row', ...ids.map((id) => createKnob(id)));

export function buildEasyView(container, wave) {
  container.append(
    wave.addCanvas('wave wave-easy'),
    row(
      'easy-knobs',
      createKnob('clipDrive', { big: true, label: 'Input' }),
      row('easy-character', createKnob('charMorph', { big: true, label: 'Character' }), createCharacterScale()),
      createKnob('punchAmount', { big: true, label: 'Punch' }),
      createKnob('clipCeiling', { big: true, label: 'Ceiling' }),
    ),
    easyMeterBridge(),
  );
}

export function buildAdvancedView(container, wave) {
  container.append(
    panel(
      'Clipper',
      wave.addCanvas('wave wave-advanced'),
      row('clip-readout-row', createClipReadout()),
      knobs('clipDrive', 'clipCeiling', 'clipSoftness', 'punchAmount'),
      knobs('clipStereoLink', 'clipMix'),
      row(
        'target-row',
        labelledControl('Clip Target', createToggle('targetOn', 'On'), learnButton()),
        knobs('targetAmount', 'targetSpeed', 'targetMaxDrive'),
      ),
    ),
    panel(
      'Character',
      createSectionSwitch('charOn'),
      row('character-column', createKnob('charMorph', { big: true, label: 'Morph' }), createCharacterScale()),
      knobs('charColor', 'charAsymmetry', 'charHarmonics', 'charBias'),
    ),
    panel(
      'Master',
      row(
        'knob-row',
        createCombo('oversampling'),
        labelledControl('Protection', createToggle('truePeak', 'True Peak'), createToggle('autoGain', 'Auto Gain')),
      ),
      knobs('inputTrim', 'outGain', 'masterRelease', 'channelLink'),
    ),
    panel(
      'Punch Memory',
      createSectionSwitch('punchOn'),
      knobs('punchAmount', 'punchSensitivity', 'punchAttack', 'punchRelease'),
      row('knob-row', createKnob('punchFocus'), labelledControl('Monitor', createToggle('punchMonitor', 'Transients'))),
    ),
    panel(
      'Chaos',
      createSectionSwitch('chaosOn'),
      row('chaos-knob-row', createKnob('chaosAmount', { big: true, label: 'Amount' })),
      el('div', { class: 'chaos-note', text: chaosState({ chaosAmount: 0 }).note }),
    ),
    panel('Metering', advancedMeterBridge()),
  );
}

// View switch ------------------------------------------------------------

let modeButtons = null;

export function applyMode(easy, push = true) {
  document.body.classList.toggle('easy-mode', easy);
  if (modeButtons) {
    modeButtons.easy.classList.toggle('on', easy);
    modeButtons.advanced.classList.toggle('on', !easy);
  }
  const bridge = getBridge();
  if (push && bridge) bridge.setEasyMode(easy);
}

const GEAR_PATH =
  'M10.2 2h3.6l.5 2.6 1.6.7 2.2-1.5 2.5 2.5-1.5 2.2.7 1.6 2.6.5v3.6l-2.6.5-.7 1.6 1.5 2.2-2.5 2.5' +
  '-2.2-1.5-1.6.7-.5 2.6h-3.6l-.5-2.6-1.6-.7-2.2 1.5-2.5-2.5 1.5-2.2-.7-1.6L2 13.8v-3.6l2.6-.5.7-1.6' +
  '-1.5-2.2 2.5-2.5 2.2 1.5 1.6-.7zM12 8.4a3.6 3.6 0 1 0 0 7.2 3.6 3.6 0 1 0 0-7.2z';

export function createModeSwitch(onGear) {
  const easy = el('button', { type: 'button', class: 'mode-easy', text: 'Easy', onclick: () => applyMode(true) });
  const advanced = el('button', {
    type: 'button',
    class: 'mode-advanced',
    text: 'Advanced',
    onclick: () => applyMode(false),
  });
  modeButtons = { easy, advanced };
  const gear = el(
    'button',
    { type: 'button', class: 'gear', title: 'Settings', 'aria-label': 'Settings', onclick: () => onGear() },
    svg(
      'svg',
      { viewBox: '0 0 24 24', 'aria-hidden': 'true' },
      svg('path', { d: GEAR_PATH, fill: 'currentColor', 'fill-rule': 'evenodd' }),
    ),
  );
  return labelledControl('View', easy, advanced, gear);
}

// Zoom menu ---------------------------------------------------------------

let zoomSelect = null;
let zoomOther = null;

export function createZoomSelect() {
  // An entry for a size that is not a step (a window dragged by its corner):
  // shown while it is the real size, never chosen from the list.
  zoomOther = el('option', { value: 'other', disabled: true, hidden: true });
  zoomSelect = el(
    'select',
    { class: 'zoom-select' },
    ZOOM_STEPS.map((step) => el('option', { value: String(step), text: `${step}%` })),
    zoomOther,
  );
  zoomSelect.value = '100';
  zoomSelect.addEventListener('change', () => {
    // The page does not scale itself: the native side resizes the window,
    // and the window's resize refits the stage.
    const percent = Number(zoomSelect.value);
    if (Number.isFinite(percent)) getBridge()?.setEditorScale(percent);
    letGoOf(zoomSelect);
  });
  return labelledControl('Zoom', zoomSelect);
}

// A zoom the plug-in reports: shown when it is one of the steps.
export function showZoom(percent) {
  if (zoomSelect && ZOOM_STEPS.includes(percent)) zoomSelect.value = String(percent);
}

// The menu follows the stage's real scale: a step when the window is at one,
// else the percentage itself, so that every step can be chosen again.
export function showRealZoom(scale) {
  if (!zoomSelect) return;
  const percent = Math.round(scale * 1000) / 10;
  const step = ZOOM_STEPS.find((s) => Math.abs(s - percent) < 0.5);
  if (step !== undefined) {
    zoomSelect.value = String(step);
    return;
  }
  zoomOther.textContent = `${Math.round(percent)}%`;
  zoomSelect.value = 'other';
}

// Control states ----------------------------------------------------------

export function refreshConditionalStates() {
  const dim = dimmedIds(values);
  for (const id of DIMMABLE_IDS) for (const c of controlsFor(id)) c.root.classList.toggle('dimmed', dim.has(id));
}

export function refreshChaosPulse() {
  const state = chaosState(values);
  const chaosPanel = document.querySelector('.panel[data-panel="chaos"]');
  if (!chaosPanel) return;
  chaosPanel.querySelector('.chaos-note').textContent = state.note;
  chaosPanel.classList.toggle('chaos-live', state.live);
  if (state.live) chaosPanel.style.setProperty('--chaos-rate', state.rate);
}
