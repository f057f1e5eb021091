// Preset bar, A/B switch, Learn, messages and settings, on the page's own
// values and against a stand-in native side.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserSession } from '../support/session.js';
import { openPage } from '../support/browser.js';
import { fakeNative, defaultParams } from '../support/fake-native.js';
import { readout } from '../support/page-helpers.js';

const session = useBrowserSession();

const G = '#grid';
const display = (page) => page.locator('.preset-display').textContent();
const names = (page, name) =>
  page.evaluate((n) => window.__fake.calls.filter((c) => c.name === n).map((c) => c.params), name);
const callNames = (page) =>
  page.evaluate(() =>
    window.__fake.calls.map((c) => c.name).filter((n) => n !== 'getMeters' && n !== 'releaseKeyboardFocus'),
  );
const settle = (page) => page.evaluate(() => new Promise((r) => queueMicrotask(r)));
const clearCalls = (page) =>
  page.evaluate(() => {
    window.__fake.calls.length = 0;
  });
const headings = (page) => page.locator('.preset-list .preset-divider').allTextContents();
const toast = (page) =>
  page.evaluate(() => {
    const t = document.getElementById('toast');
    return (
      t && {
        title: t.querySelector('.toast-title').textContent,
        body: t.querySelector('.toast-body').textContent,
        visible: t.classList.contains('visible'),
        clickable: t.classList.contains('clickable'),
      }
    );
  });

describe("on the page's own values", () => {
  let page;
  let errors;
  before(async () => ({ page, errors } = await openPage(session.context, session.url)));
  after(async () => {
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('stepping wraps at both ends of the demonstration list', async () => {
    const steps = [
      ['›', 'Transparent 1 dB'],
      ['‹', 'Modern Master'],
      ['‹', 'Init'],
      ['‹', 'Total Chaos'],
      ['›', 'Init'],
    ];
    for (const [button, expected] of steps) {
      await page.locator('.preset-step', { hasText: button }).click();
      assert.equal(await display(page), expected, button);
    }
  });

  test('the list groups by category, marks the current one and closes outside', async () => {
    await page.locator('.preset-display').click();
    assert.equal(await page.locator('.preset-list').isVisible(), true);
    assert.deepEqual(await headings(page), [
      'basics',
      'clean mastering',
      'loud mastering',
      'warm',
      'analog',
      'punch',
      'creative',
      'chaos',
    ]);
    assert.deepEqual(await page.locator('.preset-item.current').allTextContents(), ['Init']);
    assert.equal(await page.locator('.preset-delete').count(), 0, 'factory presets cannot be deleted');
    await page.mouse.click(600, 900);
    assert.equal(await page.locator('.preset-list').isVisible(), false);
    await page.locator('.preset-display').click();
    await page.locator('.preset-name', { hasText: 'Folded Bus' }).click();
    assert.equal(await display(page), 'Folded Bus');
    assert.equal(await page.locator('.preset-list').isVisible(), false);
  });

  test('saving: the field starts with the name, Escape and spaces save nothing', async () => {
    const field = page.locator('.preset-input');
    await page.locator('.action', { hasText: 'Save' }).click();
    assert.equal(await field.inputValue(), 'Folded Bus');
    assert.equal(await field.evaluate((f) => f.selectionEnd - f.selectionStart), 'Folded Bus'.length);
    await field.press('Escape');
    assert.equal(await page.locator('.preset-bar').evaluate((b) => b.classList.contains('saving')), false);
    assert.equal(await display(page), 'Folded Bus');
    await page.locator('.action', { hasText: 'Save' }).click();
    await field.fill('   ');
    await field.press('Enter');
    assert.equal(await display(page), 'Folded Bus');
    await page.locator('.action', { hasText: 'Save' }).click();
    await field.fill('  My Bus  ');
    await field.press('Enter');
    assert.equal(await display(page), 'My Bus');
    await page.locator('.preset-name', { hasText: 'Init' }).evaluate((b) => b.click());
    await page.locator('.action', { hasText: 'Save' }).click();
    assert.equal(await field.inputValue(), '', 'Init starts with an empty name');
    await field.press('Escape');
  });

  test('A/B flips the palette and the tooltips; Learn does nothing', async () => {
    const ab = () =>
      page.evaluate(() => ({
        lit: [...document.querySelectorAll('.ab-slot.on')].map((b) => b.textContent),
        titles: [...document.querySelectorAll('.ab-slot')].map((b) => b.title),
        slotB: document.documentElement.classList.contains('slot-b'),
        accent: getComputedStyle(document.documentElement).getPropertyValue('--accent').trim().toLowerCase(),
      }));
    assert.deepEqual(await ab(), {
      lit: ['A'],
      titles: ['You are on A', 'Switch to B'],
      slotB: false,
      accent: '#b5e3d0',
    });
    await page.locator('.ab-slot', { hasText: 'B' }).click();
    assert.deepEqual(await ab(), {
      lit: ['B'],
      titles: ['Switch to A', 'You are on B'],
      slotB: true,
      accent: '#b5d4e3',
    });
    await page.locator('.ab-slot', { hasText: 'A' }).click();
    assert.equal((await ab()).slotB, false);
    await page.locator('.mode-advanced').click();
    await page.locator('.learn').click();
    assert.equal(await page.locator('.learn').textContent(), 'Learn');
    assert.equal(await page.locator('#version').textContent(), '', 'no version without a native side');
  });
});

describe('preset bar against the native side', () => {
  const presets = {
    current: 'Gone',
    presets: [
      { name: 'Init', factory: true, category: 'Basics' },
      { name: 'Modern Master', factory: true, category: 'Clean Mastering' },
      { name: 'Transparent 1 dB', factory: true, category: 'Clean Mastering' },
      { name: 'Mine', factory: false, category: '' },
      { name: 'Also Mine', factory: false, category: '' },
    ],
    folder: '/tmp/presets',
  };
  let page;
  let errors;
  before(
    async () =>
      ({ page, errors } = await openPage(session.context, session.url, { init: fakeNative({ presets }), clock: true })),
  );
  after(async () => {
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a name not in the list is shown and stepping starts from before the first', async () => {
    await settle(page);
    assert.equal(await display(page), 'Gone');
    await clearCalls(page);
    await page.locator('.preset-step', { hasText: '‹' }).click();
    await settle(page);
    assert.deepEqual(await callNames(page), ['loadPreset', 'getAllParams'], 'a load is read back');
    assert.deepEqual(await names(page, 'loadPreset'), [['Mine']]);
    assert.equal(await display(page), 'Mine');
  });

  test('headings once per group; deleting does not choose', async () => {
    await page.locator('.preset-display').click();
    assert.deepEqual(await headings(page), ['basics', 'clean mastering', 'your presets']);
    await clearCalls(page);
    await page.locator('.preset-item', { hasText: 'Also Mine' }).hover();
    await page.locator('.preset-item', { hasText: 'Also Mine' }).locator('.preset-delete').click();
    await settle(page);
    assert.deepEqual(await callNames(page), ['deletePreset']);
    assert.deepEqual(await names(page, 'deletePreset'), [['Also Mine']]);
    assert.equal(await page.locator('.preset-item', { hasText: 'Also Mine' }).count(), 0);
    assert.equal(await display(page), 'Mine');
  });

  test('saving sends the trimmed name and shows the answer', async () => {
    await clearCalls(page);
    await page.locator('.action', { hasText: 'Save' }).click();
    await page.locator('.preset-input').fill('  Loud Bus ');
    await page.locator('.preset-input').press('Enter');
    await settle(page);
    assert.deepEqual(await names(page, 'savePreset'), [['Loud Bus']]);
    assert.equal(await display(page), 'Loud Bus');
  });
});

describe('A/B and Learn against the native side', () => {
  let page;
  let errors;
  before(async () => {
    ({ page, errors } = await openPage(session.context, session.url, {
      init: fakeNative({ viewState: { easyMode: false } }),
      clock: true,
    }));
    await page.evaluate((b) => {
      window.__fake.slots[1] = { ...b, clipDrive: -6 };
    }, defaultParams());
  });
  after(async () => {
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('pressing the active slot sends nothing; B re-reads twice, 120 ms apart, and the presets', async () => {
    await settle(page);
    await clearCalls(page);
    await page.locator('.ab-slot', { hasText: 'A' }).click();
    assert.deepEqual(await callNames(page), []);
    await page.locator('.ab-slot', { hasText: 'B' }).click();
    await settle(page);
    assert.deepEqual(await callNames(page), ['abSetSlot', 'getAllParams', 'getPresets']);
    assert.deepEqual(await names(page, 'abSetSlot'), [[1]]);
    assert.equal(await readout(page, G, 'clipDrive'), '-6.0 dB');
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('slot-b')), true);
    await page.clock.runFor(119);
    assert.equal((await names(page, 'getAllParams')).length, 1);
    await page.clock.runFor(1);
    assert.equal((await names(page, 'getAllParams')).length, 2);
  });

  test('Learn listens, offers a suggestion and applies it only on a click', async () => {
    const learn = page.locator('.learn');
    await learn.click();
    assert.deepEqual(
      [await learn.textContent(), await learn.evaluate((b) => b.classList.contains('on'))],
      ['Listening', true],
    );
    assert.equal((await names(page, 'learnBegin')).length, 1);
    await page.evaluate(() => window.__fake.finishLearn({ drive: 3.26 }));
    await settle(page);
    await page.clock.runFor(20);
    assert.equal(await learn.textContent(), 'Learn');
    assert.deepEqual(await toast(page), {
      title: 'Learn: 3.3 dB of drive suggested',
      body: 'Click to apply it, or carry on and nothing changes.',
      visible: true,
      clickable: true,
    });
    await page.locator('#toast').click();
    await settle(page);
    assert.deepEqual(await names(page, 'learnApply'), [[3.26]]);
    assert.equal(await readout(page, G, 'clipDrive'), '+3.3 dB', 'read back after the apply');
    await page.clock.runFor(400);
    assert.equal(await toast(page), null);

    // Cancelled: the button reads Learn at once and the empty answer shows nothing.
    await learn.click();
    await learn.click();
    assert.equal(await learn.textContent(), 'Learn');
    assert.equal((await names(page, 'learnCancel')).length, 1);
    await settle(page);
    await page.clock.runFor(20);
    assert.equal(await toast(page), null);

    // A suggestion left alone goes away after 12 s and changes nothing.
    await learn.click();
    await page.evaluate(() => window.__fake.finishLearn({ drive: -2 }));
    await settle(page);
    await page.clock.runFor(11990);
    assert.notEqual(await toast(page), null);
    await page.clock.runFor(10 + 400);
    assert.equal(await toast(page), null);
    assert.equal((await names(page, 'learnApply')).length, 1);
  });
});

describe('update notice and settings', () => {
  const open = async (viewState) => {
    const opened = await openPage(session.context, session.url, { init: fakeNative({ viewState }), clock: true });
    await settle(opened.page);
    return opened;
  };

  test('known at start: one notice at 2.5 s, nothing more at 9 s; the link leaves it up', async () => {
    const { page, errors } = await open({ update: '0.5.0' });
    await page.clock.runFor(2490);
    assert.equal(await toast(page), null);
    await page.clock.runFor(10);
    await settle(page);
    await page.clock.runFor(20);
    assert.deepEqual(await toast(page), {
      title: 'QUENmire 0.5.0 is available',
      body: 'You are running 0.4.5. Download the new one from your account',
      visible: true,
      clickable: true,
    });
    await page.locator('#toast .site-link').click();
    assert.deepEqual(await names(page, 'openAccountPage'), [[]]);
    await page.clock.runFor(1000);
    assert.notEqual(await toast(page), null, 'the link does not dismiss');
    const asked = (await names(page, 'getViewState')).length;
    await page.clock.runFor(7000);
    assert.equal((await names(page, 'getViewState')).length, asked, 'announced once per opening');
    await page.locator('#toast').click();
    await page.clock.runFor(400);
    assert.equal(await toast(page), null);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a late answer: shown at 9 s; too late: only in the settings dialog', async () => {
    const cases = [
      [5000, true],
      [10000, false],
    ];
    for (const [at, shown] of cases) {
      const { page, errors } = await open({});
      await page.clock.runFor(at);
      await page.evaluate(() => {
        window.__fake.viewState.update = '0.5.0';
      });
      await page.clock.runFor(9000 - at > 0 ? 9000 - at : 0);
      await settle(page);
      await page.clock.runFor(1000);
      assert.equal((await toast(page)) !== null, shown, `answer at ${at} ms`);
      if (!shown) {
        const line = page.locator('.settings-update');
        assert.equal(await line.isVisible(), false);
        await page.locator('.gear').click();
        await settle(page);
        assert.equal(await line.isVisible(), true);
        assert.equal(await line.textContent(), 'Version 0.5.0 is available - download it from your account');
      }
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test('the settings dialog switches the update check and closes two ways', async () => {
    const { page, errors } = await open({ updateCheck: false });
    const overlay = page.locator('.overlay');
    const box = page.locator('.settings-row input');
    await page.locator('.gear').click();
    await settle(page);
    assert.equal(await overlay.isVisible(), true);
    assert.equal(await box.isChecked(), false, 'follows the stored setting');
    await page.locator('.settings-row span').click();
    await box.click();
    assert.deepEqual(await names(page, 'setUpdateCheck'), [[true], [false]]);
    await page.locator('.dialog .action', { hasText: 'Close' }).click();
    assert.equal(await overlay.isVisible(), false);
    await page.locator('.gear').click();
    await page.mouse.click(20, 500);
    assert.equal(await overlay.isVisible(), false, 'a press on the backdrop closes');
    await page.locator('.gear').click();
    await page.locator('.gear').evaluate((g) => g.click());
    assert.equal(await overlay.isVisible(), false, 'the gear toggles');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a second message replaces the first at once', async () => {
    const { page, errors } = await open({});
    await page.evaluate(async () => {
      const { showToast } = await import('/lib/messages.js');
      showToast('one', 'first');
      showToast('two', 'second');
    });
    assert.deepEqual(await page.locator('.toast-title').allTextContents(), ['two']);
    await page.clock.runFor(5000 + 400);
    assert.equal(await toast(page), null, 'an ordinary message leaves by itself');
    assert.deepEqual(errors, []);
    await page.close();
  });
});
