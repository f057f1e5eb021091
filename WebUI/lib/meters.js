// The scrolling waveform, the segmented meters with peak hold, the number
// tiles and the clip readout; polling of the plug-in's meter reading (or the
// built-in simulation) and the drawing loop.
import { el } from './dom.js';
import { createToggle } from './controls.js';
import { values, getBridge } from './store.js';
import {
  LEVEL_RANGE,
  CLIP_RANGE,
  DEFAULT_CEILING,
  WAVE_POINTS,
  createMeterState,
  pushMeterState,
  meterText,
  tileText,
  clipText,
  isTruePeakOver,
  meterSegments,
  peakMarkX,
  waveNorm,
  waveGridMarks,
  solidify,
  simulatedReading,
} from './meter-math.js';

export const METER_SOURCES = Object.freeze({
  inL: 'inL',
  inR: 'inR',
  outL: 'outL',
  outR: 'outR',
  advInL: 'inL',
  advInR: 'inR',
  advOutL: 'outL',
  advOutR: 'outR',
  advClipL: 'clipL',
  advClipR: 'clipR',
});

const POLL_MS = 33;
const meters = new Map();
const tiles = new Map();
const clipReadouts = [];
let stageScale = 1;

const ceiling = () => (Number.isFinite(values.clipCeiling) ? values.clipCeiling : DEFAULT_CEILING);
const warnAbove = (range) => (range === LEVEL_RANGE ? ceiling() : range.warnAbove);

// Canvases are drawn at their on-screen resolution, stage zoom included.
export function setCanvasScale(scale) {
  if (scale === stageScale) return;
  stageScale = scale;
  requestDraw();
}

// The colours come from the root element's tokens, read again only when its
// classes change (slot B tints the palette).
let tokenCache = null;
function tokens() {
  const key = document.documentElement.className;
  if (tokenCache && tokenCache.key === key) return tokenCache.tk;
  const cs = getComputedStyle(document.documentElement);
  const t = (name) => cs.getPropertyValue(name).trim();
  const tk = {
    key,
    accent: t('--accent'),
    accentDeep: t('--accent-deep'),
    warn: t('--warn'),
    grid: t('--scope-grid'),
    level: t('--scope-level'),
    threshold: t('--scope-threshold'),
    textDim: t('--text-dim'),
    font: t('--font'),
  };
  tokenCache = { key, tk };
  return tk;
}

// Drawing happens when something changed: a new reading, a resized or shown
// canvas, another palette or ceiling. requestDraw asks for one frame.
let drawScheduled = false;
let drawAll = () => {};
export function requestDraw() {
  if (drawScheduled) return;
  drawScheduled = true;
  requestAnimationFrame(() => {
    drawScheduled = false;
    drawAll();
  });
}
// Canvas sizes as the layout last reported them, so drawing never has to ask
// for a fresh layout in the middle of a frame.
const sizes = new WeakMap();
const resizes =
  typeof ResizeObserver === 'function'
    ? new ResizeObserver((entries) => {
        for (const e of entries)
          sizes.set(e.target, { w: Math.round(e.contentRect.width), h: Math.round(e.contentRect.height) });
        requestDraw();
      })
    : null;
const sizeOf = (canvas) => sizes.get(canvas) ?? { w: canvas.clientWidth, h: canvas.clientHeight };
if (typeof MutationObserver === 'function')
  new MutationObserver(() => requestDraw()).observe(document.documentElement, {
    attributes: true,
    attributeFilter: ['class'],
  });
const watch = (canvas) => {
  resizes?.observe(canvas);
  return canvas;
};

// Prepares a canvas for drawing in layout pixels; null while it is hidden.
function prepare(canvas) {
  const { w, h } = sizeOf(canvas);
  if (w === 0 || h === 0) return null;
  const ratio = (window.devicePixelRatio || 1) * stageScale;
  const bw = Math.round(w * ratio);
  const bh = Math.round(h * ratio);
  if (canvas.width !== bw || canvas.height !== bh) {
    canvas.width = bw;
    canvas.height = bh;
  }
  const ctx = canvas.getContext('2d');
  ctx.setTransform(bw / w, 0, 0, bh / h, 0, 0);
  ctx.clearRect(0, 0, w, h);
  return { ctx, w, h };
}

// Waveform ------------------------------------------------------------------

export function createWaveform() {
  const canvases = [];
  const points = [];
  const wave = {
    points,
    addCanvas(className) {
      const canvas = watch(el('canvas', { class: className }));
      canvases.push(canvas);
      return canvas;
    },
    version: 0,
    push(inDb, outDb) {
      points.push({ in: waveNorm(inDb), out: waveNorm(outDb) });
      while (points.length > WAVE_POINTS) points.shift();
      wave.version++;
    },
    // Draws the canvases whose picture changed since they were last drawn.
    draw(tk = tokens()) {
      for (const canvas of canvases) {
        const { w, h } = sizeOf(canvas);
        const key = `${wave.version}|${ceiling()}|${tk.key}|${w}|${h}|${stageScale}`;
        if (canvas.drawnKey === key) continue;
        canvas.drawnKey = drawWave(canvas, points, tk) ? key : undefined;
      }
    },
  };
  return wave;
}

function drawWave(canvas, points, tk) {
  const p = prepare(canvas);
  if (!p) return false;
  const { ctx, w, h } = p;
  const mid = h / 2;
  const reach = mid - 2;
  const offset = (db) => waveNorm(db) * reach;
  const left = 30;
  const right = w - 30;

  ctx.lineWidth = 1;
  ctx.strokeStyle = tk.grid;
  ctx.fillStyle = tk.textDim;
  // At least 7 px on screen however far the stage is zoomed out.
  ctx.font = `${Math.max(9, 7 / stageScale)}px ${tk.font}`;
  for (const mark of waveGridMarks(reach)) {
    const up = Math.round(mid - offset(mark)) + 0.5;
    const down = Math.round(mid + offset(mark)) + 0.5;
    ctx.beginPath();
    ctx.moveTo(left, up);
    ctx.lineTo(right, up);
    ctx.moveTo(left, down);
    ctx.lineTo(right, down);
    ctx.stroke();
    const label = String(mark);
    ctx.textAlign = 'left';
    ctx.fillText(label, 6, up + 3);
    ctx.textAlign = 'right';
    ctx.fillText(label, w - 6, up + 3);
  }

  const c = offset(ceiling());
  if (points.length >= 2) {
    const spacing = (right - left) / (WAVE_POINTS - 1);
    const x = (i) => right - (points.length - 1 - i) * spacing;
    const body = new Path2D();
    points.forEach((pt, i) => (i ? body.lineTo(x(i), mid - pt.in * reach) : body.moveTo(x(i), mid - pt.in * reach)));
    for (let i = points.length - 1; i >= 0; i--) body.lineTo(x(i), mid + points[i].in * reach);
    body.closePath();
    ctx.fillStyle = tk.level;
    ctx.fill(body);

    // What the clipper is about to take off: the body beyond the ceiling.
    ctx.save();
    const band = new Path2D();
    band.rect(left, 0, right - left, mid - c);
    band.rect(left, mid + c, right - left, h - (mid + c));
    ctx.clip(band);
    ctx.globalAlpha = 0.55;
    ctx.fillStyle = tk.warn;
    ctx.fill(body);
    ctx.restore();

    ctx.lineWidth = 1.5;
    ctx.strokeStyle = tk.accent;
    for (const sign of [-1, 1]) {
      ctx.beginPath();
      points.forEach((pt, i) =>
        i ? ctx.lineTo(x(i), mid + sign * pt.out * reach) : ctx.moveTo(x(i), mid + sign * pt.out * reach),
      );
      ctx.stroke();
    }
  }

  // The ceiling goes last so a full waveform never buries it. Its shadowed
  // dashes are drawn once into a strip and copied: a blur on every frame
  // would cost as much as the rest of the picture.
  const strip = ceilingStrip(right - left, canvas.width / w, solidify(tk.threshold, 0.95));
  for (const y of [Math.round(mid - c) + 0.5, Math.round(mid + c) + 0.5])
    ctx.drawImage(strip.canvas, left - GLOW_PAD, y - GLOW_PAD - 0.5, strip.width, strip.height);
  return true;
}

const GLOW_PAD = 8;
let stripCache = null;

// The ceiling line, 2 px wide in 7 px dashes with 4 px gaps, with a black
// shadow (80 %, 4 px blur), on a transparent strip GLOW_PAD px larger on
// every side; the line's centre lies GLOW_PAD + 0.5 px from the strip's top.
export function ceilingStrip(length, ratio, colour) {
  const key = `${length}|${ratio}|${colour}`;
  if (stripCache && stripCache.key === key) return stripCache;
  const width = length + 2 * GLOW_PAD;
  const height = 2 * GLOW_PAD + 1;
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width * ratio));
  canvas.height = Math.max(1, Math.round(height * ratio));
  const ctx = canvas.getContext('2d');
  ctx.setTransform(canvas.width / width, 0, 0, canvas.height / height, 0, 0);
  ctx.setLineDash([7, 4]);
  ctx.lineWidth = 2;
  ctx.strokeStyle = colour;
  ctx.shadowColor = 'rgba(0, 0, 0, 0.8)';
  ctx.shadowBlur = 4;
  ctx.beginPath();
  ctx.moveTo(GLOW_PAD, GLOW_PAD + 0.5);
  ctx.lineTo(GLOW_PAD + length, GLOW_PAD + 0.5);
  ctx.stroke();
  stripCache = { key, canvas, width, height };
  return stripCache;
}

// Meters ----------------------------------------------------------------------

export function createMeterRow(id, side, range) {
  const canvas = watch(el('canvas', { class: 'meter-bar' }));
  const number = el('div', { class: 'meter-number', text: range.floorText === '0.0' ? '0.0' : '-inf' });
  meters.set(id, { ...createMeterState(range), canvas, number });
  return el(
    'div',
    { class: 'meter-row', dataset: { meter: id } },
    el('span', { class: 'meter-side', text: side }),
    canvas,
    number,
  );
}

export function meterGroup(name, ids, range) {
  return el(
    'div',
    { class: 'meter-group' },
    el('div', { class: 'meter-name', text: name }),
    el('div', { class: 'meter-rows' }, createMeterRow(ids[0], 'L', range), createMeterRow(ids[1], 'R', range)),
  );
}

export function meterScale(range, className = '') {
  const marks = range.marks.map((mark) =>
    el('span', {
      text: String(mark),
      style: `left: ${((mark - range.min) / (range.max - range.min)) * 100}%`,
    }),
  );
  return el('div', { class: `meter-scale ${className}`.trim() }, el('div', { class: 'meter-scale-inner' }, ...marks));
}

export function createTile(id, name, initial) {
  const value = el('div', { class: 'tile-value' });
  showReading(value, initial);
  tiles.set(id, value);
  return el('div', { class: 'tile', dataset: { tile: id } }, el('span', { class: 'tile-name', text: name }), value);
}

export function createClipReadout() {
  const value = el('span', { class: 'clip-readout-value' });
  showReading(value, '0.0 dB');
  clipReadouts.push(value);
  return el('div', { class: 'clip-readout' }, value, el('span', { class: 'clip-readout-caption', text: 'clipped' }));
}

const column = (className, ...children) => el('div', { class: className }, ...children);

export function easyMeterBridge() {
  return el(
    'div',
    { class: 'meter-bridge' },
    column(
      'meter-stack',
      meterScale(LEVEL_RANGE),
      meterGroup('Input', ['inL', 'inR'], LEVEL_RANGE),
      meterGroup('Output', ['outL', 'outR'], LEVEL_RANGE),
    ),
    column(
      'tiles',
      createTile('easyClipped', 'Clipped', '0.0 dB'),
      createTile('lufsI', 'LUFS-I', '-inf'),
      createTile('truePeak', 'True Peak', '-inf'),
    ),
    column(
      'monitor-buttons',
      createToggle('autoGain', 'Auto Gain'),
      createToggle('clipMonitor', 'Clip Monitor'),
      createToggle('bypass', 'Bypass'),
    ),
  );
}

export function advancedMeterBridge() {
  return el(
    'div',
    { class: 'meter-bridge' },
    column(
      'meter-stack',
      meterScale(LEVEL_RANGE),
      meterGroup('Input', ['advInL', 'advInR'], LEVEL_RANGE),
      meterGroup('Output', ['advOutL', 'advOutR'], LEVEL_RANGE),
      meterScale(CLIP_RANGE, 'clip-scale'),
      meterGroup('Clip', ['advClipL', 'advClipR'], CLIP_RANGE),
    ),
    column(
      'tiles',
      createTile('advLufsI', 'LUFS-I', '-inf'),
      createTile('advLufsS', 'LUFS-S', '-inf'),
      createTile('advTruePeak', 'True Peak', '-inf'),
    ),
    column(
      'monitor-buttons',
      createToggle('clipMonitor', 'Clip Monitor'),
      createToggle('delta', 'Delta'),
      createToggle('bypass', 'Bypass'),
    ),
  );
}

export function pushMeter(id, db) {
  const m = meters.get(id);
  if (!m) return;
  pushMeterState(m, db);
  const text = meterText(m);
  if (m.number.textContent !== text) m.number.textContent = text;
}

export function drawMeter(id, tk = tokens()) {
  const m = meters.get(id);
  if (!m) return;
  const canvas = m.canvas;
  const warn = warnAbove(m.range);
  // Unchanged since the last drawing: nothing to do.
  const { w: cw, h: ch } = sizeOf(canvas);
  const key = `${m.shown}|${m.peak}|${warn}|${tk.key}|${cw}|${ch}|${stageScale}`;
  if (key === m.drawn) return;
  const p = prepare(canvas);
  m.drawn = p ? key : undefined;
  if (!p) return;
  const { ctx, w, h } = p;
  for (const seg of meterSegments(w, m.shown, m.range, warn)) {
    ctx.fillStyle = seg.warn ? tk.warn : tk.accentDeep;
    ctx.fillRect(seg.x, 1, 4, h - 2);
  }
  if (m.peak > m.range.min) {
    ctx.fillStyle = m.peak > warn ? tk.warn : tk.accent;
    ctx.fillRect(peakMarkX(w, m.peak, m.range), 1, 2, h - 2);
  }
}

// A reading on a display: its number in the seven-segment face and its unit
// in a face that shows letters ("12.3 dB", "-9.3 LUFS"). Written only when it
// changed.
export function showReading(node, text) {
  if (node.textContent === text) return;
  const space = text.indexOf(' ');
  if (space < 0) {
    node.textContent = text;
    return;
  }
  node.replaceChildren(
    el('span', { class: 'reading-number', text: text.slice(0, space) }),
    ' ',
    el('span', { class: 'reading-unit', text: text.slice(space + 1) }),
  );
}

export function setTile(id, text, over = false) {
  const t = tiles.get(id);
  if (!t) return;
  showReading(t, text);
  t.classList.toggle('over', over);
}

export function applyMeters(m, wave) {
  for (const [id, source] of Object.entries(METER_SOURCES)) pushMeter(id, m[source]);
  const tp = Number.isFinite(m.truePeak) ? m.truePeak : -Infinity;
  const lufsI = tileText(m.lufsI, 'LUFS');
  setTile('lufsI', lufsI);
  setTile('advLufsI', lufsI);
  setTile('advLufsS', tileText(m.lufsS, 'LUFS'));
  const over = isTruePeakOver(tp, ceiling());
  setTile('truePeak', tileText(tp, 'dBTP'), over);
  setTile('advTruePeak', tileText(tp, 'dBTP'), over);
  const clip = clipText(m.clipDb);
  clipReadouts.forEach((r) => showReading(r, clip));
  setTile('easyClipped', clip);
  wave.push(Number.isFinite(m.waveIn) ? m.waveIn : -96, Number.isFinite(m.waveOut) ? m.waveOut : -96);
  requestDraw();
}

// A meter answer that has not come after this long is taken as lost, so a
// lost answer cannot stop the meters for good.
const LOST_ANSWER_MS = 2000;

export function startMeters(wave) {
  const bridge = getBridge();
  drawAll = () => {
    const tk = tokens();
    wave.draw(tk);
    for (const id of meters.keys()) drawMeter(id, tk);
  };
  if (bridge) {
    // Polled, not pushed, and one question at a time: a busy message thread
    // slows the meters down instead of queueing answers that are stale by
    // the time they arrive.
    let asked = 0;
    let waiting = false;
    setInterval(() => {
      const now = performance.now();
      if (waiting && now - asked < LOST_ANSWER_MS) return;
      waiting = true;
      asked = now;
      const mine = asked;
      bridge.getMeters().then((m) => {
        if (mine !== asked) return; // given up on: a newer question is out
        waiting = false;
        applyMeters(m && typeof m === 'object' ? m : {}, wave);
      });
    }, POLL_MS);
  } else {
    const sim = () => simulatedReading(t, Number.isFinite(values.clipDrive) ? values.clipDrive : 0, ceiling());
    let t = 0;
    // Fill the picture at once, even where the browser throttles timers.
    for (let i = 0; i < WAVE_POINTS; i++) {
      const r = sim();
      wave.push(r.waveIn, r.waveOut);
      t += 0.033;
    }
    setInterval(() => {
      t += 0.033;
      applyMeters(sim(), wave);
    }, POLL_MS);
  }
  requestDraw();
}
