// Preset list arithmetic: stepping with wrap-around and the group headings.

export function stepTarget(presets, current, step) {
  const count = presets.length;
  if (count === 0) return null;
  const i = presets.findIndex((p) => p.name === current);
  return presets[(((i + step + count) % count) + count) % count];
}

// The characters the plug-in leaves out of a preset's file name.
const NOT_IN_FILE_NAMES = /["#@,;:<>*^|?\\/]/g;

// After "savePreset": the name the plug-in saved under when it is not the
// one the user typed (it leaves out characters file names cannot hold and
// keeps names short enough for every file system), else null. A refused
// save (a factory name, nothing left of the name) is no different name.
export function savedUnderOtherName(requested, info) {
  if (!info || typeof info.current !== 'string' || info.current === requested) return null;
  const cleaned = String(requested).replace(NOT_IN_FILE_NAMES, '').trim();
  const presets = Array.isArray(info.presets) ? info.presets : [];
  if (!cleaned || presets.some((p) => p.factory && p.name === cleaned)) return null;
  const saved = presets.some((p) => !p.factory && p.name === info.current);
  return saved && info.current !== '' && cleaned.startsWith(info.current) ? info.current : null;
}

export function presetGroup(entry) {
  return entry.factory ? entry.category || '' : 'your presets';
}

// The list as drawn: a heading before each run of one group, then the items.
export function presetRows(presets) {
  const rows = [];
  let last;
  presets.forEach((entry, i) => {
    const group = presetGroup(entry);
    if (i === 0 || group !== last) rows.push({ heading: group.toLowerCase() });
    last = group;
    rows.push({ entry });
  });
  return rows;
}

export const DEMO_PRESETS = Object.freeze({
  current: 'Modern Master',
  presets: [
    ['Init', 'Basics'],
    ['Modern Master', 'Clean Mastering'],
    ['Transparent 1 dB', 'Clean Mastering'],
    ['Loud And Proud', 'Loud Mastering'],
    ['Tape Warmth', 'Warm'],
    ['Console Drive', 'Analog'],
    ['Kick Keeper', 'Punch'],
    ['Folded Bus', 'Creative'],
    ['Total Chaos', 'Chaos'],
  ].map(([name, category]) => ({ name, factory: true, category })),
});
