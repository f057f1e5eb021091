// A stand-in for the plug-in's native side, injected before the page's
// scripts: it installs the framework's backend object with initialisation
// data and answers "__juce__invoke" events and relay requests the way the
// native side does. Tests read and steer it through window.__fake.
import { PARAMS, COMBO_DEFAULTS, TOGGLE_DEFAULTS } from '../../../WebUI/lib/params.js';

export const SLIDERS = Object.keys(PARAMS);
export const TOGGLES = Object.keys(TOGGLE_DEFAULTS);

export const FACTORY = [
  ['Init', 'Basics'],
  ['Modern Master', 'Clean Mastering'],
  ['Transparent 1 dB', 'Clean Mastering'],
  ['Tape Warmth', 'Warm'],
].map(([name, category]) => ({ name, factory: true, category }));

export function defaultParams() {
  const out = {};
  for (const [id, spec] of Object.entries(PARAMS)) out[id] = spec.default;
  return { ...out, ...COMBO_DEFAULTS, ...TOGGLE_DEFAULTS };
}

// Options: viewState (merged over the defaults), params (merged), presets,
// echoMs (the plug-in reports each value the page sends after this delay).
export function fakeNative(options = {}) {
  return {
    fn: installFake,
    arg: {
      sliders: Object.fromEntries(
        Object.entries(PARAMS).map(([id, s]) => [id, { start: s.min, end: s.max, skew: s.skew }]),
      ),
      toggles: TOGGLES,
      choices: { oversampling: ['Off', '2x', '4x', '8x', '16x'] },
      params: { ...defaultParams(), ...(options.params ?? {}) },
      viewState: {
        easyMode: true,
        scalePercent: 100,
        designWidth: 1220,
        designHeight: 1008,
        sampleRate: 44100,
        version: '0.4.5',
        abSlot: 0,
        update: '',
        updateCheck: true,
        ...(options.viewState ?? {}),
      },
      presets: options.presets ?? { current: 'Init', presets: FACTORY, folder: '/tmp/presets' },
      echoMs: options.echoMs ?? null,
    },
  };
}

// Runs inside the page: must not refer to anything outside itself.
function installFake(cfg) {
  const fake = {
    calls: [],
    relay: [],
    params: cfg.params,
    slots: [cfg.params, { ...cfg.params }],
    viewState: cfg.viewState,
    presets: cfg.presets,
    meters: {},
    pendingLearn: null,
    // Relay traffic from the page in order: value, gesture start and end.
    events: [],
    // Delay of the plug-in's report of each value the page sent; null: none.
    echoMs: cfg.echoMs ?? null,
    // Delay of the meter answers; a meter call waits that long.
    meterDelayMs: 0,
  };
  window.__fake = fake;

  const send = (eventId, payload) => window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(payload));
  const later = (f) => Promise.resolve().then(f);
  const complete = (promiseId, result) =>
    later(() => send('__juce__complete', { promiseId, result: result === undefined ? null : result }));
  const presetList = () => JSON.parse(JSON.stringify(fake.presets));

  const functions = {
    getMeters: () => fake.meters,
    getAllParams: () => ({ ...fake.params }),
    getViewState: () => ({ ...fake.viewState }),
    setEditorScale: () => null,
    setEasyMode: (easy) => {
      fake.viewState.easyMode = Boolean(easy);
      return null;
    },
    releaseKeyboardFocus: () => null,
    openAccountPage: () => null,
    abSetSlot: (slot) => {
      // A plug-in that refuses to switch answers the slot it stayed in.
      if (slot === undefined || fake.abRefuse) return fake.viewState.abSlot;
      const s = slot >= 1 ? 1 : 0;
      fake.viewState.abSlot = s;
      fake.params = fake.slots[s];
      return s;
    },
    setUpdateCheck: (on) => {
      fake.viewState.updateCheck = Boolean(on);
      return null;
    },
    getPresets: () => presetList(),
    loadPreset: (name) => {
      if (fake.presets.presets.some((p) => p.name === name)) fake.presets.current = name;
      return presetList();
    },
    savePreset: (name) => {
      if (!fake.presets.presets.some((p) => p.name === name))
        fake.presets.presets.push({ name, factory: false, category: '' });
      fake.presets.current = name;
      return presetList();
    },
    deletePreset: (name) => {
      fake.presets.presets = fake.presets.presets.filter((p) => p.factory || p.name !== name);
      return presetList();
    },
    learnApply: (drive) => {
      fake.params.clipDrive = drive;
      return null;
    },
    learnCancel: () => {
      if (fake.pendingLearn !== null) complete(fake.pendingLearn, null);
      fake.pendingLearn = null;
      return null;
    },
  };

  // The test ends a running learn with a suggestion (or nothing).
  fake.finishLearn = (result) => {
    if (fake.pendingLearn === null) return false;
    complete(fake.pendingLearn, result);
    fake.pendingLearn = null;
    return true;
  };

  const relayEvent = (eventId, payload) => {
    const slider = eventId.startsWith('__juce__slider') ? eventId.slice('__juce__slider'.length) : null;
    const toggle = eventId.startsWith('__juce__toggle') ? eventId.slice('__juce__toggle'.length) : null;
    const combo = eventId.startsWith('__juce__comboBox') ? eventId.slice('__juce__comboBox'.length) : null;
    const name = slider ?? toggle ?? combo;
    if (payload.eventType === 'requestInitialUpdate') {
      later(() => {
        if (slider) {
          const r = cfg.sliders[slider];
          send(eventId, {
            eventType: 'propertiesChanged',
            start: r.start,
            end: r.end,
            skew: r.skew,
            name: slider,
            label: '',
            numSteps: 0,
            interval: 0,
            parameterIndex: 0,
          });
          send(eventId, { eventType: 'valueChanged', value: fake.params[slider] });
        } else if (combo) {
          const choices = cfg.choices[combo];
          send(eventId, { eventType: 'propertiesChanged', name: combo, parameterIndex: 0, choices });
          send(eventId, { eventType: 'valueChanged', value: fake.params[combo] / (choices.length - 1) });
        } else if (toggle) {
          send(eventId, { eventType: 'propertiesChanged', name: toggle, parameterIndex: 0 });
          send(eventId, { eventType: 'valueChanged', value: fake.params[toggle] });
        }
      });
    } else if (payload.eventType === 'valueChanged') {
      fake.relay.push({ kind: slider ? 'slider' : toggle ? 'toggle' : 'combo', name, value: payload.value });
      fake.events.push({ name, type: 'value', value: payload.value });
      // The plug-in's attachment reports every change back, the page's own too.
      if (fake.echoMs !== null) {
        const echo = { eventType: 'valueChanged', value: payload.value };
        const paramValue = combo ? Math.round(payload.value * (cfg.choices[combo].length - 1)) : payload.value;
        fake.params[name] = paramValue;
        setTimeout(() => send(eventId, echo), fake.echoMs);
      }
    } else if (payload.eventType === 'sliderDragStarted') {
      fake.events.push({ name, type: 'start' });
    } else if (payload.eventType === 'sliderDragEnded') {
      fake.events.push({ name, type: 'end' });
    }
  };

  // A change made on the plug-in's side (host automation, undo, another
  // editor): the attachment reports it through the relay, in relay units.
  fake.hostSet = (name, value) => {
    fake.params[name] = value;
    if (cfg.sliders[name]) send('__juce__slider' + name, { eventType: 'valueChanged', value });
    else if (cfg.choices[name])
      send('__juce__comboBox' + name, { eventType: 'valueChanged', value: value / (cfg.choices[name].length - 1) });
    else send('__juce__toggle' + name, { eventType: 'valueChanged', value: Boolean(value) });
  };

  window.__JUCE__ = {
    initialisationData: {
      __juce__platform: ['linux'],
      __juce__functions: Object.keys(functions).concat(['learnBegin']),
      __juce__registeredGlobalEventIds: [],
      __juce__sliders: Object.keys(cfg.sliders),
      __juce__toggles: cfg.toggles,
      __juce__comboBoxes: Object.keys(cfg.choices),
    },
    postMessage(json) {
      const { eventId, payload } = JSON.parse(json);
      if (eventId !== '__juce__invoke') {
        relayEvent(eventId, payload);
        return;
      }
      const { name, params, resultId } = payload;
      fake.calls.push({ name, params, at: performance.now() });
      if (name === 'learnBegin') {
        if (fake.pendingLearn !== null) complete(fake.pendingLearn, null);
        fake.pendingLearn = resultId;
        return;
      }
      const f = functions[name];
      if (name === 'getMeters' && fake.meterDelayMs > 0) {
        const reading = f();
        setTimeout(() => complete(resultId, reading), fake.meterDelayMs);
        return;
      }
      complete(resultId, f ? f(...params) : null);
    },
  };
}
