// The plug-in's parameters as the page knows them, in host order: identifier,
// host name, the page's label, kind, range, default, skew and unit; the
// oversampling choices; the page's design size. Written from the plug-in's
// parameter list by `make params` (tools/param-table); do not edit.

export const PARAMETERS = Object.freeze([
  Object.freeze({ id: 'charOn', name: 'Character On', label: 'Character On', kind: 'boolean', min: 0, max: 1, default: 1, skew: 1, unit: '' }),
  Object.freeze({ id: 'punchOn', name: 'Punch Memory On', label: 'Punch Memory On', kind: 'boolean', min: 0, max: 1, default: 1, skew: 1, unit: '' }),
  Object.freeze({ id: 'chaosOn', name: 'Chaos On', label: 'Chaos On', kind: 'boolean', min: 0, max: 1, default: 0, skew: 1, unit: '' }),
  Object.freeze({ id: 'clipDrive', name: 'Drive', label: 'Drive', kind: 'real', min: -24, max: 24, default: 0, skew: 1, unit: 'dB' }),
  Object.freeze({ id: 'clipCeiling', name: 'Ceiling', label: 'Ceiling', kind: 'real', min: -12, max: 0, default: -0.3, skew: 1, unit: 'dBTP' }),
  Object.freeze({ id: 'clipSoftness', name: 'Softness', label: 'Softness', kind: 'real', min: 0, max: 100, default: 25, skew: 1, unit: '%' }),
  Object.freeze({ id: 'clipStereoLink', name: 'Stereo Link', label: 'Stereo Link', kind: 'real', min: 0, max: 100, default: 100, skew: 1, unit: '%' }),
  Object.freeze({ id: 'clipMix', name: 'Mix', label: 'Mix', kind: 'real', min: 0, max: 100, default: 100, skew: 1, unit: '%' }),
  Object.freeze({ id: 'targetOn', name: 'Clip Target On', label: 'Clip Target On', kind: 'boolean', min: 0, max: 1, default: 0, skew: 1, unit: '' }),
  Object.freeze({ id: 'targetAmount', name: 'Target', label: 'Target', kind: 'real', min: 0.1, max: 6, default: 1, skew: 1, unit: 'dB' }),
  Object.freeze({ id: 'targetSpeed', name: 'Response', label: 'Response', kind: 'real', min: 0, max: 100, default: 40, skew: 1, unit: '%' }),
  Object.freeze({ id: 'targetMaxDrive', name: 'Max Drive', label: 'Max Drive', kind: 'real', min: 0, max: 24, default: 12, skew: 1, unit: 'dB' }),
  Object.freeze({ id: 'charMorph', name: 'Character Morph', label: 'Morph', kind: 'real', min: 0, max: 100, default: 0, skew: 1, unit: '%' }),
  Object.freeze({ id: 'charColor', name: 'Color', label: 'Color', kind: 'real', min: 0, max: 100, default: 25, skew: 1, unit: '%' }),
  Object.freeze({ id: 'charAsymmetry', name: 'Asymmetry', label: 'Asymmetry', kind: 'real', min: 0, max: 100, default: 0, skew: 1, unit: '%' }),
  Object.freeze({ id: 'charHarmonics', name: 'Harmonics', label: 'Harmonics', kind: 'real', min: 0, max: 100, default: 0, skew: 1, unit: '%' }),
  Object.freeze({ id: 'charBias', name: 'Bias', label: 'Bias', kind: 'real', min: -1, max: 1, default: 0, skew: 1, unit: '' }),
  Object.freeze({ id: 'punchAmount', name: 'Punch', label: 'Punch', kind: 'real', min: 0, max: 100, default: 0, skew: 1, unit: '%' }),
  Object.freeze({ id: 'punchSensitivity', name: 'Sensitivity', label: 'Sensitivity', kind: 'real', min: 0, max: 100, default: 50, skew: 1, unit: '%' }),
  Object.freeze({ id: 'punchAttack', name: 'Attack', label: 'Attack', kind: 'real', min: 0.1, max: 50, default: 3, skew: 0.35, unit: 'ms' }),
  Object.freeze({ id: 'punchRelease', name: 'Release', label: 'Release', kind: 'real', min: 10, max: 500, default: 120, skew: 0.5, unit: 'ms' }),
  Object.freeze({ id: 'punchFocus', name: 'Freq Focus', label: 'Freq Focus', kind: 'real', min: 20, max: 20000, default: 20, skew: 0.3, unit: 'Hz' }),
  Object.freeze({ id: 'punchMonitor', name: 'Transient Monitor', label: 'Transient Monitor', kind: 'boolean', min: 0, max: 1, default: 0, skew: 1, unit: '' }),
  Object.freeze({ id: 'oversampling', name: 'Oversampling', label: 'Oversampling', kind: 'choice', min: 0, max: 4, default: 2, skew: 1, unit: '' }),
  Object.freeze({ id: 'truePeak', name: 'True Peak', label: 'True Peak', kind: 'boolean', min: 0, max: 1, default: 1, skew: 1, unit: '' }),
  Object.freeze({ id: 'autoGain', name: 'Auto Gain', label: 'Auto Gain', kind: 'boolean', min: 0, max: 1, default: 1, skew: 1, unit: '' }),
  Object.freeze({ id: 'inputTrim', name: 'Input Trim', label: 'Input Trim', kind: 'real', min: -24, max: 24, default: 0, skew: 1, unit: 'dB' }),
  Object.freeze({ id: 'outGain', name: 'Output', label: 'Output', kind: 'real', min: -24, max: 24, default: 0, skew: 1, unit: 'dB' }),
  Object.freeze({ id: 'masterRelease', name: 'Release', label: 'Release', kind: 'real', min: 1, max: 500, default: 120, skew: 0.35, unit: 'ms' }),
  Object.freeze({ id: 'channelLink', name: 'Channel Link', label: 'Channel Link', kind: 'real', min: 0, max: 100, default: 100, skew: 1, unit: '%' }),
  Object.freeze({ id: 'chaosAmount', name: 'Chaos Amount', label: 'Amount', kind: 'real', min: 0, max: 100, default: 0, skew: 1, unit: '%' }),
  Object.freeze({ id: 'clipMonitor', name: 'Clip Monitor', label: 'Clip Monitor', kind: 'boolean', min: 0, max: 1, default: 0, skew: 1, unit: '' }),
  Object.freeze({ id: 'delta', name: 'Delta', label: 'Delta', kind: 'boolean', min: 0, max: 1, default: 0, skew: 1, unit: '' }),
  Object.freeze({ id: 'bypass', name: 'Bypass', label: 'Bypass', kind: 'boolean', min: 0, max: 1, default: 0, skew: 1, unit: '' }),
]);

export const OVERSAMPLING_CHOICES = Object.freeze(['Off', '2x', '4x', '8x', '16x']);

export const DESIGN_SIZE = Object.freeze({ width: 1220, height: 1008 });
