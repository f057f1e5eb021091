// What the page believes every parameter is, the controls that show each one,
// the single way any control changes a parameter, the host gestures around
// a knob's changes, and following the changes made on the plug-in's side.
import { PARAMS, defaultValues, toNorm } from './params.js';
import { CONDITIONAL_IDS } from './view-math.js';
import { createFollower } from './follow.js';

export const values = {};
const controls = new Map();
let bridge = null;
let onDimming = () => {};
let onChaos = () => {};
let onValue = () => {};
const follower = createFollower((id) => PARAMS[id]);

// hooks: dimming and chaos (recompute those states), value (id, value) after
// any value changed, from the page or from the plug-in.
export function initStore(theBridge, hooks = {}) {
  bridge = theBridge;
  onDimming = hooks.dimming ?? onDimming;
  onChaos = hooks.chaos ?? onChaos;
  onValue = hooks.value ?? onValue;
}

export function getBridge() {
  return bridge;
}

export function seedDefaults() {
  Object.assign(values, defaultValues());
}

export function register(id, control) {
  if (!controls.has(id)) controls.set(id, []);
  controls.get(id).push(control);
}

export function controlsFor(id) {
  return controls.get(id) ?? [];
}

export function updateControls(id, value) {
  for (const c of controlsFor(id)) c.update(value);
}

function afterChange(id, value) {
  if (id === 'chaosAmount' || id === 'chaosOn') onChaos();
  if (CONDITIONAL_IDS.includes(id)) onDimming();
  onValue(id, value);
}

export function setValue(id, value, push = true) {
  // A non-finite drive or ceiling would turn the output into non-numbers for good.
  if (typeof value === 'number' && !Number.isFinite(value)) return;
  values[id] = value;
  updateControls(id, value);
  if (push && bridge) {
    const spec = PARAMS[id];
    const sent = bridge.pushParam(id, value, spec ? toNorm(spec, value) : undefined);
    if (sent !== undefined) follower.sent(id, sent, performance.now());
  }
  afterChange(id, value);
}

// A knob's gesture: the host hears one begin before the first value and one
// end after the last, and the plug-in's own changes to that parameter are
// not shown while the user holds it. Several controls of one parameter
// share one gesture. Returns a function that ends this hold, once.
export function beginGesture(id) {
  if (follower.hold(id) && bridge && PARAMS[id]) bridge.gestureStart(id);
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    if (follower.release(id) && bridge && PARAMS[id]) bridge.gestureEnd(id);
  };
}

// One change as a whole gesture (typed entry, double-click reset, a click on
// the character legend).
export function setValueAsGesture(id, value) {
  const end = beginGesture(id);
  setValue(id, value);
  end();
}

export function isHeld(id) {
  return follower.isHeld(id);
}

// A value the plug-in reported: shown unless it is the echo of the page's own
// or the user holds that control.
export function nativeValue(id, value) {
  if (typeof value === 'number' && !Number.isFinite(value)) return false;
  if (follower.judge(id, value, values[id], performance.now()) !== 'apply') return false;
  values[id] = value;
  updateControls(id, value);
  afterChange(id, value);
  return true;
}

// Subscribes every parameter to the plug-in's reports of its value.
export function followPlugin() {
  if (!bridge) return;
  for (const id of Object.keys(values)) bridge.onNativeValue(id, (v) => nativeValue(id, v));
}

// Reads every value back after the page caused a wholesale change natively
// (a preset load, an A/B switch, an applied suggestion). A control the user
// holds keeps the user's value.
export async function resyncFromPlugin() {
  if (!bridge) return;
  const all = await bridge.getAllParams();
  if (!all || typeof all !== 'object') return;
  for (const [id, value] of Object.entries(all)) {
    if (typeof value === 'number' && !Number.isFinite(value)) continue;
    if (follower.isHeld(id)) continue;
    values[id] = value;
    updateControls(id, value);
    onValue(id, value);
  }
  onDimming();
  onChaos();
}
