// The page against a stand-in native side: what it sends, when it asks, and
// how it follows the answers.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserSession } from '../support/session.js';
import { openPage } from '../support/browser.js';
import { fakeNative } from '../support/fake-native.js';
import { readout, typeInto, knobSel, hasClass } from '../support/page-helpers.js';

const session = useBrowserSession();

const G = '#grid';
const calls = (page, name) =>
  page.evaluate((n) => window.__fake.calls.filter((c) => !n || c.name === n).map((c) => c.params), name);
const relay = (page, name) =>
  page.evaluate((n) => window.__fake.relay.filter((r) => r.name === n).map((r) => r.value), name);
// The stand-in answers in microtasks: one round trip lets them all land.
const settle = (page) => page.evaluate(() => new Promise((r) => queueMicrotask(r)));

async function open(options = {}, { clock = true } = {}) {
  const opened = await openPage(session.context, session.url, { init: fakeNative(options), clock });
  await settle(opened.page).catch(() => {});
  return opened;
}

describe('start-up', () => {
  test('reads view state, presets and values once and follows them without echoing', async () => {
    const { page, errors } = await open({
      viewState: { easyMode: false, scalePercent: 110, abSlot: 1, version: '0.4.5' },
      params: { clipDrive: 6, punchFocus: 1000, charOn: false, oversampling: 4 },
      presets: {
        current: 'Tape Warmth',
        presets: [{ name: 'Tape Warmth', factory: true, category: 'Warm' }],
        folder: '',
      },
    });
    await page.clock.runFor(1);
    const counts = await page.evaluate(() => {
      const n = {};
      for (const c of window.__fake.calls) n[c.name] = (n[c.name] ?? 0) + 1;
      return n;
    });
    assert.equal(counts.getViewState, 1);
    assert.equal(counts.getPresets, 1);
    assert.equal(counts.getAllParams, 1);
    assert.equal(counts.setEasyMode, undefined, 'the view from the view state is not sent back');
    assert.equal(counts.getMeters, undefined, 'no poll before the first 33 ms');
    const shown = await page.evaluate(() => ({
      easy: document.body.classList.contains('easy-mode'),
      zoom: document.querySelector('.zoom-select').value,
      version: document.getElementById('version').textContent,
      slotB: document.documentElement.classList.contains('slot-b'),
      preset: document.querySelector('.preset-display').textContent,
      oversampling: document.querySelector('#grid .combo[data-param="oversampling"] select').value,
      characterBypassed: document.querySelector('.panel[data-panel="character"]').classList.contains('bypassed'),
    }));
    assert.deepEqual(shown, {
      easy: false,
      zoom: '100', // the window is at 100 %: the menu shows the real scale
      version: 'v0.4.5',
      slotB: true,
      preset: 'Tape Warmth',
      oversampling: '4',
      characterBypassed: true,
    });
    assert.equal(await readout(page, G, 'clipDrive'), '+6.0 dB');
    assert.equal(await readout(page, G, 'punchFocus'), '1.00 kHz');
    assert.deepEqual(await page.evaluate(() => window.__fake.relay), [], 'a resync sends nothing');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the zoom menu shows the real scale of the window, a step or the percentage between steps', async () => {
    const { page, errors } = await open({ viewState: { scalePercent: 135 } }, { clock: false });
    const zoom = () =>
      page.evaluate(() => {
        const s = document.querySelector('.zoom-select');
        return s.options[s.selectedIndex].textContent;
      });
    // [window width, height, what the menu shows]
    const cases = [
      [1220, 1008, '100%'],
      [854, 706, '70%'],
      [1342, 1109, '110%'],
      [1647, 1361, '135%'],
      [1061, 877, '87%'],
      [1464, 1210, '120%'],
    ];
    for (const [width, height, shown] of cases) {
      await page.setViewportSize({ width, height });
      await page
        .waitForFunction(
          (t) => {
            const s = document.querySelector('.zoom-select');
            return s.options[s.selectedIndex].textContent === t;
          },
          shown,
          { timeout: 2000 },
        )
        .catch(() => {});
      assert.equal(await zoom(), shown, `${width} x ${height}`);
    }
    // From an in-between size every step can be chosen, including the one it came from.
    await page.setViewportSize({ width: 1061, height: 877 });
    await page.waitForFunction(() => document.querySelector('.zoom-select').value === 'other');
    await page.locator('.zoom-select').selectOption('100');
    const sent = await page.evaluate(() =>
      window.__fake.calls.filter((c) => c.name === 'setEditorScale').map((c) => c.params),
    );
    assert.deepEqual(sent, [[100]]);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('relays, view switch, zoom, meters and the keyboard', () => {
  let page;
  let errors;
  before(async () => ({ page, errors } = await open({ viewState: { easyMode: false } })));
  after(async () => {
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('values travel through the relays with the right normalisation', async () => {
    await typeInto(page, G, 'punchFocus', '1000');
    await typeInto(page, G, 'clipDrive', '12');
    await page.locator(`${G} .combo[data-param="oversampling"] select`).selectOption('3');
    await page.locator(`${G} .toggle[data-param="truePeak"]`).click();
    await typeInto(page, G, 'clipCeiling', '5');
    await settle(page);
    const focus = await relay(page, 'punchFocus');
    assert.equal(focus.length, 1);
    assert.ok(Math.abs(focus[0] - 1000) < 1e-6, `punchFocus arrived as ${focus[0]}`);
    assert.deepEqual(await relay(page, 'clipDrive'), [12]);
    assert.deepEqual(await relay(page, 'oversampling'), [0.75]);
    assert.deepEqual(await relay(page, 'truePeak'), [false]);
    assert.deepEqual(await relay(page, 'clipCeiling'), [0], 'clamped to the end of the range');
    // The bridge takes a choice by text as well as by index.
    await page.evaluate(async () => {
      const { createBridge } = await import('/juce-bridge.js');
      const b = createBridge();
      b.pushParam('oversampling', '16x');
      b.pushParam('oversampling', 1);
      b.pushParam('oversampling', 'nonsense');
      b.pushParam('punchFocus', 1000);
      b.pushParam('clipMix', 0, 1.7);
    });
    assert.deepEqual(await relay(page, 'oversampling'), [0.75, 1, 0.25]);
    assert.ok(Math.abs((await relay(page, 'punchFocus'))[1] - 1000) < 1e-6, 'normalised from the relay properties');
    assert.deepEqual(await relay(page, 'clipMix'), [100]);
  });

  test('view buttons and zoom menu tell the native side; the view state does not', async () => {
    assert.deepEqual(await calls(page, 'setEasyMode'), []);
    await page.locator('.mode-easy').click();
    await page.locator('.mode-advanced').click();
    assert.deepEqual(await calls(page, 'setEasyMode'), [[true], [false]]);
    await page.locator('.zoom-select').selectOption('120');
    assert.deepEqual(await calls(page, 'setEditorScale'), [[120]]);
    assert.equal(
      await page.evaluate(() => document.getElementById('stage').style.transform),
      'scale(1)',
      'the page does not scale itself',
    );
  });

  test('polls getMeters every 33 ms and shows the readings', async () => {
    await typeInto(page, G, 'clipCeiling', '-0.3');
    await page.evaluate(() => {
      window.__fake.meters = {
        inL: -3,
        inR: -4,
        outL: -6,
        outR: -7,
        clipL: 3.5,
        clipR: 1.25,
        waveIn: 0,
        waveOut: -1,
        lufsI: -14.2,
        lufsS: -12.04,
        truePeak: -0.24,
        clipDb: 3.5,
      };
    });
    const before = (await calls(page, 'getMeters')).length;
    await page.clock.runFor(330);
    assert.equal((await calls(page, 'getMeters')).length - before, 10);
    const shown = await page.evaluate(() => ({
      inL: document.querySelector('[data-meter="advInL"] .meter-number').textContent,
      clipL: document.querySelector('[data-meter="advClipL"] .meter-number').textContent,
      lufsI: document.querySelector('[data-tile="advLufsI"] .tile-value').textContent,
      lufsS: document.querySelector('[data-tile="advLufsS"] .tile-value').textContent,
      tp: document.querySelector('[data-tile="advTruePeak"] .tile-value').textContent,
      tpOver: document.querySelector('[data-tile="advTruePeak"] .tile-value').classList.contains('over'),
      readout: document.querySelector('.clip-readout-value').textContent,
    }));
    assert.deepEqual(shown, {
      inL: '-3.0',
      clipL: '3.5',
      lufsI: '-14.2 LUFS',
      lufsS: '-12.0 LUFS',
      tp: '-0.2 dBTP',
      tpOver: true,
      readout: '3.5 dB',
    });
    // A reading with every field missing.
    await page.evaluate(() => {
      window.__fake.meters = null;
    });
    await page.clock.runFor(33 * 60);
    const empty = await page.evaluate(() => ({
      inL: document.querySelector('[data-meter="advInL"] .meter-number').textContent,
      clipL: document.querySelector('[data-meter="advClipL"] .meter-number').textContent,
      tp: document.querySelector('[data-tile="advTruePeak"] .tile-value').textContent,
      readout: document.querySelector('.clip-readout-value').textContent,
    }));
    assert.deepEqual(empty, { inL: '-inf', clipL: '0.0', tp: '-inf', readout: '0.0 dB' });
    await page.evaluate(() => {
      window.__fake.meters = { truePeak: -0.26 };
    });
    await page.clock.runFor(33);
    assert.equal(await hasClass(page.locator('[data-tile="advTruePeak"] .tile-value'), 'over'), false);
  });

  test('the keyboard goes back to the host except while a text field has it', async () => {
    const count = async () => (await calls(page, 'releaseKeyboardFocus')).length;
    const start = await count();
    assert.ok(start >= 1, 'handed back once at installation');
    const dial = page.locator(`${knobSel(G, 'clipSoftness')} .knob-dial`);
    await dial.click();
    assert.equal(await count(), start + 1, 'after a click on a knob');
    const knob = page.locator(knobSel(G, 'clipSoftness'));
    await knob.locator('.knob-readout').click();
    const whileTyping = await count();
    await knob.locator('.knob-input').click();
    assert.equal(await count(), whileTyping, 'not while the field has focus');
    await knob.locator('.knob-input').press('Escape');
    await page.clock.runFor(1);
    assert.equal(await count(), whileTyping + 1, 'once the field has let go');
  });
});
