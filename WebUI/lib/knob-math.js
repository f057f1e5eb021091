// Geometry of a knob's dial: degrees clockwise from twelve o'clock, arcs of
// radius 29 about the centre of a 64 by 64 view box.
import { isBipolar, toNorm } from './params.js';

export const ARC_START = 225;
export const ARC_SWEEP = 270;
const R = 29;
const C = 32;

export function pointAt(deg) {
  const rad = ((deg - 90) * Math.PI) / 180;
  return [C + R * Math.cos(rad), C + R * Math.sin(rad)];
}

export function arcPath(fromDeg, toDeg) {
  if (toDeg - fromDeg < 0.01) return '';
  const [x0, y0] = pointAt(fromDeg);
  const [x1, y1] = pointAt(toDeg);
  const large = toDeg - fromDeg > 180 ? 1 : 0;
  const f = (n) => n.toFixed(2);
  return `M ${f(x0)} ${f(y0)} A ${R} ${R} 0 ${large} 1 ${f(x1)} ${f(y1)}`;
}

export const TRACK_PATH = arcPath(ARC_START, ARC_START + ARC_SWEEP);

// What a knob draws for a value: its angle, the value arc and the pointer's
// rotation.
export function knobGeometry(spec, value) {
  const angle = ARC_START + ARC_SWEEP * toNorm(spec, value);
  const origin = isBipolar(spec) ? ARC_START + ARC_SWEEP * toNorm(spec, 0) : ARC_START;
  return {
    angle,
    path: arcPath(Math.min(origin, angle), Math.max(origin, angle)),
    rot: (angle - 360).toFixed(2) + 'deg',
  };
}

// The four named places along the morph and the name lit for a value: a
// later name only wins when it is nearer by more than 0.0001, so a value
// exactly between two names lights the earlier one.
export const CHARACTERS = Object.freeze([
  { name: 'Clean', position: 0 },
  { name: 'Warm', position: 33.333 },
  { name: 'Analog', position: 66.667 },
  { name: 'Fold', position: 100 },
]);

export function nearestCharacter(value) {
  let best = 0;
  let bestDist = Math.abs(value - CHARACTERS[0].position);
  for (let i = 1; i < CHARACTERS.length; i++) {
    const d = Math.abs(value - CHARACTERS[i].position);
    if (d < bestDist - 0.0001) {
      best = i;
      bestDist = d;
    }
  }
  return best;
}

// The wheel moves a knob by how far it scrolled: a mouse notch (100 px in
// Chromium) moves 1 % of the range (0.2 % with Shift), a trackpad's small
// deltas move it little by little. Only the axis in use counts: browsers turn
// a vertical wheel into a horizontal one while Shift is held, so sideways
// counts only then; a sideways swipe without Shift moves nothing. Scrolling
// down or towards the right lowers the value. One event moves at most 5 %.
export const WHEEL_PER_PX = 0.0001;
export const WHEEL_FINE = 0.2;
const WHEEL_MAX = 0.05;
const LINE_PX = 33;
const PAGE_PX = 800;

export function wheelMove({ deltaX = 0, deltaY = 0, deltaMode = 0, shiftKey = false }) {
  const unit = deltaMode === 1 ? LINE_PX : deltaMode === 2 ? PAGE_PX : 1;
  let d = 0;
  if (Math.abs(deltaY) >= Math.abs(deltaX)) d = deltaY;
  else if (shiftKey) d = deltaX;
  const move = -d * unit * WHEEL_PER_PX * (shiftKey ? WHEEL_FINE : 1);
  return Math.max(-WHEEL_MAX, Math.min(WHEEL_MAX, move)) + 0;
}
