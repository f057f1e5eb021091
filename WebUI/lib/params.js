// The page's own copy of every parameter's range, skew, default, unit and
// label. It lets the page draw before the plug-in has answered and run on its
// own in a plain browser; ranges, defaults and skews mirror the plug-in's
// parameter layout exactly.

const p = (label, unit, min, max, def, skew = 1, extra = {}) =>
  Object.freeze({ label, unit, min, max, default: def, skew, ...extra });

export const PARAMS = Object.freeze({
  clipDrive: p('Drive', 'dB', -24, 24, 0),
  clipCeiling: p('Ceiling', 'dBTP', -12, 0, -0.3),
  clipSoftness: p('Softness', '%', 0, 100, 25),
  clipStereoLink: p('Stereo Link', '%', 0, 100, 100),
  clipMix: p('Mix', '%', 0, 100, 100),
  targetAmount: p('Target', 'dB', 0.1, 6, 1),
  targetSpeed: p('Response', '%', 0, 100, 40),
  targetMaxDrive: p('Max Drive', 'dB', 0, 24, 12),
  charMorph: p('Morph', '%', 0, 100, 0),
  charColor: p('Color', '%', 0, 100, 25),
  charAsymmetry: p('Asymmetry', '%', 0, 100, 0),
  charHarmonics: p('Harmonics', '%', 0, 100, 0),
  charBias: p('Bias', '', -1, 1, 0),
  punchAmount: p('Punch', '%', 0, 100, 0),
  punchSensitivity: p('Sensitivity', '%', 0, 100, 50),
  punchAttack: p('Attack', 'ms', 0.1, 50, 3, 0.35),
  punchRelease: p('Release', 'ms', 10, 500, 120, 0.5),
  // At its minimum there is no frequency focus at all: punch is restored
  // across the whole spectrum, so the readout says so.
  punchFocus: p('Freq Focus', 'Hz', 20, 20000, 20, 0.3, { offAtMinimum: true, offLabel: 'Full' }),
  inputTrim: p('Input Trim', 'dB', -24, 24, 0),
  outGain: p('Output', 'dB', -24, 24, 0),
  masterRelease: p('Release', 'ms', 1, 500, 120, 0.35),
  channelLink: p('Channel Link', '%', 0, 100, 100),
  chaosAmount: p('Amount', '%', 0, 100, 0),
});

export const COMBO_DEFAULTS = Object.freeze({ oversampling: 2 });
export const COMBO_LABELS = Object.freeze({ oversampling: 'Oversampling' });

export const TOGGLE_DEFAULTS = Object.freeze({
  charOn: true,
  punchOn: true,
  chaosOn: false,
  targetOn: false,
  truePeak: true,
  autoGain: true,
  punchMonitor: false,
  clipMonitor: false,
  delta: false,
  bypass: false,
});

const clamp01 = (x) => Math.min(1, Math.max(0, x));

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
