// Which of the plug-in's reports the page shows, and how far the wheel moves
// a knob: the rules alone, without a document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createFollower } from '../../../WebUI/lib/follow.js';
import { wheelMove } from '../../../WebUI/lib/knob-math.js';

const spec = { min: -24, max: 24 };

test('reports: echoes of the page are dropped, the plug-in wins unless the user holds the control', () => {
  // Each case: steps on one follower, then [report, page value, verdict] checks.
  const cases = [
    ['a report of a value the page never sent is shown', [], [[18, 0, 'apply']]],
    ['a report equal to what the page shows needs nothing', [], [[3, 3, 'same']]],
    [
      "the page's own values come back in order and are all dropped",
      [
        ['sent', 1],
        ['sent', 2],
        ['sent', 3],
      ],
      [
        [1, 3, 'echo'],
        [2, 3, 'echo'],
        [3, 3, 'echo'],
      ],
    ],
    [
      'an echo that skipped values still drops the older ones',
      [
        ['sent', 1],
        ['sent', 2],
        ['sent', 3],
      ],
      [
        [2, 3, 'echo'],
        [1, 3, 'apply'],
      ],
    ],
    [
      'float rounding of the stored value still counts as the echo',
      [['sent', 12.3456789]],
      [[12.345678, 12.3456789, 'echo']],
    ],
    [
      'while held, a change from the plug-in waits',
      [['hold'], ['sent', 5]],
      [
        [-10, 5, 'held'],
        [5, 5, 'echo'],
      ],
    ],
    ['after the release the plug-in is shown again', [['hold'], ['release']], [[-10, 5, 'apply']]],
    ['two controls hold one parameter until both let go', [['hold'], ['hold'], ['release']], [[-10, 5, 'held']]],
    [
      'echoes expire after 1.5 s',
      [
        ['sent', 7],
        ['wait', 1600],
      ],
      [[7, 9, 'apply']],
    ],
  ];
  for (const [what, steps, checks] of cases) {
    const f = createFollower(() => spec);
    let now = 1000;
    for (const [kind, v] of steps) {
      if (kind === 'sent') f.sent('clipDrive', v, now);
      else if (kind === 'hold') f.hold('clipDrive');
      else if (kind === 'release') f.release('clipDrive');
      else if (kind === 'wait') now += v;
    }
    for (const [report, shown, verdict] of checks)
      assert.equal(f.judge('clipDrive', report, shown, now), verdict, what);
  }
});

test('hold and release tell when the host gesture starts and ends', () => {
  const f = createFollower(() => spec);
  assert.deepEqual([f.hold('x'), f.hold('x'), f.release('x'), f.release('x')], [true, false, false, true]);
  assert.equal(f.isHeld('x'), false);
});

test('switches and the list compare exactly', () => {
  const f = createFollower(() => undefined);
  f.sent('bypass', true, 0);
  assert.equal(f.judge('bypass', true, true, 10), 'echo');
  assert.equal(f.judge('bypass', false, true, 10), 'apply');
  assert.equal(f.judge('oversampling', 3, 2, 10), 'apply');
});

test('the wheel moves by its delta on the axis in use', () => {
  // [event, normalised move]
  const cases = [
    [{ deltaY: -100 }, 0.01],
    [{ deltaY: 100 }, -0.01],
    [{ deltaY: -4 }, 0.0004],
    [{ deltaY: -3, deltaMode: 1 }, 0.0099],
    [{ deltaY: -100, shiftKey: true }, 0.002],
    [{ deltaX: 100, shiftKey: true }, -0.002],
    [{ deltaX: 100 }, 0],
    [{ deltaX: -100 }, 0],
    [{ deltaX: 30, deltaY: -100 }, 0.01],
    [{ deltaY: -5000 }, 0.05],
    [{ deltaY: 1, deltaMode: 2 }, -0.05],
  ];
  for (const [event, move] of cases)
    assert.ok(Math.abs(wheelMove(event) - move) < 1e-12, `${JSON.stringify(event)}: ${wheelMove(event)}`);
});
