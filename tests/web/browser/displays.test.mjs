// The waveform and the meters as a user sees them: pixels read back from the
// canvases at points computed here from the meters' scales, not from the
// page's drawing code.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserSession } from '../support/session.js';
import { openPage } from '../support/browser.js';
import { fakeNative } from '../support/fake-native.js';

const session = useBrowserSession();

const ACCENT = [181, 227, 208];
const ACCENT_DEEP = [111, 160, 141];
const WARN = [181, 67, 47];

async function open(params, viewState = {}) {
  const opened = await openPage(session.context, session.url, {
    init: fakeNative({ viewState: { easyMode: false, ...viewState }, params }),
    clock: true,
  });
  await opened.page.evaluate(() => new Promise((r) => queueMicrotask(r)));
  await opened.page.clock.runFor(1);
  return opened;
}

// Feeds readings: each poll answers the next one.
async function feed(page, readings) {
  for (const r of readings) {
    await page.evaluate((m) => {
      window.__fake.meters = m;
    }, r);
    await page.clock.runFor(33);
  }
  await page.clock.runFor(20); // one more frame draws the last one
}

// The colour at (x, y) in on-screen pixels of the canvas, and its size.
const pixel = (page, selector, x, y) =>
  page.locator(selector).evaluate(
    (c, [px, py]) => {
      const s = c.width / c.clientWidth;
      return [...c.getContext('2d').getImageData(Math.floor(px * s), Math.floor(py * s), 1, 1).data];
    },
    [x, y],
  );
const size = (page, selector) => page.locator(selector).evaluate((c) => ({ w: c.clientWidth, h: c.clientHeight }));

const near = (actual, rgb, what, tolerance = 6) =>
  assert.ok(
    actual[3] > 0 && rgb.every((v, i) => Math.abs(actual[i] - v) <= tolerance),
    `${what}: ${actual.join(',')} is not ${rgb.join(',')}`,
  );

describe('level meters', () => {
  const bar = '.meter-row[data-meter="advInL"] canvas';
  const x = (w, db) => ((db + 60) / 63) * w; // the level scale runs from -60 to +3 dB

  test('segments above the ceiling in the warning colour, below it in the deep accent', async () => {
    const { page, errors } = await open({ clipCeiling: -0.3 });
    await feed(page, [{ inL: 1 }]);
    const { w, h } = await size(page, bar);
    // The segment that starts at x(-10) dB and the first one left of x(+1) dB that starts above x(-0.3).
    const low = Math.floor(x(w, -10) / 5) * 5 + 2;
    const high = Math.ceil(x(w, -0.3) / 5) * 5 + 2;
    assert.ok(high + 2 < x(w, 1), 'a whole segment lies between the ceiling and the reading');
    near(await pixel(page, bar, low, h / 2), ACCENT_DEEP, 'below the ceiling');
    near(await pixel(page, bar, high, h / 2), WARN, 'above the ceiling');
    // Beyond the reading the bar is empty.
    assert.equal((await pixel(page, bar, Math.ceil(x(w, 2)) + 3, h / 2))[3], 0, 'beyond the reading');
    assert.deepEqual(errors, []);
    await page.close();
  });

  // [ceiling, the peak, colour of the held peak mark]
  const cases = [
    [-0.3, 1, WARN],
    [-0.3, -1, ACCENT],
    [-6, -3, WARN],
  ];
  for (const [ceiling, peak, colour] of cases)
    test(`a held peak at ${peak} dB under a ceiling of ${ceiling} dB`, async () => {
      const { page, errors } = await open({ clipCeiling: ceiling });
      // The peak, then quiet: the bar falls back and the mark stays.
      await feed(page, [{ inL: peak }, ...Array(10).fill({ inL: -40 })]);
      const { w, h } = await size(page, bar);
      near(await pixel(page, bar, x(w, peak) + 1, h / 2), colour, 'peak mark');
      assert.equal((await pixel(page, bar, x(w, peak) - 6, h / 2))[3], 0, 'nothing between bar and mark');
      assert.deepEqual(errors, []);
      await page.close();
    });
});

describe('waveform', () => {
  const wave = '.wave-advanced';
  // The plot runs from -24 dB on the centre line to +3 dB 2 px inside the edges.
  const norm = (db) => Math.min(1, Math.max(0, (db + 24) / 27));

  test('the clipped band beyond the ceiling is red, the body inside it is not, the ceiling line is at the ceiling', async () => {
    const ceiling = -12;
    const { page, errors } = await open({ clipCeiling: ceiling });
    await feed(page, Array(40).fill({ waveIn: 0, waveOut: -18 }));
    const { w, h } = await size(page, wave);
    const mid = h / 2;
    const reach = mid - 2;
    const c = norm(ceiling) * reach;
    const body = norm(0) * reach;
    const xNew = w - 30 - 4; // among the newest points
    const reddish = (p) => p[0] > p[1] + 40 && p[0] > p[2] + 40;
    for (const sign of [-1, 1]) {
      const band = await pixel(page, wave, xNew, mid + (sign * (c + body)) / 2);
      assert.ok(reddish(band), `the clipped band (${sign}) is red: ${band}`);
      const inside = await pixel(page, wave, xNew, mid + (sign * c) / 2);
      assert.ok(!reddish(inside), `inside the ceiling (${sign}) is not red: ${inside}`);
    }
    // The ceiling's dashes start at the left gutter (30 px): 7 px dash, 4 px gap.
    const line = Math.round(mid - c);
    const light = (p) => p[0] > 170 && p[1] > 160 && p[2] > 120;
    assert.ok(light(await pixel(page, wave, 33, line)), 'dash on the upper ceiling line');
    assert.ok(light(await pixel(page, wave, 33, Math.round(mid + c))), 'dash on the lower ceiling line');
    assert.ok(!light(await pixel(page, wave, 39, line)), 'gap between dashes');
    assert.ok(!light(await pixel(page, wave, 33, 2)), 'no line at +3 dB');
    assert.ok(!light(await pixel(page, wave, 33, Math.round(mid - norm(-0.3) * reach))), 'none at the default ceiling');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('design size', () => {
  test("the native side's design size sets the stage's size and scale", async () => {
    const { page, errors } = await open({}, { designWidth: 1100, designHeight: 900 });
    const stage = await page.evaluate(() => {
      const s = document.getElementById('stage');
      const r = s.getBoundingClientRect();
      return { width: s.style.width, height: s.style.height, onScreen: Math.round(r.width) };
    });
    // Scale min(1220 / 1100, 1008 / 900): the stage fills the window's width.
    assert.deepEqual(stage, { width: '1100px', height: '900px', onScreen: 1220 });
    assert.deepEqual(errors, []);
    await page.close();
  });
});
