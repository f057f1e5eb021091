// Ties the page to the plug-in: one framework state object per parameter
// relay, values pushed with the right normalisation, and the plug-in's native
// functions as plain methods. Without a plug-in behind the page there is no
// bridge at all and the page works on its own values.
import { getNativeFunction, getSliderState, getToggleState, getComboBoxState } from './juce/index.js';

import { PARAMS, COMBO_CHOICES, TOGGLE_DEFAULTS, clamp01 } from './lib/params.js';

// One relay per parameter, named by its identifier.
export const SLIDER_PARAMS = Object.freeze(Object.keys(PARAMS));
export const TOGGLE_PARAMS = Object.freeze(Object.keys(TOGGLE_DEFAULTS));
export { COMBO_CHOICES };

// The framework's interop script installs a placeholder backend when there is
// none, and calls against it never settle; only a real backend announces the
// platform it runs on.
export function hasNativeBackend() {
  const platforms = window.__JUCE__?.initialisationData?.__juce__platform;
  return Array.isArray(platforms) && platforms.length > 0;
}

// Native functions: bridge method name, native name, how the arguments travel.
const FUNCTIONS = [
  ['getAllParams', 'getAllParams', () => []],
  ['getMeters', 'getMeters', () => []],
  ['getPresets', 'getPresets', () => []],
  ['loadPreset', 'loadPreset', (name) => [name]],
  ['savePreset', 'savePreset', (name) => [name]],
  ['deletePreset', 'deletePreset', (name) => [name]],
  ['getViewState', 'getViewState', () => []],
  ['setEasyMode', 'setEasyMode', (easy) => [Boolean(easy)]],
  ['setEditorScale', 'setEditorScale', (percent) => [Math.round(percent)]],
  ['releaseKeyboardFocus', 'releaseKeyboardFocus', () => []],
  ['openAccountPage', 'openAccountPage', () => []],
  ['abSetSlot', 'abSetSlot', (index) => [index]],
  ['setUpdateCheck', 'setUpdateCheck', (on) => [Boolean(on)]],
  ['learnBegin', 'learnBegin', () => []],
  ['learnApply', 'learnApply', (drive) => [drive]],
  ['learnCancel', 'learnCancel', () => []],
];

export function createBridge() {
  if (!hasNativeBackend()) return null;

  const sliders = new Map(SLIDER_PARAMS.map((id) => [id, getSliderState(id)]));
  const combos = new Map(Object.keys(COMBO_CHOICES).map((id) => [id, getComboBoxState(id)]));
  const toggles = new Map(TOGGLE_PARAMS.map((id) => [id, getToggleState(id)]));

  const bridge = {
    sliders,
    combos,
    toggles,
    // Sends one value and returns the value as sent (a slider's after the
    // framework snapped it to the parameter's steps), or undefined.
    pushParam(name, value, normalised) {
      const slider = sliders.get(name);
      if (slider) {
        let n = normalised;
        if (typeof n !== 'number') {
          const { start, end, skew } = slider.properties;
          n = Math.pow(clamp01((value - start) / (end - start)), skew);
        }
        slider.setNormalisedValue(clamp01(n));
        return slider.getScaledValue();
      }
      const combo = combos.get(name);
      if (combo) {
        const index = typeof value === 'number' ? value : COMBO_CHOICES[name].indexOf(String(value));
        // A text that is not one of the choices names no index at all.
        if (index < 0) return undefined;
        combo.setChoiceIndex(index);
        return index;
      }
      const toggle = toggles.get(name);
      if (toggle) {
        toggle.setValue(Boolean(value));
        return Boolean(value);
      }
      return undefined;
    },
    // A slider's gesture: the host groups the values in between into one
    // touch (automation in touch or latch mode, one step of its undo).
    gestureStart(name) {
      sliders.get(name)?.sliderDragStarted();
    },
    gestureEnd(name) {
      sliders.get(name)?.sliderDragEnded();
    },
    // Calls back with the value in the page's units whenever the plug-in
    // reports one for that parameter (its own changes and the echoes of the
    // page's).
    onNativeValue(name, callback) {
      const slider = sliders.get(name);
      if (slider) return slider.valueChangedEvent.addListener(() => callback(slider.getScaledValue()));
      const combo = combos.get(name);
      if (combo) {
        // The choice count is the page's own: the relay's may not have arrived yet.
        const last = COMBO_CHOICES[name].length - 1;
        return combo.valueChangedEvent.addListener(() => callback(Math.round(combo.value * last)));
      }
      const toggle = toggles.get(name);
      if (toggle) return toggle.valueChangedEvent.addListener(() => callback(Boolean(toggle.getValue())));
      return undefined;
    },
  };

  for (const [method, nativeName, args] of FUNCTIONS) {
    const fn = getNativeFunction(nativeName);
    bridge[method] = (...a) => fn(...args(...a));
  }
  return bridge;
}
