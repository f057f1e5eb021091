// The A/B switch (two places, two buttons; slot B tints the whole surface
// cooler) and the Clip Target's Learn button, whose suggestion is applied
// only when the user clicks it.
import { el } from './dom.js';
import { getBridge, resyncFromPlugin } from './store.js';
import { applyPresetInfo } from './presets.js';
import { showToast } from './messages.js';

// Some hosts apply a wholesale parameter change a beat after the call that
// caused it, so the values are read back once more a little later.
const SECOND_RESYNC_MS = 120;
const SUGGESTION_HOLD_MS = 12000;

export const abState = { slot: 0 };
let redrawAb = () => {};

export function showAbSlot(slot) {
  abState.slot = slot;
  redrawAb();
}

export function createAbControl() {
  const buttons = ['A', 'B'].map((text, k) =>
    el('button', { type: 'button', class: 'ab-slot', text, onclick: () => press(k) }),
  );
  redrawAb = () => {
    const b = abState.slot === 1;
    buttons.forEach((btn, k) => btn.classList.toggle('on', k === abState.slot));
    // On the root: the canvases take their colours from there.
    document.documentElement.classList.toggle('slot-b', b);
    buttons[0].title = b ? 'Switch to A' : 'You are on A';
    buttons[1].title = b ? 'You are on B' : 'Switch to B';
  };
  const press = (k) => {
    if (k === abState.slot) return;
    const bridge = getBridge();
    if (!bridge) {
      showAbSlot(k);
      return;
    }
    bridge.abSetSlot(k).then((answer) => {
      showAbSlot(typeof answer === 'number' ? answer : k);
      resyncFromPlugin();
      setTimeout(resyncFromPlugin, SECOND_RESYNC_MS);
      // The preset name belongs to the slot.
      bridge.getPresets().then(applyPresetInfo);
    });
  };
  redrawAb();
  return el('div', { class: 'ab-control' }, ...buttons);
}

export function learnButton() {
  const button = el('button', { type: 'button', class: 'toggle learn', text: 'Learn' });
  let listening = false;
  // Only the latest learn's answer speaks for the button: an earlier one that
  // ends while a newer learn runs must not reset it.
  let generation = 0;
  const show = (on) => {
    listening = on;
    button.classList.toggle('on', on);
    button.textContent = on ? 'Listening' : 'Learn';
  };
  button.addEventListener('click', () => {
    const bridge = getBridge();
    if (!bridge) return;
    if (listening) {
      show(false);
      generation++;
      bridge.learnCancel();
      return;
    }
    show(true);
    const mine = ++generation;
    bridge.learnBegin().then((answer) => {
      if (mine !== generation) return;
      show(false);
      const drive = answer && typeof answer === 'object' ? answer.drive : undefined;
      if (typeof drive !== 'number' || !Number.isFinite(drive)) return;
      showToast(
        `Learn: ${drive.toFixed(1)} dB of drive suggested`,
        'Click to apply it, or carry on and nothing changes.',
        {
          holdMs: SUGGESTION_HOLD_MS,
          dismissable: true,
          onClick: () => bridge.learnApply(drive).then(() => resyncFromPlugin()),
        },
      );
    });
  });
  return button;
}
