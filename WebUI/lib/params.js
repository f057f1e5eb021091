// The page's view of every parameter: range, skew, default, unit and label,
// from the plug-in's own table (param-table.js, written from the plug-in's
// parameter list). It lets the page draw before the plug-in has answered and
// run on its own in a plain browser.
import { PARAMETERS, OVERSAMPLING_CHOICES } from './param-table.js';

// What the page shows beyond the plug-in's table. At its minimum "punchFocus"
// has no frequency focus at all: punch is restored across the whole spectrum,
// so the readout says so.
const PAGE_EXTRAS = Object.freeze({
  punchFocus: { offAtMinimum: true, offLabel: 'Full' },
});

const ofKind = (kind) => PARAMETERS.filter((spec) => spec.kind === kind);

// The float parameters (knobs), in host order.
export const PARAMS = Object.freeze(
  Object.fromEntries(
    ofKind('real').map((s) => [
      s.id,
      Object.freeze({
        label: s.label,
        unit: s.unit,
        min: s.min,
        max: s.max,
        default: s.default,
        skew: s.skew,
        ...PAGE_EXTRAS[s.id],
      }),
    ]),
  ),
);

// The choice parameter (the oversampling menu).
export const COMBO_CHOICES = Object.freeze({ oversampling: OVERSAMPLING_CHOICES });
export const COMBO_DEFAULTS = Object.freeze(Object.fromEntries(ofKind('choice').map((s) => [s.id, s.default])));
export const COMBO_LABELS = Object.freeze(Object.fromEntries(ofKind('choice').map((s) => [s.id, s.label])));

// The switches, in host order.
export const TOGGLE_DEFAULTS = Object.freeze(Object.fromEntries(ofKind('boolean').map((s) => [s.id, s.default > 0.5])));

export const clamp01 = (x) => Math.min(1, Math.max(0, x));

export function toNorm(spec, value) {
  return Math.pow(clamp01((value - spec.min) / (spec.max - spec.min)), spec.skew);
}

export function fromNorm(spec, norm) {
  return spec.min + (spec.max - spec.min) * Math.pow(clamp01(norm), 1 / spec.skew);
}

export function isBipolar(spec) {
  return spec.min < 0 && spec.max > 0;
}

// Every identifier with its page default, as the value store starts out.
export function defaultValues() {
  const out = {};
  for (const [id, spec] of Object.entries(PARAMS)) out[id] = spec.default;
  Object.assign(out, COMBO_DEFAULTS, TOGGLE_DEFAULTS);
  return out;
}
