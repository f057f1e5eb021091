// Readout texts and the forgiving parser behind a knob's typed entry: the
// readout shows "12.0 kHz", so typing that back must work, and so must 12k,
// 12000 and 12000 hz.

const TYPED = /^([+-]?(?:\d+(?:\.\d+)?|\.\d+)) *(k|khz|hz|db|dbtp|ms|s|%|x)?$/;

export function parseTypedValue(spec, text) {
  const t = String(text ?? '')
    .trim()
    .toLowerCase()
    .replace(',', '.');
  if (t === '') return null;
  const m = TYPED.exec(t);
  if (!m) return null;
  let v = Number(m[1]);
  if (!Number.isFinite(v)) return null;
  const unit = m[2] ?? '';
  if (unit === 'k' || unit === 'khz') v *= 1000;
  else if (unit === 's' && spec.unit === 'ms') v *= 1000;
  else if (unit === 'ms' && spec.unit === 's') v /= 1000;
  return Math.min(spec.max, Math.max(spec.min, v));
}

export function formatValue(spec, value) {
  switch (spec.unit) {
    case 'Hz':
      if (spec.offAtMinimum && value <= spec.min + 0.001) return spec.offLabel || 'Off';
      if (value >= 1000) return (value / 1000).toFixed(value < 10000 ? 2 : 1) + ' kHz';
      return value.toFixed(0) + ' Hz';
    case 'ms':
      return value.toFixed(value < 10 ? 1 : 0) + ' ms';
    case 's':
      return value.toFixed(2) + ' s';
    case '%':
      return value.toFixed(0) + '%';
    case 'dB':
      return (value >= 0 ? '+' : '') + value.toFixed(1) + ' dB';
    case 'dBTP':
      return value.toFixed(1) + ' dBTP';
    default:
      return value.toFixed(2);
  }
}

// The bare number a knob's entry field starts with: three decimals at most,
// no unit (the unit is on screen already).
export function entryText(value) {
  return String(Math.round(value * 1000) / 1000);
}
