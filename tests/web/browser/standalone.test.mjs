// The page in a plain browser, with no plug-in behind it: what a user feels.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserSession } from '../support/session.js';
import { openPage } from '../support/browser.js';
import { readout, typeInto, dragKnob, hasClass, expectText, knobSel } from '../support/page-helpers.js';
import {
  simulatedReading,
  createMeterState,
  pushMeterState,
  meterText,
  LEVEL_RANGE,
  WAVE_POINTS,
} from '../../../WebUI/lib/meter-math.js';

const session = useBrowserSession();

const G = '#grid';

describe('stage scaling', () => {
  test('fits the window, centres the spare axis, ignores tiny viewports', async () => {
    const { page, errors } = await openPage(session.context, session.url);
    const stage = () =>
      page.evaluate(() => {
        const s = document.getElementById('stage');
        const r = s.getBoundingClientRect();
        return { transform: s.style.transform, left: s.style.left, top: s.style.top, w: r.width, h: r.height };
      });
    const cases = [
      [2440, 2016, { transform: 'scale(2)', left: '0px', top: '0px', w: 2440, h: 2016 }],
      [1220, 504, { transform: 'scale(0.5)', left: '305px', top: '0px', w: 610, h: 504 }],
      [1220, 1008, { transform: 'scale(1)', left: '0px', top: '0px', w: 1220, h: 1008 }],
    ];
    for (const [width, height, expected] of cases) {
      await page.setViewportSize({ width, height });
      await page.waitForFunction((t) => document.getElementById('stage').style.transform === t, expected.transform);
      assert.deepEqual(await stage(), expected, `${width}x${height}`);
    }
    await page.setViewportSize({ width: 1220, height: 99 });
    await page.waitForFunction(() => window.innerHeight === 99);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
    assert.deepEqual(await stage(), cases[2][2], 'a 99 px tall window leaves the stage as it was');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('address-bar choices stand in for the view state', () => {
  test('fragments pick the view and the palette', async () => {
    const cases = [
      ['', true, false],
      ['#advanced', false, false],
      ['#b', true, true],
      ['#advanced-b', false, true],
    ];
    for (const [fragment, easy, slotB] of cases) {
      const { page, errors } = await openPage(session.context, session.url + fragment);
      const state = await page.evaluate(() => ({
        easy: document.body.classList.contains('easy-mode'),
        slotB: document.documentElement.classList.contains('slot-b'),
        gridShown: getComputedStyle(document.getElementById('grid')).display !== 'none',
        easyShown: getComputedStyle(document.getElementById('easy')).display !== 'none',
        lit: document.querySelector('.ab-slot.on')?.textContent,
        preset: document.querySelector('.preset-display').textContent,
      }));
      assert.deepEqual(
        state,
        { easy, slotB, gridShown: !easy, easyShown: easy, lit: slotB ? 'B' : 'A', preset: 'Modern Master' },
        fragment || 'no fragment',
      );
      assert.deepEqual(errors, []);
      await page.close();
    }
  });
});

describe('knobs, lists and switches', () => {
  let page;
  let errors;
  before(async () => ({ page, errors } = await openPage(session.context, `${session.url}#advanced`)));
  after(async () => {
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('initial readouts by unit', async () => {
    const cases = [
      ['clipCeiling', '-0.3 dBTP'],
      ['charBias', '0.00'],
      ['clipMix', '100%'],
      ['punchFocus', 'Full'],
      ['punchAttack', '3.0 ms'],
      ['punchRelease', '120 ms'],
      ['clipDrive', '+0.0 dB'],
    ];
    for (const [id, text] of cases) assert.equal(await readout(page, G, id), text, id);
  });

  test('drag: 100 px up moves 0.6, with Shift 0.15; drag in full accent', async () => {
    await dragKnob(page, G, 'charColor', 100);
    assert.equal(await readout(page, G, 'charColor'), '85%');
    await dragKnob(page, G, 'charColor', -100, { shift: true });
    assert.equal(await readout(page, G, 'charColor'), '70%');
    await dragKnob(page, G, 'charColor', 400);
    assert.equal(await readout(page, G, 'charColor'), '100%', 'clamped at the top');
    // During a drag the knob is active and its value arc is in the full accent.
    const knob = page.locator(knobSel(G, 'charColor'));
    const arc = () =>
      knob.evaluate((k) => ({
        active: k.classList.contains('active'),
        stroke: getComputedStyle(k.querySelector('.knob-value')).stroke,
      }));
    const dial = await knob.locator('.knob-dial').boundingBox();
    await page.mouse.move(dial.x + dial.width / 2, dial.y + dial.height / 2);
    await page.mouse.down();
    await page.mouse.move(dial.x + dial.width / 2, dial.y + dial.height / 2 + 50, { steps: 5 });
    assert.equal(await readout(page, G, 'charColor'), '70%', 'follows the pointer while held');
    assert.deepEqual(await arc(), { active: true, stroke: 'rgb(181, 227, 208)' });
    await page.mouse.up();
    assert.deepEqual(await arc(), { active: false, stroke: 'rgb(111, 160, 141)' });
  });

  test('the wheel moves by how far it scrolled, on the axis in use; double-click resets', async () => {
    const drive = `${knobSel(G, 'clipDrive')} .knob-readout`;
    await page.locator(knobSel(G, 'charAsymmetry')).first().scrollIntoViewIfNeeded();
    // [deltaX, deltaY, Shift, drive after the event, from +0.0 dB; 1 % of the range is 0.48 dB]
    const cases = [
      [0, -100, false, '+0.5 dB'], // a mouse notch up
      [0, 100, false, '-0.5 dB'],
      [0, -25, false, '+0.1 dB'], // a trackpad's small step moves a quarter as far
      [0, -2000, false, '+2.4 dB'], // one fling moves at most 5 %
      [0, 100, true, '-0.1 dB'], // Shift: a fifth
      [100, 0, false, '+0.0 dB'], // sideways without Shift: nothing, either way
      [-100, 0, false, '+0.0 dB'],
    ];
    for (const [dx, dy, shift, text] of cases) {
      await typeInto(page, G, 'clipDrive', '0');
      const dial = page.locator(`${knobSel(G, 'clipDrive')} .knob-dial`).first();
      const box = await dial.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      if (shift) await page.keyboard.down('Shift');
      await page.mouse.wheel(dx, dy);
      if (shift) await page.keyboard.up('Shift');
      await expectText(page, drive, text, assert);
    }
    // The wheel never scrolls anything behind the knob.
    const prevented = await page
      .locator(`${knobSel(G, 'clipDrive')} .knob-dial`)
      .evaluate((d) => !d.dispatchEvent(new WheelEvent('wheel', { deltaY: 100, bubbles: true, cancelable: true })));
    assert.equal(prevented, true);
    await typeInto(page, G, 'clipSoftness', '50');
    await page.locator(`${knobSel(G, 'clipSoftness')} .knob-dial`).dblclick();
    await expectText(page, `${knobSel(G, 'clipSoftness')} .knob-readout`, '25%', assert);
  });

  test('typed entry: forgiving parser, refusals, Escape', async () => {
    const cases = [
      ['punchFocus', '12k', '12.0 kHz'],
      ['punchFocus', '1500', '1.50 kHz'],
      ['punchFocus', '12.', '1.50 kHz'],
      ['punchFocus', '1e3', '1.50 kHz'],
      ['clipDrive', '100', '+24.0 dB'],
      ['clipDrive', '-30', '-24.0 dB'],
      ['punchAttack', '0,5 s', '50 ms'],
      ['punchAttack', '2', '2.0 ms'],
      ['clipMix', '12.0 %', '12%'],
    ];
    for (const [id, text, shown] of cases) {
      await typeInto(page, G, id, text);
      assert.equal(await readout(page, G, id), shown, `${id} "${text}"`);
      assert.equal(await hasClass(page.locator(knobSel(G, id)), 'editing'), false);
    }
    await typeInto(page, G, 'clipMix', '50', 'Escape');
    assert.equal(await readout(page, G, 'clipMix'), '12%', 'Escape cancels');
    await typeInto(page, G, 'clipMix', '60', 'Tab');
    assert.equal(await readout(page, G, 'clipMix'), '60%', 'Tab commits');
    await page.locator(`${knobSel(G, 'punchFocus')} .knob-dial`).dblclick();
    assert.equal(await readout(page, G, 'punchFocus'), 'Full');
    // The field opens with the bare number where the readout was.
    const knob = page.locator(knobSel(G, 'clipCeiling'));
    const before = await knob.locator('.knob-readout').boundingBox();
    await knob.locator('.knob-readout').click();
    assert.equal(await knob.locator('.knob-input').inputValue(), '-0.3');
    const field = await knob.locator('.knob-input').boundingBox();
    assert.ok(Math.abs(field.y - before.y) < 1 && Math.abs(field.width - before.width) < 1);
    await knob.locator('.knob-input').press('Escape');
  });

  test('bipolar arc and pointer angle', async () => {
    const geometry = (id) =>
      page.locator(knobSel(G, id)).evaluate((k) => ({
        d: k.querySelector('.knob-value').getAttribute('d'),
        rot: k.querySelector('.knob-indicator').style.getPropertyValue('--rot'),
      }));
    await typeInto(page, G, 'clipDrive', '0');
    assert.deepEqual(await geometry('clipDrive'), { d: '', rot: '0.00deg' });
    await typeInto(page, G, 'clipDrive', '12');
    const up = await geometry('clipDrive');
    assert.equal(up.rot, '67.50deg');
    assert.match(up.d, /^M 32\.00 3\.00 A 29 29 0 0 1 58\.79 20\.90$/);
    await typeInto(page, G, 'clipDrive', '-24');
    assert.equal((await geometry('clipDrive')).rot, '-135.00deg');
    assert.match((await geometry('clipDrive')).d, /^M 11\.49 52\.51 A 29 29 0 0 1 32\.00 3\.00$/);
    // Every drive knob shows the same value.
    assert.deepEqual(await page.locator('.knob[data-param="clipDrive"] .knob-readout').allTextContents(), [
      '-24.0 dB',
      '-24.0 dB',
    ]);
  });

  test('character legend: nearest name, earlier on a tie; a click lands on the name', async () => {
    const lit = () => page.locator('.character-scale button.on').allTextContents();
    const cases = [
      ['50', ['Warm', 'Warm']],
      ['50.01', ['Analog', 'Analog']],
      ['0', ['Clean', 'Clean']],
    ];
    for (const [text, names] of cases) {
      await typeInto(page, G, 'charMorph', text);
      assert.deepEqual(await lit(), names, text);
    }
    await page.locator(`${G} .character-scale button`, { hasText: 'Fold' }).click();
    assert.equal(await readout(page, G, 'charMorph'), '100%');
    assert.deepEqual(await lit(), ['Fold', 'Fold']);
  });

  test('monitor buttons behave like one choice', async () => {
    const on = () =>
      page.evaluate(() =>
        ['clipMonitor', 'delta', 'bypass'].filter((id) =>
          [...document.querySelectorAll(`#grid .toggle[data-param="${id}"]`)].every((b) => b.classList.contains('on')),
        ),
      );
    const press = (text) => page.locator(`${G} .monitor-buttons .toggle`, { hasText: text }).click();
    await press('Delta');
    assert.deepEqual(await on(), ['delta']);
    await press('Bypass');
    assert.deepEqual(await on(), ['bypass']);
    await press('Bypass');
    assert.deepEqual(await on(), []);
    await press('Clip Monitor');
    await press('Delta');
    assert.deepEqual(await on(), ['delta']);
    await press('Delta');
    // Both bridges show the same state.
    assert.equal(await page.locator('.toggle.on[data-param="bypass"]').count(), 0);
  });

  test('oversampling list shows five choices and the page takes the chosen one', async () => {
    const select = page.locator(`${G} .combo[data-param="oversampling"] select`);
    assert.deepEqual(await select.locator('option').allTextContents(), ['Off', '2x', '4x', '8x', '16x']);
    assert.equal(await select.inputValue(), '2');
    await select.selectOption('4');
    // The page's own value, not the list element's state.
    assert.equal(await page.evaluate(async () => (await import('./lib/store.js')).values.oversampling), 4);
  });
});

describe('dimming and the chaos pulse', () => {
  let page;
  let errors;
  before(async () => ({ page, errors } = await openPage(session.context, `${session.url}#advanced`)));
  after(async () => {
    assert.deepEqual(errors, []);
    await page.close();
  });
  const dimmed = (id) =>
    page.evaluate(
      (i) =>
        [...document.querySelectorAll(`.knob[data-param="${i}"], .toggle[data-param="${i}"]`)].map((n) =>
          n.classList.contains('dimmed'),
        ),
      id,
    );

  test('Clip Target takes Drive over', async () => {
    assert.deepEqual(await dimmed('clipDrive'), [false, false]);
    assert.deepEqual(await dimmed('targetAmount'), [true]);
    await page.locator(`${G} .toggle[data-param="targetOn"]`).click();
    assert.deepEqual(await dimmed('clipDrive'), [true, true], 'both views');
    for (const id of ['targetAmount', 'targetSpeed', 'targetMaxDrive']) assert.deepEqual(await dimmed(id), [false], id);
  });

  test('a switched-out section fades and dims, its knobs still turn', async () => {
    await page.locator('.panel[data-panel="character"] .section-switch').click();
    assert.equal(await hasClass(page.locator('.panel[data-panel="character"]'), 'bypassed'), true);
    assert.deepEqual(await dimmed('charMorph'), [true, true]);
    assert.deepEqual(
      await page.locator('.character-scale').evaluateAll((ns) => ns.map((n) => n.classList.contains('dimmed'))),
      [true, true],
    );
    assert.equal(
      await page.locator('.panel[data-panel="character"] .panel-body').evaluate((n) => getComputedStyle(n).opacity),
      '0.4',
    );
    await typeInto(page, G, 'charColor', '40');
    assert.equal(await readout(page, G, 'charColor'), '40%');
    await page.locator('.panel[data-panel="punch-memory"] .section-switch').click();
    assert.deepEqual(await dimmed('punchMonitor'), [true]);
    assert.deepEqual(await dimmed('punchAmount'), [true, true, true]);
  });

  test('chaos note and pulse follow the amount', async () => {
    const chaos = () =>
      page.locator('.panel[data-panel="chaos"]').evaluate((p) => ({
        note: p.querySelector('.chaos-note').textContent,
        live: p.classList.contains('chaos-live'),
        rate: p.style.getPropertyValue('--chaos-rate'),
        animation: getComputedStyle(p.querySelector('.knob-indicator')).animationName,
      }));
    await page.locator('.panel[data-panel="chaos"] .section-switch').click();
    const cases = [
      ['0.5', { note: 'Off at zero \u2013 nothing in the signal path', live: false, rate: '', animation: 'none' }],
      [
        '0.6',
        { note: 'Modulation only \u2013 bitcrusher from 50%', live: true, rate: '2.40s', animation: 'chaos-pulse' },
      ],
      ['50', { note: 'Bitcrusher fading in', live: true, rate: '1.84s', animation: 'chaos-pulse' }],
    ];
    for (const [text, expected] of cases) {
      await typeInto(page, G, 'chaosAmount', text);
      assert.deepEqual(await chaos(), expected, text);
    }
    await page.locator('.panel[data-panel="chaos"] .section-switch').click();
    const off = await chaos();
    assert.equal(off.live, false);
    assert.equal(off.note, 'Bitcrusher fading in', 'the note follows the amount alone');
  });
});

describe('meters from the built-in simulation', () => {
  test('the waveform is whole at once; tiles and meters follow the readings', async () => {
    const { page, errors } = await openPage(session.context, session.url, { clock: true });
    await page.clock.runFor(20); // one frame, no poll yet
    // The plot's left end (x just right of the 30 px gutter) already holds the input body.
    const leftFilled = await page.locator('.wave-easy').evaluate((c) => {
      const ctx = c.getContext('2d');
      const s = c.width / c.clientWidth;
      const px = ctx.getImageData(Math.round(32 * s), Math.round((c.clientHeight / 2) * s), 1, 1).data;
      return px[3] > 0;
    });
    assert.equal(leftFilled, true);

    const polls = 12;
    await page.clock.runFor(polls * 33);
    // Replay the same readings through the same ballistics.
    let t = 0;
    for (let i = 0; i < WAVE_POINTS; i++) t += 0.033;
    const m = createMeterState(LEVEL_RANGE);
    let last;
    for (let i = 0; i < polls; i++) {
      t += 0.033;
      last = simulatedReading(t, 0, -0.3);
      pushMeterState(m, last.inL);
    }
    const texts = await page.evaluate(() => ({
      inL: document.querySelector('.meter-row[data-meter="inL"] .meter-number').textContent,
      lufsI: document.querySelector('[data-tile="lufsI"] .tile-value').textContent,
      clipped: document.querySelector('[data-tile="easyClipped"] .tile-value').textContent,
      truePeak: document.querySelector('[data-tile="truePeak"] .tile-value').textContent,
      advLufsS: document.querySelector('[data-tile="advLufsS"] .tile-value').textContent,
    }));
    assert.deepEqual(texts, {
      inL: meterText(m),
      lufsI: '-9.3 LUFS',
      clipped: `${last.clipDb.toFixed(1)} dB`,
      truePeak: `${last.truePeak.toFixed(1)} dBTP`,
      advLufsS: '-9.2 LUFS',
    });
    assert.deepEqual(errors, []);
    await page.close();
  });
});
