// Layout at every zoom step: nothing overlaps, overflows its panel or is cut
// off; slot B recolours the mint and nothing else. Screenshots are kept in
// tests/artifacts/ for a person to look at.
import { describe, test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { repoRoot } from '../support/server.js';
import { useBrowserSession } from '../support/session.js';
import { openPage } from '../support/browser.js';

const artifacts = path.join(repoRoot, 'tests/artifacts');
const session = useBrowserSession();
before(() => fs.mkdir(artifacts, { recursive: true }));

// Runs in the page: every pair of visible controls that overlap, every
// control outside its panel (or the stage), every reading that is cut off.
function layoutProblems() {
  const problems = [];
  const stage = document.getElementById('stage');
  const scale = stage.getBoundingClientRect().width / stage.offsetWidth;
  const visible = (n) => n.getClientRects().length > 0 && getComputedStyle(n).visibility !== 'hidden';
  const sel =
    '.knob, .toggle, .combo, .tile, .meter-row, .meter-scale, .clip-readout, .character-scale, canvas.wave,' +
    ' .chaos-note, .preset-bar, .ab-control, .brand-logo, .section-switch, .panel-head h2';
  const nodes = [...stage.querySelectorAll(sel)].filter(visible);
  const box = (n) => n.getBoundingClientRect();
  const name = (n) => `${n.className?.baseVal ?? n.className}${n.dataset?.param ? `[${n.dataset.param}]` : ''}`;
  const inside = (a, b, slack = 0.5) =>
    a.left >= b.left - slack && a.right <= b.right + slack && a.top >= b.top - slack && a.bottom <= b.bottom + slack;
  for (let i = 0; i < nodes.length; i++) {
    const a = nodes[i];
    const container = a.closest('.panel') ?? stage;
    if (!inside(box(a), box(container))) problems.push(`${name(a)} leaves ${name(container)}`);
    for (let j = i + 1; j < nodes.length; j++) {
      const b = nodes[j];
      if (a.contains(b) || b.contains(a)) continue;
      const ra = box(a);
      const rb = box(b);
      const w = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
      const h = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
      if (w > 1 * scale && h > 1 * scale) problems.push(`${name(a)} overlaps ${name(b)}`);
    }
  }
  for (const n of stage.querySelectorAll(
    '.tile-value, .knob-readout, .preset-display, .clip-readout-value, .meter-number',
  ))
    if (visible(n) && n.scrollWidth > n.clientWidth + 1) problems.push(`${name(n)} "${n.textContent}" is cut off`);
  for (const p of stage.querySelectorAll('.panel'))
    if (visible(p) && p.scrollHeight > p.clientHeight + 1) problems.push(`${p.dataset.panel} overflows`);
  return problems;
}

describe('layout at every zoom step', () => {
  test('easy and advanced views from 70 % to 120 %', async () => {
    for (const fragment of ['', '#advanced']) {
      const { page, errors } = await openPage(session.context, session.url + fragment, { clock: true });
      // Long readings in every display, as a loud session shows them.
      await page.evaluate(async () => {
        const meters = await import('/lib/meters.js');
        for (const id of ['lufsI', 'advLufsI', 'advLufsS']) meters.setTile(id, '-14.2 LUFS');
        for (const id of ['truePeak', 'advTruePeak']) meters.setTile(id, '-12.0 dBTP');
        meters.setTile('easyClipped', '12.3 dB');
      });
      await page.evaluate(() => document.fonts.ready);
      for (const zoom of [70, 80, 90, 100, 110, 120]) {
        const width = Math.round((1220 * zoom) / 100);
        const height = Math.round((1008 * zoom) / 100);
        await page.setViewportSize({ width, height });
        await page.clock.runFor(40);
        assert.deepEqual(await page.evaluate(layoutProblems), [], `${fragment || 'easy'} at ${zoom} %`);
        if (zoom === 70 || zoom === 100 || zoom === 120)
          await page.screenshot({ path: path.join(artifacts, `view-${fragment ? 'advanced' : 'easy'}-${zoom}.png`) });
      }
      assert.deepEqual(errors, []);
      await page.close();
    }
  });
});

describe('slot B', () => {
  test('every mint element turns blue-ish and nothing else changes', async () => {
    const { page, errors } = await openPage(session.context, `${session.url}#advanced`, { clock: true });
    await page.evaluate(() => document.fonts.ready);
    await page.clock.runFor(20);
    const a = await page.screenshot({ path: path.join(artifacts, 'slot-a.png') });
    // Clicked without moving the mouse there: a hovered button is not part of the palette.
    await page.locator('.ab-slot', { hasText: 'B' }).evaluate((b) => b.click());
    // The switches' colour transitions run on real time; a loaded machine
    // needs well over their nominal length.
    await page.waitForTimeout(1200);
    await page.clock.runFor(12); // one more frame, no new meter reading
    const b = await page.screenshot({ path: path.join(artifacts, 'slot-b.png') });
    // The A and B buttons themselves swap their lit state (A goes dark, not
    // blue): they are left out, with room for their glow.
    const ab = await page.locator('.ab-control').boundingBox();
    const result = await page.evaluate(
      async ([pa, pb, r]) => {
        const load = async (b64) => {
          const img = new Image();
          img.src = `data:image/png;base64,${b64}`;
          await img.decode();
          const c = document.createElement('canvas');
          c.width = img.width;
          c.height = img.height;
          const ctx = c.getContext('2d');
          ctx.drawImage(img, 0, 0);
          return ctx.getImageData(0, 0, c.width, c.height);
        };
        const [ia, ib] = [await load(pa), await load(pb)];
        const [da, db] = [ia.data, ib.data];
        let changed = 0;
        let bluer = 0;
        const width = ia.width;
        const glow = 8;
        for (let i = 0; i < da.length; i += 4) {
          const x = (i / 4) % width;
          const y = Math.floor(i / 4 / width);
          if (x >= r.x - glow && x <= r.x + r.width + glow && y >= r.y - glow && y <= r.y + r.height + glow) continue;
          const d = Math.abs(da[i] - db[i]) + Math.abs(da[i + 1] - db[i + 1]) + Math.abs(da[i + 2] - db[i + 2]);
          if (d <= 6) continue;
          changed++;
          if (db[i + 2] - db[i + 1] > da[i + 2] - da[i + 1]) bluer++;
        }
        return { changed, bluer };
      },
      [a.toString('base64'), b.toString('base64'), ab],
    );
    assert.ok(result.changed > 2000, `only ${result.changed} pixels changed`);
    assert.ok(result.bluer / result.changed > 0.98, `${result.bluer} of ${result.changed} changed pixels turned bluer`);
    assert.deepEqual(errors, []);
    await page.close();
  });
});
