// Messages, the settings dialog and the version line.
import { el } from './dom.js';
import { getBridge } from './store.js';

const FADE_OUT_MS = 400;

export const viewState = { update: '', versionText: '' };
let announced = false;
let settings = null;
let stage = null;

export function initMessages(stageElement) {
  stage = stageElement;
}

export function showToast(title, body, options = {}) {
  const { holdMs = 5000, dismissable = false, link = null, onClick = null } = options;
  document.getElementById('toast')?.remove();
  const toast = el(
    'div',
    { id: 'toast', class: dismissable ? 'toast clickable' : 'toast' },
    el('div', { class: 'toast-title', text: title }),
    el('div', { class: 'toast-body' }, body, link),
  );
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    toast.classList.remove('visible');
    setTimeout(() => toast.remove(), FADE_OUT_MS);
  };
  if (dismissable) {
    toast.append(el('div', { class: 'toast-dismiss', text: 'click to dismiss' }));
    // A closing message takes no clicks: what it offered has expired.
    toast.addEventListener('click', () => {
      if (closed) return;
      onClick?.();
      close();
    });
  }
  (stage ?? document.body).append(toast);
  requestAnimationFrame(() => {
    if (!closed) toast.classList.add('visible');
  });
  if (holdMs > 0) setTimeout(close, holdMs);
  return toast;
}

// A button, not a hyperlink: following a link inside the web view would
// navigate the plug-in's own interface away.
export function siteLink(text) {
  return el('button', {
    type: 'button',
    class: 'site-link',
    text,
    onclick: (e) => {
      e.stopPropagation();
      getBridge()?.openAccountPage();
    },
  });
}

const runningVersion = () => viewState.versionText.replace(/^v/, '') || 'this version';

// Shown at most once per opening: a message that returns every time one
// glances at the plug-in stops being news.
export async function announceUpdateIfAny() {
  const bridge = getBridge();
  if (announced || !bridge) return;
  const vs = await bridge.getViewState();
  if (!vs || typeof vs !== 'object' || typeof vs.update !== 'string' || !vs.update || announced) return;
  announced = true;
  viewState.update = vs.update;
  showToast(`QUENmire ${vs.update} is available`, `You are running ${runningVersion()}. Download the new one from `, {
    holdMs: 0,
    dismissable: true,
    link: siteLink('your account'),
  });
  settings?.render();
}

export function createSettingsUI() {
  const box = el('input', { type: 'checkbox', checked: true });
  box.addEventListener('change', () => getBridge()?.setUpdateCheck(box.checked));
  const versionLabel = el('span');
  const updateLine = el('div', { class: 'settings-update' }, versionLabel, siteLink('your account'));
  const dialog = el(
    'div',
    { class: 'dialog settings-dialog' },
    el('h3', { text: 'Settings' }),
    el('label', { class: 'settings-row' }, box, el('span', { text: 'Tell me when a new version is available' })),
    el('div', { class: 'settings-hint', text: 'Off means the plug-in never contacts the internet on its own.' }),
    updateLine,
    el(
      'div',
      { class: 'dialog-actions' },
      el('button', { type: 'button', class: 'action', text: 'Close', onclick: () => close() }),
    ),
  );
  const overlay = el('div', { class: 'overlay' }, dialog);
  overlay.addEventListener('pointerdown', (e) => {
    if (e.target === overlay) close();
  });

  const render = () => {
    updateLine.classList.toggle('visible', viewState.update !== '');
    versionLabel.textContent = `Version ${viewState.update} is available - download it from `;
  };
  const setUpdateCheck = (on) => {
    box.checked = Boolean(on);
  };
  const close = () => overlay.classList.remove('open');
  const toggle = () => {
    if (overlay.classList.contains('open')) {
      close();
      return;
    }
    overlay.classList.add('open');
    render();
    // The check usually answers after the page first read the view state,
    // so the answer is fetched at the one moment it is looked at.
    getBridge()
      ?.getViewState()
      .then((vs) => {
        if (!vs || typeof vs !== 'object') return;
        viewState.update = typeof vs.update === 'string' ? vs.update : '';
        setUpdateCheck(vs.updateCheck !== false);
        render();
      });
  };
  settings = { overlay, render, setUpdateCheck, toggle };
  render();
  return settings;
}

export function renderVersionLine() {
  const line = document.getElementById('version');
  if (line) line.textContent = viewState.versionText;
}
