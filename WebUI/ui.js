// The page: starts the bridge, builds every control and view, synchronises
// with the plug-in once, then runs the meters. The layout is designed once at
// a fixed size and the whole stage is zoomed to the window.
import { createBridge } from './juce-bridge.js';
import { initStore, seedDefaults, resyncFromPlugin, followPlugin } from './lib/store.js';
import { stageFit } from './lib/view-math.js';
import { DESIGN_SIZE } from './lib/param-table.js';
import { DEMO_PRESETS } from './lib/preset-math.js';
import { createWaveform, startMeters, setCanvasScale, requestDraw } from './lib/meters.js';
import {
  buildEasyView,
  buildAdvancedView,
  applyMode,
  createModeSwitch,
  createZoomSelect,
  showZoom,
  showRealZoom,
  refreshConditionalStates,
  refreshChaosPulse,
} from './lib/views.js';
import { createPresetBar, applyPresetInfo } from './lib/presets.js';
import { createAbControl, showAbSlot } from './lib/ab-learn.js';
import { initMessages, createSettingsUI, announceUpdateIfAny, renderVersionLine, viewState } from './lib/messages.js';

const UPDATE_CHECK_DELAYS_MS = [2500, 9000];

export const design = { ...DESIGN_SIZE };

const bridge = createBridge();
initStore(bridge, {
  dimming: refreshConditionalStates,
  chaos: refreshChaosPulse,
  // The waveform and the level meters draw the ceiling.
  value: (id) => {
    if (id === 'clipCeiling') requestDraw();
  },
});

const stage = document.getElementById('stage');
let settings = null;

export function applyStageScale() {
  const fit = stageFit(window.innerWidth, window.innerHeight, design);
  if (!fit) return;
  stage.style.width = `${design.width}px`;
  stage.style.height = `${design.height}px`;
  stage.style.transform = `scale(${fit.scale})`;
  stage.style.left = `${fit.left}px`;
  stage.style.top = `${fit.top}px`;
  // Small print grows when the stage is zoomed out (style.css).
  stage.style.setProperty('--stage-scale', String(fit.scale));
  setCanvasScale(fit.scale);
  showRealZoom(fit.scale);
}

// Without a plug-in the address bar's fragment stands in for the view state:
// "#advanced", "#b" or "#advanced-b".
function fragmentChoices() {
  const parts = window.location.hash.replace(/^#/, '').split('-');
  return { advanced: parts.includes('advanced'), slotB: parts.includes('b') };
}

function build() {
  seedDefaults();
  const wave = createWaveform();
  initMessages(stage);
  settings = createSettingsUI();
  document.getElementById('header-controls').append(
    createPresetBar(),
    createAbControl(),
    createZoomSelect(),
    createModeSwitch(() => settings.toggle()),
  );
  if (!bridge) applyPresetInfo(DEMO_PRESETS);
  buildEasyView(document.getElementById('easy'), wave);
  buildAdvancedView(document.getElementById('grid'), wave);
  stage.append(settings.overlay);
  for (const delay of UPDATE_CHECK_DELAYS_MS) setTimeout(announceUpdateIfAny, delay);
  applyStageScale();
  window.addEventListener('resize', applyStageScale);
  let advanced = false;
  if (!bridge) {
    const choices = fragmentChoices();
    advanced = choices.advanced;
    if (choices.slotB) showAbSlot(1);
  }
  applyMode(!advanced, false);
  refreshConditionalStates();
  refreshChaosPulse();
  return wave;
}

function syncFromPlugin() {
  bridge.getViewState().then((vs) => {
    if (!vs || typeof vs !== 'object') return;
    if (typeof vs.abSlot === 'number') showAbSlot(vs.abSlot);
    viewState.update = typeof vs.update === 'string' ? vs.update : '';
    settings.setUpdateCheck(vs.updateCheck !== false);
    settings.render();
    if (typeof vs.version === 'string' && vs.version !== '') {
      viewState.versionText = `v${vs.version}`;
      renderVersionLine();
    }
    if (vs.designWidth > 0) design.width = vs.designWidth;
    if (vs.designHeight > 0) design.height = vs.designHeight;
    showZoom(vs.scalePercent);
    applyStageScale();
    applyMode(vs.easyMode === true, false);
  });
  bridge.getPresets().then(applyPresetInfo);
  resyncFromPlugin();
}

// A click into the web view makes it take the keyboard, after which it would
// swallow every key meant for the host. The page gives it back after every
// interaction and keeps it only while a text field needs it.
function installKeyboardHandback() {
  const handBack = () => {
    const tag = document.activeElement?.tagName;
    if (tag === 'INPUT' || tag === 'SELECT') return;
    bridge.releaseKeyboardFocus();
  };
  // A text field or list that lets go of the keyboard hands it on once the
  // element that takes focus next is known.
  document.addEventListener('pointerup', handBack);
  document.addEventListener('pointercancel', handBack);
  window.addEventListener('focus', handBack);
  document.addEventListener('focusout', (e) => {
    const tag = e.target?.tagName;
    if (tag === 'INPUT' || tag === 'SELECT') setTimeout(handBack, 0);
  });
  handBack();
}

const wave = build();
// Every control follows the plug-in's own changes from now on.
followPlugin();
if (bridge) syncFromPlugin();
startMeters(wave);
if (bridge) installKeyboardHandback();
