// Knob geometry, the character legend, meter ballistics and the waveform's scale.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PARAMS } from '../../../WebUI/lib/params.js';
import {
  knobGeometry,
  arcPath,
  pointAt,
  TRACK_PATH,
  nearestCharacter,
  CHARACTERS,
} from '../../../WebUI/lib/knob-math.js';
import {
  LEVEL_RANGE,
  CLIP_RANGE,
  createMeterState,
  pushMeterState,
  meterText,
  tileText,
  clipText,
  isTruePeakOver,
  meterSegments,
  peakMarkX,
  waveNorm,
  waveGridMarks,
  solidify,
  simulatedReading,
} from '../../../WebUI/lib/meter-math.js';

test('knob geometry: pointer, arc and bipolar origin', () => {
  const zero = knobGeometry(PARAMS.clipDrive, 0);
  assert.equal(zero.path, '');
  assert.equal(zero.rot, '0.00deg');
  const up = knobGeometry(PARAMS.clipDrive, 12);
  assert.equal(up.angle, 427.5);
  assert.equal(up.rot, '67.50deg');
  assert.equal(up.path, arcPath(360, 427.5));
  assert.match(up.path, /^M 32\.00 3\.00 A 29 29 0 0 1 /);
  const down = knobGeometry(PARAMS.clipDrive, -24);
  assert.equal(down.path, arcPath(225, 360));
  assert.equal(down.rot, '-135.00deg');
  // Unipolar ranges grow from the left end, even when below zero.
  const ceiling = knobGeometry(PARAMS.clipCeiling, -0.3);
  assert.equal(ceiling.path, arcPath(225, 225 + 270 * (11.7 / 12)));
  assert.equal(knobGeometry(PARAMS.clipMix, 100).rot, '135.00deg');
  // The full track is one large clockwise arc from lower left to lower right.
  const [x0, y0] = pointAt(225);
  const [x1, y1] = pointAt(495);
  assert.equal(TRACK_PATH, `M ${x0.toFixed(2)} ${y0.toFixed(2)} A 29 29 0 1 1 ${x1.toFixed(2)} ${y1.toFixed(2)}`);
  assert.equal(arcPath(10, 10.005), '');
});

test('character legend lights the nearest name, the earlier one on a tie', () => {
  const cases = [
    [0, 'Clean'],
    [16.6, 'Clean'],
    [50, 'Warm'],
    [50.01, 'Analog'],
    [83.3, 'Analog'],
    [90, 'Fold'],
    [100, 'Fold'],
  ];
  for (const [v, name] of cases) assert.equal(CHARACTERS[nearestCharacter(v)].name, name, String(v));
});

test('meter ballistics: fast up, slow down, peak held 45 polls', () => {
  const m = createMeterState(LEVEL_RANGE);
  assert.equal(meterText(m), '-inf');
  pushMeterState(m, -3);
  assert.equal(m.shown, -3);
  assert.equal(meterText(m), '-3.0');
  pushMeterState(m, -60);
  assert.equal(m.shown, -3 + -57 * 0.25);
  for (let i = 1; i < 45; i++) pushMeterState(m, -60);
  assert.equal(m.peak, -3, 'held through poll 45');
  assert.equal(m.age, 45);
  pushMeterState(m, -60);
  assert.ok(Math.abs(m.peak - (-3 - 57 * 0.08)) < 1e-9, 'glides on poll 46');
  // Missing or non-finite readings count as the floor.
  const c = createMeterState(CLIP_RANGE);
  pushMeterState(c, undefined);
  pushMeterState(c, NaN);
  assert.equal(c.shown, 0);
  assert.equal(meterText(c), '0.0');
  pushMeterState(c, 0.4);
  assert.equal(meterText(c), '0.0');
  pushMeterState(c, 3.5);
  assert.equal(meterText(c), '3.5');
});

test('tiles, clip text and the true-peak warning', () => {
  assert.equal(tileText(-9.34, 'LUFS'), '-9.3 LUFS');
  assert.equal(tileText(-200, 'LUFS'), '-inf');
  assert.equal(tileText(-90, 'LUFS'), '-inf');
  assert.equal(tileText(undefined, 'dBTP'), '-inf');
  assert.equal(tileText(-Infinity, 'dBTP'), '-inf');
  assert.equal(clipText(3.26), '3.3 dB');
  assert.equal(clipText(undefined), '0.0 dB');
  assert.equal(isTruePeakOver(-0.26, -0.3), false);
  assert.equal(isTruePeakOver(-0.24, -0.3), true);
  assert.equal(isTruePeakOver(-Infinity, -0.3), false);
});

test('meter segments: 4 px wide, 1 px apart, warning above the ceiling', () => {
  const w = 630; // 10 px per dB over the level range
  const at = (db) => meterSegments(w, db, LEVEL_RANGE, -0.3);
  assert.deepEqual(at(-60), [{ x: 0, warn: false }], 'the first segment is lit at the floor');
  const minus1 = at(-1);
  assert.ok(minus1.every((s) => !s.warn));
  assert.equal(minus1.at(-1).x, 590);
  const plus1 = at(1);
  assert.equal(plus1.at(-1).x, 610);
  for (const s of plus1) assert.equal(s.warn, -60 + (s.x / w) * 63 > -0.3, `segment at ${s.x}`);
  assert.ok(plus1.some((s) => s.warn) && plus1.some((s) => !s.warn));
  assert.equal(meterSegments(12, 3, LEVEL_RANGE, 0).length, 2, 'only whole segments fit');
  assert.equal(peakMarkX(w, 3, LEVEL_RANGE), w - 2);
  assert.equal(peakMarkX(w, -30, LEVEL_RANGE), 300);
});

test('waveform scale, grid marks and the strengthened ceiling colour', () => {
  assert.equal(waveNorm(-24), 0);
  assert.equal(waveNorm(-96), 0);
  assert.equal(waveNorm(3), 1);
  assert.equal(waveNorm(10), 1);
  assert.ok(Math.abs(waveNorm(-10.5) - 0.5) < 1e-12);
  assert.deepEqual(waveGridMarks(123), [0, -6, -12]);
  assert.deepEqual(waveGridMarks(130), [0, -3, -6, -9, -12]);
  assert.equal(solidify('rgba(217, 208, 167, 0.35)', 0.95), 'rgba(217, 208, 167, 0.95)');
});

test('simulation: a kick at the start of every beat, held under the ceiling', () => {
  const r = simulatedReading(0, 0, -0.3);
  const level = Math.min(1.6, (0.26 + 0.9) * 0.85);
  assert.ok(Math.abs(r.inL - 20 * Math.log10(level)) < 1e-9);
  assert.equal(r.inR, r.inL - 0.1);
  assert.equal(r.outL, Math.min(-0.3, r.inL));
  const loud = simulatedReading(0, 12, -6);
  assert.equal(loud.outL, -6);
  assert.ok(Math.abs(loud.clipDb - (loud.inL + 12 + 6)) < 1e-9);
  assert.equal(loud.clipR, Math.max(0, loud.clipL - 0.2));
  assert.equal(loud.waveIn, loud.inL + 12);
  assert.deepEqual([r.lufsI, r.lufsS], [-9.3, -9.2]);
});
