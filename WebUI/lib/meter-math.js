// Meter ballistics, texts and the waveform's scale, free of any drawing so
// that they can be checked on their own.

export const LEVEL_RANGE = Object.freeze({
  min: -60,
  max: 3,
  marks: [-60, -48, -36, -24, -12, -6, -3, 0],
  floorText: '-inf',
});
// Clipping is not a level but how many dB the clipper took off: its own range,
// warning above 6 dB where clipping stops being peak control.
export const CLIP_RANGE = Object.freeze({
  min: 0,
  max: 12,
  marks: [0, 3, 6, 9, 12],
  floorText: '0.0',
  warnAbove: 6,
});

export const DEFAULT_CEILING = -0.3;
export const PEAK_HOLD_POLLS = 45;

export function createMeterState(range) {
  return { range, shown: range.min, peak: range.min, age: 0 };
}

// One poll: fast up, a quarter of the way down; the peak holds for 45 polls
// and then glides 8 % of the way towards the level on every poll.
export function pushMeterState(state, db) {
  const { min } = state.range;
  const value = Number.isFinite(db) ? Math.max(db, min) : min;
  if (value > state.shown) state.shown = value;
  else state.shown += (value - state.shown) * 0.25;
  if (value >= state.peak) {
    state.peak = value;
    state.age = 0;
  } else {
    state.age += 1;
    if (state.age > PEAK_HOLD_POLLS) state.peak += (value - state.peak) * 0.08;
  }
  return state;
}

export function meterText(state) {
  const { min, floorText } = state.range;
  return state.shown > min + 0.5 ? state.shown.toFixed(1) : floorText;
}

export function tileText(value, unit) {
  return Number.isFinite(value) && value > -90 ? `${value.toFixed(1)} ${unit}` : '-inf';
}

export function clipText(clipDb) {
  return (Number.isFinite(clipDb) ? clipDb : 0).toFixed(1) + ' dB';
}

export function isTruePeakOver(tp, ceiling) {
  return tp - ceiling > 0.05;
}

// Lit segments of a bar of the given width: 4 px wide, 1 px apart, each lit
// while its left edge is at or left of the fill, warning colour above warnAbove.
export function meterSegments(width, shown, range, warnAbove) {
  const span = range.max - range.min;
  const xOf = (db) => Math.min(1, Math.max(0, (db - range.min) / span)) * width;
  const fill = xOf(shown);
  const out = [];
  for (let x = 0; x + 4 <= width; x += 5) {
    if (x > fill) break;
    const level = range.min + (x / width) * span;
    out.push({ x, warn: level > warnAbove });
  }
  return out;
}

export function peakMarkX(width, peak, range) {
  const x = Math.min(1, Math.max(0, (peak - range.min) / (range.max - range.min))) * width;
  return Math.min(width - 2, x);
}

// The waveform's plotted scale: -24 dB on the centre line, +3 dB at the edge.
export const WAVE_POINTS = 300;
export function waveNorm(db) {
  return Math.min(1, Math.max(0, (db + 24) / 27));
}

export function waveGridMarks(reach) {
  return reach < 130 ? [0, -6, -12] : [0, -3, -6, -9, -12];
}

// A colour token with its opacity replaced: the ceiling line strengthens the
// faint shared token only where it is drawn.
export function solidify(color, alpha) {
  const m = /rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)/.exec(color);
  if (!m) return color;
  return `rgba(${m[1]}, ${m[2]}, ${m[3]}, ${alpha})`;
}

// The meter reading of the built-in simulation at time t (seconds): a kick
// every 0.8 s over a slowly moving body, driven into the ceiling.
export function simulatedReading(t, drive = 0, ceiling = DEFAULT_CEILING) {
  const beat = t % 0.8;
  const kick = Math.exp(-7 * beat);
  const body = 0.26 + 0.07 * Math.sin(1.1 * t) + 0.03 * Math.sin(2.6 * t);
  const grain = 0.85 + 0.15 * Math.abs(Math.sin(37.3 * t) * Math.cos(23.1 * t));
  const level = Math.min(1.6, (body + 0.9 * kick) * grain);
  const inDb = 20 * Math.log10(Math.max(level, 0.00001));
  const driven = inDb + drive;
  const out = Math.min(ceiling, driven);
  const clipped = Math.max(0, driven - ceiling);
  return {
    inL: inDb,
    inR: inDb - 0.1,
    outL: out,
    outR: out - 0.1,
    clipL: clipped,
    clipR: Math.max(0, clipped - 0.2),
    lufsI: -9.3,
    lufsS: -9.2,
    truePeak: out,
    clipDb: clipped,
    waveIn: driven,
    waveOut: out,
  };
}
