// What the page believes every parameter is, the controls that show each one,
// and the single way any control changes a parameter.
import { PARAMS, defaultValues, toNorm } from './params.js';
import { CONDITIONAL_IDS } from './view-math.js';

export const values = {};
const controls = new Map();
let bridge = null;
let onDimming = () => {};
let onChaos = () => {};

export function initStore(theBridge, hooks = {}) {
  bridge = theBridge;
  onDimming = hooks.dimming ?? onDimming;
  onChaos = hooks.chaos ?? onChaos;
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

export function setValue(id, value, push = true) {
  // A non-finite drive or ceiling would turn the output into non-numbers for good.
  if (typeof value === 'number' && !Number.isFinite(value)) return;
  values[id] = value;
  updateControls(id, value);
  if (push && bridge) {
    const spec = PARAMS[id];
    bridge.pushParam(id, value, spec ? toNorm(spec, value) : undefined);
  }
  if (id === 'chaosAmount' || id === 'chaosOn') onChaos();
  if (CONDITIONAL_IDS.includes(id)) onDimming();
}

// Reads every value back after the page caused a wholesale change natively
// (a preset load, an A/B switch, an applied suggestion): the page never reads
// the relays' own updates.
export async function resyncFromPlugin() {
  if (!bridge) return;
  const all = await bridge.getAllParams();
  if (!all || typeof all !== 'object') return;
  for (const [id, value] of Object.entries(all)) {
    if (typeof value === 'number' && !Number.isFinite(value)) continue;
    values[id] = value;
    updateControls(id, value);
  }
  onDimming();
  onChaos();
}
