// The page inside a host: it follows every change made on the plug-in's side,
// wraps a knob's changes in one host gesture, gives the keyboard back, asks
// for meters one question at a time and draws only what changed.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserSession } from '../support/session.js';
import { openPage } from '../support/browser.js';
import { fakeNative } from '../support/fake-native.js';
import { readout, typeInto, knobSel, hasClass } from '../support/page-helpers.js';

const session = useBrowserSession();
const G = '#grid';

const settle = (page) => page.evaluate(() => new Promise((r) => queueMicrotask(r)));
const events = (page, name) => page.evaluate((n) => window.__fake.events.filter((e) => !n || e.name === n), name);
const calls = (page, name) =>
  page.evaluate((n) => window.__fake.calls.filter((c) => c.name === n).map((c) => c.params), name);
const hostSet = (page, name, value) => page.evaluate(([n, v]) => window.__fake.hostSet(n, v), [name, value]);
const clearEvents = (page) =>
  page.evaluate(() => {
    window.__fake.events.length = 0;
    window.__fake.calls.length = 0;
  });

async function open(options = {}) {
  const opened = await openPage(session.context, session.url, {
    init: fakeNative({ viewState: { easyMode: false }, ...options }),
    clock: true,
  });
  await settle(opened.page);
  await opened.page.clock.runFor(1);
  return opened;
}

async function dialCentre(page, id, scope = G) {
  const dial = page.locator(`${knobSel(scope, id)} .knob-dial`).first();
  await dial.scrollIntoViewIfNeeded();
  const box = await dial.boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

// The page's own belief about a parameter, read from its value store.
const stored = (page, id) => page.evaluate(async (i) => (await import('./lib/store.js')).values[i], id);

describe('following the plug-in', () => {
  let page;
  let errors;
  before(async () => ({ page, errors } = await open({ echoMs: 20 })));
  after(async () => {
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a change on the plug-in side shows at once on every control of it, with dimming and pulse', async () => {
    await clearEvents(page);
    const look = () =>
      page.evaluate(() => ({
        drive: [...document.querySelectorAll('.knob[data-param="clipDrive"] .knob-readout')].map((n) => n.textContent),
        driveRot: document
          .querySelector('#grid .knob[data-param="clipDrive"] .knob-indicator')
          .style.getPropertyValue('--rot'),
        oversampling: document.querySelector('.combo[data-param="oversampling"] select').value,
        bypass: [...document.querySelectorAll('.toggle[data-param="bypass"]')].map((b) => b.classList.contains('on')),
        characterFaded: document.querySelector('.panel[data-panel="character"]').classList.contains('bypassed'),
        morphDimmed: [...document.querySelectorAll('.knob[data-param="charMorph"]')].map((k) =>
          k.classList.contains('dimmed'),
        ),
        driveDimmed: [...document.querySelectorAll('.knob[data-param="clipDrive"]')].map((k) =>
          k.classList.contains('dimmed'),
        ),
        chaosLive: document.querySelector('.panel[data-panel="chaos"]').classList.contains('chaos-live'),
        chaosRate: document.querySelector('.panel[data-panel="chaos"]').style.getPropertyValue('--chaos-rate'),
      }));
    const before = await look();
    // [parameter, value in relay units, what changes on the page]
    const cases = [
      ['clipDrive', 18, { drive: ['+18.0 dB', '+18.0 dB'], driveRot: '101.25deg' }],
      ['oversampling', 4, { oversampling: '4' }],
      ['bypass', true, { bypass: [true, true] }],
      ['charOn', false, { characterFaded: true, morphDimmed: [true, true] }],
      ['targetOn', true, { driveDimmed: [true, true] }],
      ['chaosOn', true, {}],
      ['chaosAmount', 100, { chaosLive: true, chaosRate: '0.16s' }],
    ];
    let expected = before;
    for (const [id, value, change] of cases) {
      await hostSet(page, id, value); // no time passes: shown within the same task
      expected = { ...expected, ...change };
      assert.deepEqual(await look(), expected, `${id} = ${value}`);
    }
    await page.clock.runFor(200);
    assert.deepEqual(await events(page), [], 'nothing is sent back');
  });

  test('the first touch of a knob moved by automation starts from its real value', async () => {
    await typeInto(page, G, 'clipDrive', '0');
    await page.clock.runFor(100);
    await hostSet(page, 'clipDrive', 18);
    await clearEvents(page);
    const { x, y } = await dialCentre(page, 'clipDrive');
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - 5);
    await page.mouse.up();
    const sent = (await events(page, 'clipDrive')).filter((e) => e.type === 'value').map((e) => e.value);
    assert.equal(sent.length, 1);
    assert.ok(Math.abs(sent[0] - 19.44) < 0.01, `5 px up from +18 dB sends +19.44 dB, not ${sent[0]}`);
  });

  test("while the user drags, the plug-in's reports and the page's own echoes never move the knob", async () => {
    await typeInto(page, G, 'clipSoftness', '20');
    await page.clock.runFor(100);
    const { x, y } = await dialCentre(page, 'clipSoftness');
    await page.mouse.move(x, y);
    await page.mouse.down();
    const seen = [];
    // 2 px steps: 1.2 % each; the echoes of each step arrive 20 ms later, mid-drag.
    for (let k = 1; k <= 10; k++) {
      await page.mouse.move(x, y - 2 * k);
      await page.clock.runFor(10);
      if (k === 5) await hostSet(page, 'clipSoftness', 90); // automation fights the user
      seen.push(await stored(page, 'clipSoftness'));
      assert.equal(await hasClass(page.locator(knobSel(G, 'clipSoftness')), 'active'), true, 'active while dragging');
    }
    for (let k = 0; k < seen.length; k++)
      assert.ok(Math.abs(seen[k] - (20 + 1.2 * (k + 1))) < 1e-6, `step ${k + 1}: ${seen[k]}`);
    await page.mouse.up();
    // Late echoes of the drag land after the release: the knob stays put.
    for (let t = 0; t < 6; t++) {
      await page.clock.runFor(10);
      assert.equal(await readout(page, G, 'clipSoftness'), '32%');
    }
    // Once let go, the plug-in's changes show again.
    await hostSet(page, 'clipSoftness', 70);
    assert.equal(await readout(page, G, 'clipSoftness'), '70%');
  });
});

describe('host gestures', () => {
  let page;
  let errors;
  before(async () => ({ page, errors } = await open()));
  after(async () => {
    assert.deepEqual(errors, []);
    await page.close();
  });

  // One start before the first value, one end after the last, values between.
  const assertOneGesture = (log, what) => {
    const types = log.map((e) => e.type);
    assert.ok(types.length >= 3, `${what}: ${types.join(' ')}`);
    assert.equal(types[0], 'start', `${what}: ${types.join(' ')}`);
    assert.equal(types.at(-1), 'end', `${what}: ${types.join(' ')}`);
    assert.ok(
      types.slice(1, -1).every((t) => t === 'value'),
      `${what}: ${types.join(' ')}`,
    );
  };

  const pressAndMove = async (id, dy) => {
    const { x, y } = await dialCentre(page, id);
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x, y - dy / 2);
    await page.mouse.move(x, y - dy);
    return { x, y };
  };

  const interactions = [
    [
      'pointer drag',
      'charColor',
      async () => {
        await pressAndMove('charColor', 20);
        await page.mouse.up();
      },
    ],
    [
      'pointer cancelled mid-drag',
      'charAsymmetry',
      async () => {
        await pressAndMove('charAsymmetry', 20);
        await page.locator(knobSel(G, 'charAsymmetry')).dispatchEvent('pointercancel', { pointerId: 1 });
        await page.mouse.move(10, 10);
        await page.mouse.up();
      },
    ],
    [
      'window loses focus mid-drag',
      'charHarmonics',
      async () => {
        await pressAndMove('charHarmonics', 20);
        await page.evaluate(() => window.dispatchEvent(new Event('blur')));
        // Ended at once, not only when the button comes up later.
        assert.equal((await events(page, 'charHarmonics')).at(-1)?.type, 'end', 'the end is sent on losing the window');
        assert.equal(await hasClass(page.locator(knobSel(G, 'charHarmonics')), 'active'), false);
        await page.mouse.move(10, 10);
        await page.mouse.up();
      },
    ],
    [
      'wheel burst',
      'clipSoftness',
      async () => {
        const { x, y } = await dialCentre(page, 'clipSoftness');
        await page.mouse.move(x, y);
        for (let k = 0; k < 3; k++) {
          await page.mouse.wheel(0, -100);
          await page.clock.runFor(50);
        }
        await page.clock.runFor(1000);
      },
    ],
    [
      'arrow keys in the value field',
      'clipMix',
      async () => {
        const knob = page.locator(knobSel(G, 'clipMix'));
        await knob.locator('.knob-readout').click();
        await knob.locator('.knob-input').press('ArrowDown');
        await knob.locator('.knob-input').press('ArrowDown');
        await knob.locator('.knob-input').press('Enter');
      },
    ],
    ['typed entry', 'punchRelease', () => typeInto(page, G, 'punchRelease', '300')],
    ['double-click reset', 'punchRelease', () => page.locator(`${knobSel(G, 'punchRelease')} .knob-dial`).dblclick()],
    [
      'click on the character legend',
      'charMorph',
      () => page.locator(`${G} .character-scale button`, { hasText: 'Analog' }).click(),
    ],
  ];

  for (const [what, id, act] of interactions)
    test(`${what}: one start before the first value, one end after the last`, async () => {
      await clearEvents(page);
      await act();
      await page.clock.runFor(1000);
      assertOneGesture(await events(page, id), what);
      assert.equal(await hasClass(page.locator(knobSel(G, id)).first(), 'active'), false, 'no knob stays active');
    });

  test('a drag that cannot capture the pointer ends when the pointer leaves the knob', async () => {
    await clearEvents(page);
    await page.evaluate(() => {
      window.__capture = Element.prototype.setPointerCapture;
      Element.prototype.setPointerCapture = () => {
        throw new DOMException('gone', 'NotFoundError');
      };
    });
    const { x, y } = await pressAndMove('charBias', 10);
    assert.equal(await hasClass(page.locator(knobSel(G, 'charBias')), 'active'), true);
    await page.mouse.move(x + 200, y - 10); // leaves the knob sideways
    assert.equal(await hasClass(page.locator(knobSel(G, 'charBias')), 'active'), false);
    const before = await stored(page, 'charBias');
    await page.mouse.move(x + 200, y - 100);
    await page.mouse.up();
    await page.evaluate(() => {
      Element.prototype.setPointerCapture = window.__capture;
    });
    assert.equal(await stored(page, 'charBias'), before, 'moves outside the knob change nothing');
    assertOneGesture(await events(page, 'charBias'), 'pointer leave');
  });

  test('a press without a move, switches and the list send no gesture', async () => {
    await clearEvents(page);
    const { x, y } = await dialCentre(page, 'punchFocus');
    await page.mouse.click(x, y);
    await page.locator(`${G} .toggle[data-param="truePeak"]`).click();
    await page.locator(`${G} .combo[data-param="oversampling"] select`).selectOption('3');
    const log = await events(page);
    assert.deepEqual(
      log.map((e) => [e.name, e.type]),
      [
        ['truePeak', 'value'],
        ['oversampling', 'value'],
      ],
    );
  });
});

describe('the keyboard goes back to the host', () => {
  let page;
  let errors;
  before(async () => ({ page, errors } = await open()));
  after(async () => {
    assert.deepEqual(errors, []);
    await page.close();
  });
  const releases = async () => (await calls(page, 'releaseKeyboardFocus')).length;

  test('after a choice in a drop-down the host keys no longer reach it', async () => {
    for (const [selector, choice, native] of [
      [`${G} .combo[data-param="oversampling"] select`, '1', 'oversampling'],
      ['.zoom-select', '90', 'setEditorScale'],
    ]) {
      await clearEvents(page);
      const select = page.locator(selector);
      await select.focus();
      await select.selectOption(choice);
      await page.clock.runFor(10);
      assert.equal(await page.evaluate(() => document.activeElement.tagName), 'BODY', selector);
      assert.ok((await releases()) >= 1, `${selector}: the keyboard is handed back`);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('ArrowUp');
      const sent =
        native === 'setEditorScale'
          ? (await calls(page, native)).length
          : (await events(page, native)).filter((e) => e.type === 'value').length;
      assert.equal(sent, 1, `${selector}: arrow keys after the choice change nothing`);
    }
  });

  test('dragging another knob commits an open value field and hands the keyboard back', async () => {
    await clearEvents(page);
    const knob = page.locator(knobSel(G, 'charColor'));
    await knob.locator('.knob-readout').click();
    await knob.locator('.knob-input').fill('40');
    await pressAndMoveAway(page);
    await page.mouse.up();
    await page.clock.runFor(10);
    assert.equal(await readout(page, G, 'charColor'), '40%');
    assert.equal(await hasClass(knob, 'editing'), false);
    assert.equal(await page.evaluate(() => document.activeElement.tagName), 'BODY');
    assert.ok((await releases()) >= 1);
  });

  test('pointer-cancel and the window gaining focus hand the keyboard back, an open field keeps it', async () => {
    const cases = [
      [
        'pointercancel',
        () => page.evaluate(() => document.body.dispatchEvent(new PointerEvent('pointercancel', { bubbles: true }))),
      ],
      [
        'pointerup',
        () => page.evaluate(() => document.body.dispatchEvent(new PointerEvent('pointerup', { bubbles: true }))),
      ],
      ['window focus', () => page.evaluate(() => window.dispatchEvent(new Event('focus')))],
    ];
    for (const [what, act] of cases) {
      await clearEvents(page);
      await act();
      assert.equal(await releases(), 1, what);
    }
    const knob = page.locator(knobSel(G, 'clipMix'));
    await knob.locator('.knob-readout').click();
    await clearEvents(page);
    for (const [, act] of cases) await act();
    assert.equal(await releases(), 0, 'typing keeps the keyboard');
    await knob.locator('.knob-input').press('Escape');
    await page.clock.runFor(10);
    assert.equal(await releases(), 1, 'closing the field hands it back');
  });
});

async function pressAndMoveAway(page) {
  const { x, y } = await dialCentre(page, 'clipSoftness');
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y - 10);
  return { x, y };
}

describe('meters and drawing', () => {
  test('one meter question at a time: a stalled answer is not followed by a queue', async () => {
    const { page, errors } = await open();
    await page.evaluate(() => {
      window.__fake.meterDelayMs = 1000;
    });
    await clearEvents(page);
    await page.clock.runFor(990);
    assert.equal((await calls(page, 'getMeters')).length, 1, 'one question during a 1 s stall');
    await page.evaluate(() => {
      window.__fake.meterDelayMs = 0;
    });
    await page.clock.runFor(340);
    const n = (await calls(page, 'getMeters')).length;
    assert.ok(n >= 9 && n <= 12, `polling goes on at 33 ms once answered: ${n}`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('nothing is redrawn while nothing changes', async () => {
    const { page, errors } = await open();
    await page.evaluate(() => {
      window.__fake.meterDelayMs = 60000; // no more readings
      window.__draws = 0;
      window.__frames = 0;
      const raf = window.requestAnimationFrame;
      window.requestAnimationFrame = (cb) => {
        window.__frames++;
        return raf.call(window, cb);
      };
      const clear = CanvasRenderingContext2D.prototype.clearRect;
      CanvasRenderingContext2D.prototype.clearRect = function (...a) {
        window.__draws++;
        return clear.apply(this, a);
      };
    });
    await page.clock.runFor(100);
    await page.evaluate(() => {
      window.__draws = 0;
      window.__frames = 0;
    });
    await page.clock.runFor(1000);
    assert.deepEqual(
      await page.evaluate(() => ({ draws: window.__draws, frames: window.__frames })),
      { draws: 0, frames: 0 },
      'a second without readings draws nothing and asks for no frame',
    );
    // A new ceiling redraws the displays that show it.
    await hostSet(page, 'clipCeiling', -6);
    await page.clock.runFor(50);
    assert.ok((await page.evaluate(() => window.__draws)) > 0, 'a new ceiling is drawn');
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('learn and A/B answers', () => {
  test('a suggestion can be applied only while its message is up', async () => {
    const { page, errors } = await open();
    const learn = page.locator('.learn');
    for (const [waitMs, applied] of [
      [11000, 1],
      [12100, 0],
    ]) {
      await clearEvents(page);
      await learn.click();
      await page.evaluate(() => window.__fake.finishLearn({ drive: 2 }));
      await settle(page);
      await page.clock.runFor(waitMs);
      // Clicked where the message is, whether or not it still takes clicks.
      await page.evaluate(() => document.getElementById('toast')?.click());
      await page.mouse.click(610, 120);
      await settle(page);
      assert.equal((await calls(page, 'learnApply')).length, applied, `clicked after ${waitMs} ms`);
      await page.clock.runFor(1000);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("an earlier learn's late answer does not reset a newer one", async () => {
    const { page, errors } = await open();
    // Learn, cancel and learn again before the cancelled one has answered.
    await page.evaluate(() => {
      const b = document.querySelector('.learn');
      b.click();
      b.click();
      b.click();
    });
    await settle(page);
    await page.clock.runFor(10);
    assert.equal(await page.locator('.learn').textContent(), 'Listening');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the A/B switch shows the slot the plug-in answered', async () => {
    const { page, errors } = await open();
    await page.evaluate(() => {
      window.__fake.abRefuse = true;
    });
    await page.locator('.ab-slot', { hasText: 'B' }).click();
    await settle(page);
    await page.clock.runFor(200);
    const shown = await page.evaluate(() => ({
      lit: [...document.querySelectorAll('.ab-slot.on')].map((b) => b.textContent),
      slotB: document.documentElement.classList.contains('slot-b'),
    }));
    assert.deepEqual(shown, { lit: ['A'], slotB: false });
    assert.deepEqual(errors, []);
    await page.close();
  });
});
