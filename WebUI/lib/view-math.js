// Small rules of the page's views that need no document: stage fitting,
// which controls are dimmed, the chaos note and pulse rate.

// The layout is designed once and every window is a uniform zoom of it.
// Viewports under 100 px are a web view that is not laid out yet: ignored.
export function stageFit(innerWidth, innerHeight, design) {
  if (innerWidth < 100 || innerHeight < 100) return null;
  const scale = Math.min(innerWidth / design.width, innerHeight / design.height);
  return {
    scale,
    left: Math.max(0, (innerWidth - design.width * scale) / 2),
    top: Math.max(0, (innerHeight - design.height * scale) / 2),
  };
}

export const CONDITIONAL_IDS = Object.freeze([
  'targetOn',
  'delta',
  'bypass',
  'punchMonitor',
  'charOn',
  'punchOn',
  'chaosOn',
]);

export const DIMMABLE_IDS = Object.freeze([
  'clipDrive',
  'targetAmount',
  'targetSpeed',
  'targetMaxDrive',
  'charMorph',
  'charColor',
  'charAsymmetry',
  'charHarmonics',
  'charBias',
  'punchAmount',
  'punchSensitivity',
  'punchAttack',
  'punchRelease',
  'punchFocus',
  'punchMonitor',
  'chaosAmount',
]);

// The identifiers whose controls have no effect right now.
export function dimmedIds(values) {
  const dim = new Set();
  if (values.targetOn) dim.add('clipDrive');
  else ['targetAmount', 'targetSpeed', 'targetMaxDrive'].forEach((id) => dim.add(id));
  if (!values.charOn)
    ['charMorph', 'charColor', 'charAsymmetry', 'charHarmonics', 'charBias'].forEach((id) => dim.add(id));
  if (!values.punchOn)
    ['punchAmount', 'punchSensitivity', 'punchAttack', 'punchRelease', 'punchFocus', 'punchMonitor'].forEach((id) =>
      dim.add(id),
    );
  if (!values.chaosOn) dim.add('chaosAmount');
  return dim;
}

export function chaosNote(amount) {
  if (amount <= 0.5) return 'Off at zero \u2013 nothing in the signal path';
  if (amount < 50) return 'Modulation only \u2013 bitcrusher from 50%';
  return 'Bitcrusher fading in';
}

export function chaosState(values) {
  const amount = Number.isFinite(values.chaosAmount) ? values.chaosAmount : 0;
  const live = Boolean(values.chaosOn) && amount > 0.5;
  const t = Math.min(1, Math.max(0, amount / 100));
  return { note: chaosNote(amount), live, rate: (2.4 - 2.24 * t * t).toFixed(2) + 's' };
}

export const ZOOM_STEPS = Object.freeze([70, 80, 90, 100, 110, 120]);
