// The preset bar: the current name in the display font, stepping, the grouped
// list, saving under a typed name and deleting the user's own presets.
import { el } from './dom.js';
import { getBridge, resyncFromPlugin } from './store.js';
import { stepTarget, presetRows, savedUnderOtherName } from './preset-math.js';
import { showToast } from './messages.js';

export const presetState = { current: 'Init', presets: [] };
let redraw = () => {};

export function applyPresetInfo(info) {
  if (!info || typeof info !== 'object') return;
  presetState.current = typeof info.current === 'string' ? info.current : '';
  presetState.presets = Array.isArray(info.presets) ? info.presets : [];
  redraw();
}

export function createPresetBar() {
  const display = el('button', { type: 'button', class: 'preset-display' });
  const input = el('input', { class: 'preset-input', type: 'text', spellcheck: 'false', autocomplete: 'off' });
  const list = el('div', { class: 'preset-list' });
  const bar = el('div', { class: 'preset-bar' });

  const close = () => list.classList.remove('open');

  const choose = (name) => {
    close();
    const bridge = getBridge();
    if (!bridge) {
      presetState.current = name;
      redraw();
      return;
    }
    // A load rewrites every parameter natively; the page reads them back.
    bridge.loadPreset(name).then((info) => {
      applyPresetInfo(info);
      return resyncFromPlugin();
    });
  };

  const step = (by) => {
    const target = stepTarget(presetState.presets, presetState.current, by);
    if (target) choose(target.name);
  };

  const remove = (name) => {
    const bridge = getBridge();
    if (bridge) bridge.deletePreset(name).then(applyPresetInfo);
  };

  redraw = () => {
    display.textContent = presetState.current || 'Init';
    // A long name is cut short with an ellipsis: the tooltip has all of it.
    display.title = display.textContent;
    list.replaceChildren();
    if (presetState.presets.length === 0) {
      list.append(el('div', { class: 'preset-divider', text: 'no presets found' }));
      return;
    }
    for (const r of presetRows(presetState.presets)) {
      if (r.heading !== undefined) {
        list.append(el('div', { class: 'preset-divider', text: r.heading }));
        continue;
      }
      const { name, factory } = r.entry;
      const item = el(
        'div',
        { class: name === presetState.current ? 'preset-item current' : 'preset-item' },
        el('button', { type: 'button', class: 'preset-name', text: name, onclick: () => choose(name) }),
      );
      if (!factory)
        item.append(
          el('button', {
            type: 'button',
            class: 'preset-delete',
            text: '\u00d7',
            title: 'delete preset',
            onclick: (e) => {
              e.stopPropagation();
              remove(name);
            },
          }),
        );
      list.append(item);
    }
  };

  // Saving: Enter commits; Escape or leaving the field saves nothing.
  let saving = false;
  const leaveSaving = () => {
    saving = false;
    bar.classList.remove('saving');
  };
  const commitSave = () => {
    const name = input.value.trim();
    leaveSaving();
    if (!name) return;
    const bridge = getBridge();
    if (!bridge) {
      presetState.current = name;
      redraw();
      return;
    }
    bridge.savePreset(name).then((info) => {
      applyPresetInfo(info);
      const used = savedUnderOtherName(name, info);
      if (used)
        showToast(
          `Saved as \u201c${used}\u201d`,
          'Preset names leave out characters that file names cannot hold and are kept to what a file name allows (64 characters at most).',
        );
    });
  };
  const startSaving = () => {
    close();
    saving = true;
    bar.classList.add('saving');
    input.value = presetState.current === 'Init' ? '' : presetState.current;
    input.focus();
    input.select();
  };
  input.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.key === 'Enter') {
      e.preventDefault();
      commitSave();
      input.blur();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      leaveSaving();
      input.blur();
    }
  });
  input.addEventListener('keyup', (e) => e.stopPropagation());
  input.addEventListener('keypress', (e) => e.stopPropagation());
  input.addEventListener('blur', () => {
    if (saving) leaveSaving();
  });

  display.addEventListener('click', () => list.classList.toggle('open'));
  document.addEventListener('pointerdown', (e) => {
    if (!bar.contains(e.target)) close();
  });

  bar.append(
    el('button', {
      type: 'button',
      class: 'preset-step',
      text: '\u2039',
      title: 'previous preset',
      onclick: () => step(-1),
    }),
    display,
    input,
    el('button', {
      type: 'button',
      class: 'preset-step',
      text: '\u203a',
      title: 'next preset',
      onclick: () => step(1),
    }),
    el('button', { type: 'button', class: 'action', text: 'Save', onclick: startSaving }),
    list,
  );
  redraw();
  return bar;
}
