// Stage fitting, dimming, chaos, presets and the value store.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { stageFit, dimmedIds, chaosState } from '../../../WebUI/lib/view-math.js';
import { stepTarget, presetRows } from '../../../WebUI/lib/preset-math.js';
import { values, initStore, seedDefaults, register, setValue, resyncFromPlugin } from '../../../WebUI/lib/store.js';

const design = { width: 1220, height: 1008 };

test('stage fitting zooms uniformly and centres along the spare axis', () => {
  assert.deepEqual(stageFit(2440, 2016, design), { scale: 2, left: 0, top: 0 });
  assert.deepEqual(stageFit(1220, 504, design), { scale: 0.5, left: 305, top: 0 });
  assert.deepEqual(stageFit(1220, 1508, design), { scale: 1, left: 0, top: 250 });
  assert.equal(stageFit(1220, 99, design), null);
  assert.equal(stageFit(99, 1008, design), null);
});

test('dimming rules', () => {
  const base = { targetOn: false, charOn: true, punchOn: true, chaosOn: true };
  assert.deepEqual([...dimmedIds(base)].sort(), ['targetAmount', 'targetMaxDrive', 'targetSpeed']);
  assert.deepEqual([...dimmedIds({ ...base, targetOn: true })], ['clipDrive']);
  const allOff = dimmedIds({ targetOn: true, charOn: false, punchOn: false, chaosOn: false });
  for (const id of ['clipDrive', 'charMorph', 'charBias', 'punchFocus', 'punchMonitor', 'chaosAmount'])
    assert.ok(allOff.has(id), id);
  assert.equal(allOff.has('targetAmount'), false);
});

test('chaos note and pulse rate', () => {
  const cases = [
    [{ chaosOn: true, chaosAmount: 0.5 }, 'Off at zero \u2013 nothing in the signal path', false],
    [{ chaosOn: true, chaosAmount: 0.6 }, 'Modulation only \u2013 bitcrusher from 50%', true, '2.40s'],
    [{ chaosOn: true, chaosAmount: 50 }, 'Bitcrusher fading in', true, '1.84s'],
    [{ chaosOn: true, chaosAmount: 100 }, 'Bitcrusher fading in', true, '0.16s'],
    [{ chaosOn: false, chaosAmount: 50 }, 'Bitcrusher fading in', false],
    [{ chaosOn: true }, 'Off at zero \u2013 nothing in the signal path', false],
  ];
  for (const [v, note, live, rate] of cases) {
    const s = chaosState(v);
    assert.equal(s.note, note);
    assert.equal(s.live, live);
    if (rate) assert.equal(s.rate, rate);
  }
});

test('preset stepping wraps at both ends and starts from -1 for an unknown name', () => {
  const list = (...names) => names.map((name) => ({ name, factory: true, category: 'x' }));
  const abc = list('A', 'B', 'C');
  assert.equal(stepTarget(abc, 'B', 1).name, 'C');
  assert.equal(stepTarget(abc, 'C', 1).name, 'A');
  assert.equal(stepTarget(abc, 'A', -1).name, 'C');
  const five = list('1', '2', '3', '4', '5');
  assert.equal(stepTarget(five, 'Init', 1).name, '1');
  assert.equal(stepTarget(five, 'Init', -1).name, '4');
  assert.equal(stepTarget([], 'Init', 1), null);
});

test('preset headings once per run of a group', () => {
  const rows = presetRows([
    { name: 'Init', factory: true, category: 'Basics' },
    { name: 'M', factory: true, category: 'Clean Mastering' },
    { name: 'T', factory: true, category: 'Clean Mastering' },
    { name: 'mine', factory: false },
    { name: 'also mine', factory: false, category: 'ignored' },
  ]);
  assert.deepEqual(
    rows.filter((r) => r.heading !== undefined).map((r) => r.heading),
    ['basics', 'clean mastering', 'your presets'],
  );
  assert.deepEqual(
    rows.map((r) => r.heading ?? r.entry.name),
    ['basics', 'Init', 'clean mastering', 'M', 'T', 'your presets', 'mine', 'also mine'],
  );
});

test('value store: one way in, redraws, pushes and re-reads', async () => {
  const pushed = [];
  let dims = 0;
  let chaos = 0;
  let answer = {};
  const bridge = {
    pushParam: (...a) => pushed.push(a),
    getAllParams: async () => answer,
  };
  initStore(bridge, { dimming: () => dims++, chaos: () => chaos++ });
  seedDefaults();
  const drawn = [];
  register('clipDrive', { root: null, update: (v) => drawn.push(['a', v]) });
  register('clipDrive', { root: null, update: (v) => drawn.push(['b', v]) });

  setValue('clipDrive', 12);
  assert.deepEqual(drawn, [
    ['a', 12],
    ['b', 12],
  ]);
  assert.deepEqual(pushed, [['clipDrive', 12, 0.75]]);
  assert.deepEqual([dims, chaos], [0, 0]);

  setValue('clipDrive', NaN);
  setValue('clipDrive', Infinity);
  assert.equal(values.clipDrive, 12, 'non-finite values are dropped');
  assert.equal(pushed.length, 1);

  setValue('oversampling', 3);
  assert.deepEqual(pushed.at(-1), ['oversampling', 3, undefined]);
  setValue('targetOn', true);
  setValue('bypass', true);
  assert.equal(dims, 2);
  setValue('chaosAmount', 40, false);
  assert.equal(chaos, 1);
  assert.equal(pushed.length, 4, 'push false sends nothing');
  setValue('clipSoftness', 30);
  assert.equal(dims, 2, 'other identifiers leave dimming alone');

  answer = { clipDrive: -6, punchFocus: 1000, someFutureId: 7 };
  drawn.length = 0;
  await resyncFromPlugin();
  assert.equal(values.punchFocus, 1000);
  assert.equal(values.someFutureId, 7, 'stored even without a control');
  assert.deepEqual(drawn, [
    ['a', -6],
    ['b', -6],
  ]);
  assert.equal(pushed.length, 5, 'a resync sends nothing back');
  assert.deepEqual([dims, chaos], [3, 2]);

  answer = null;
  await resyncFromPlugin();
  assert.equal(values.clipDrive, -6, 'an empty answer changes nothing');
});
