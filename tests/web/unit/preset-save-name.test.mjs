// What the preset bar tells the user after a save: the name the plug-in
// actually used, when that is not the name typed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { savedUnderOtherName } from '../../../WebUI/lib/preset-math.js';

const factory = [
  { name: 'Init', factory: true, category: 'Basics' },
  { name: 'Club Master', factory: true, category: 'Loud Mastering' },
];
const listAfter = (current, ...user) => ({
  current,
  presets: [...factory, ...user.map((name) => ({ name, factory: false, category: '' }))],
});

test('a save under another name than the one typed is reported with the name used', () => {
  const seventy = 'abcdefghij'.repeat(7);
  const wide = '\u{1F3B8}'.repeat(64);
  const cases = [
    // typed, answer, reported
    ['My Bus', listAfter('My Bus', 'My Bus'), null],
    [seventy, listAfter(seventy.slice(0, 64), seventy.slice(0, 64)), seventy.slice(0, 64)],
    [wide, listAfter('\u{1F3B8}'.repeat(60), '\u{1F3B8}'.repeat(60)), '\u{1F3B8}'.repeat(60)],
    ['  Lo/ud?  ', listAfter('Loud', 'Loud'), 'Loud'],
    // refused: a factory name, nothing left, the list unchanged
    ['Club Master', listAfter('Loud', 'Loud'), null],
    ['Club/ Master?', listAfter('Club', 'Club'), null],
    ['///', listAfter('Loud', 'Loud'), null],
    // a refused save whose current name happens to start the typed one
    ['Club Master', listAfter('Club', 'Club'), null],
    // a failed write: the current name is not a user preset
    ['Something', listAfter('Init'), null],
    ['x', null, null],
    ['x', { current: 7 }, null],
  ];
  for (const [typed, info, reported] of cases)
    assert.equal(savedUnderOtherName(typed, info), reported, JSON.stringify(typed));
});
