// Parameter table, value conversions, typed entry and readouts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PARAMS, toNorm, fromNorm, isBipolar, defaultValues } from '../../../WebUI/lib/params.js';
import { parseTypedValue, formatValue, entryText } from '../../../WebUI/lib/format.js';

const near = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) <= eps, `${a} is not within ${eps} of ${b}`);

test('normalisation follows range and skew, and round-trips', () => {
  near(toNorm(PARAMS.punchFocus, 1000), Math.pow(980 / 19980, 0.3));
  near(toNorm(PARAMS.punchFocus, 1000), 0.405, 0.001);
  near(fromNorm(PARAMS.punchAttack, 0.5), 0.1 + 49.9 * Math.pow(0.5, 1 / 0.35));
  near(fromNorm(PARAMS.punchAttack, 0.5), 6.99, 0.01);
  near(toNorm(PARAMS.clipDrive, 12), 0.75);
  assert.equal(toNorm(PARAMS.clipDrive, 100), 1);
  assert.equal(fromNorm(PARAMS.clipDrive, -3), -24);
  for (const [id, spec] of Object.entries(PARAMS))
    for (const n of [0, 0.25, 0.5, 0.9, 1]) near(toNorm(spec, fromNorm(spec, n)), n, 1e-9, id);
});

test('bipolar parameters are exactly the four that straddle zero', () => {
  const bipolar = Object.keys(PARAMS).filter((id) => isBipolar(PARAMS[id]));
  assert.deepEqual(bipolar.sort(), ['charBias', 'clipDrive', 'inputTrim', 'outGain']);
});

test('defaults cover every parameter with the layout defaults', () => {
  const d = defaultValues();
  assert.equal(Object.keys(d).length, 34);
  assert.equal(d.clipCeiling, -0.3);
  assert.equal(d.oversampling, 2);
  assert.equal(d.charOn, true);
  assert.equal(d.bypass, false);
  assert.equal(d.punchFocus, 20);
});

test('typed entry is forgiving but refuses what is not a number', () => {
  const cases = [
    ['punchFocus', '12k', 12000],
    ['punchFocus', '12.0 kHz', 12000],
    ['punchFocus', '12000', 12000],
    ['punchFocus', '12000 hz', 12000],
    ['punchFocus', '1500', 1500],
    ['punchFocus', '  3,5K ', 3500],
    ['clipDrive', '100', 24],
    ['clipDrive', '-30', -24],
    ['clipDrive', '+6 dB', 6],
    ['clipDrive', '.5', 0.5],
    ['clipCeiling', '-1 dbtp', -1],
    ['punchAttack', '0,5 s', 50],
    ['punchAttack', '2', 2],
    ['punchAttack', '20ms', 20],
    ['clipMix', '50%', 50],
    ['charBias', '0.25x', 0.25],
    ['clipDrive', '12.', null],
    ['clipDrive', '1e3', null],
    ['clipDrive', '', null],
    ['clipDrive', '   ', null],
    ['clipDrive', 'abc', null],
    ['clipDrive', '--3', null],
    ['clipDrive', '3 volts', null],
    ['clipDrive', '1,5,0', null],
  ];
  for (const [id, text, expected] of cases)
    assert.equal(parseTypedValue(PARAMS[id], text), expected, `${id} "${text}"`);
});

test('readouts by unit', () => {
  const cases = [
    ['punchFocus', 20, 'Full'],
    ['punchFocus', 20.0005, 'Full'],
    ['punchFocus', 999.6, '1000 Hz'],
    ['punchFocus', 440, '440 Hz'],
    ['punchFocus', 1500, '1.50 kHz'],
    ['punchFocus', 12000, '12.0 kHz'],
    ['punchAttack', 2, '2.0 ms'],
    ['punchAttack', 50, '50 ms'],
    ['clipMix', 100, '100%'],
    ['clipDrive', 0, '+0.0 dB'],
    ['clipDrive', 24, '+24.0 dB'],
    ['clipDrive', -3.25, '-3.3 dB'],
    ['clipCeiling', -0.3, '-0.3 dBTP'],
    ['clipCeiling', 0, '0.0 dBTP'],
    ['charBias', 0, '0.00'],
  ];
  for (const [id, v, text] of cases) assert.equal(formatValue(PARAMS[id], v), text, `${id} ${v}`);
  assert.equal(formatValue({ unit: 's' }, 1.5), '1.50 s');
  assert.equal(formatValue({ unit: 'Hz', min: 20 }, 20), '20 Hz');
});

test('the entry field starts with the bare number, three decimals at most', () => {
  assert.equal(entryText(-0.30000001192092896), '-0.3');
  assert.equal(entryText(6.98765), '6.988');
  assert.equal(entryText(100), '100');
});
