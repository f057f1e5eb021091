// What a user reads: letters in a face that can show them, centred in their
// display; nothing pushed off the stage by a long name; a caption that does
// not shift; no print under 7 px on screen at 70 %.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { useBrowserSession } from '../support/session.js';
import { openPage } from '../support/browser.js';
import { fakeNative, FACTORY } from '../support/fake-native.js';

const session = useBrowserSession();

async function open(options = {}, size = {}) {
  const opened = await openPage(session.context, session.url, {
    init: fakeNative({ viewState: { easyMode: false }, ...options }),
    clock: true,
    ...size,
  });
  await opened.page.evaluate(() => new Promise((r) => queueMicrotask(r)));
  await opened.page.clock.runFor(1);
  await opened.page.evaluate(() => document.fonts.ready);
  return opened;
}

// The vertical extent of the lit pixels of an element's picture, against its box.
async function inkRows(page, selector) {
  const box = await page.locator(selector).boundingBox();
  const png = (await page.locator(selector).screenshot()).toString('base64');
  return page.evaluate(
    async ([data, height]) => {
      const img = await createImageBitmap(await (await fetch(`data:image/png;base64,${data}`)).blob());
      const c = new OffscreenCanvas(img.width, img.height);
      const ctx = c.getContext('2d');
      ctx.drawImage(img, 0, 0);
      const px = ctx.getImageData(0, 0, img.width, img.height).data;
      const rows = [];
      for (let y = 0; y < img.height; y++)
        for (let x = 2; x < img.width - 2; x++) {
          const i = (y * img.width + x) * 4;
          if (px[i + 1] > 150 && px[i + 2] > 130) {
            rows.push(y);
            break;
          }
        }
      const s = img.height / height;
      return { top: rows[0] / s, bottom: (rows.at(-1) + 1) / s, height };
    },
    [png, box.height],
  );
}

describe('display faces', () => {
  test('names and units in the fourteen-segment face, numbers in the seven-segment one, both loaded', async () => {
    const { page, errors } = await open({ presets: { current: 'Modern Master', presets: FACTORY, folder: '' } });
    await page.evaluate(() => (window.__fake.meters = { lufsI: -9.3, truePeak: -0.4, clipDb: 1.2 }));
    await page.clock.runFor(60);
    const faces = await page.evaluate(() => {
      const family = (sel) => getComputedStyle(document.querySelector(sel)).fontFamily.split(',')[0].replace(/"/g, '');
      return {
        name: family('.preset-display'),
        number: family('[data-tile="advLufsI"] .reading-number'),
        unit: family('[data-tile="advLufsI"] .reading-unit'),
        clipUnit: family('.clip-readout-value .reading-unit'),
        text: document.querySelector('[data-tile="advLufsI"] .tile-value').textContent,
        loaded: [
          ...new Set([...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/"/g, ''))),
        ].sort(),
      };
    });
    assert.deepEqual(faces, {
      name: 'Segment14',
      number: 'Digital7',
      unit: 'Segment14',
      clipUnit: 'Segment14',
      text: '-9.3 LUFS',
      loaded: ['Condensed', 'Digital7', 'Segment14'],
    });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the preset name sits in the middle of its display', async () => {
    const { page, errors } = await open({ presets: { current: 'Modern Master', presets: FACTORY, folder: '' } });
    const ink = await inkRows(page, '.preset-display');
    const above = ink.top;
    const below = ink.height - ink.bottom;
    assert.ok(above >= 3 && below >= 3, `inside the box: ${JSON.stringify(ink)}`);
    assert.ok(Math.abs(above - below) <= 2, `centred: ${above.toFixed(1)} px above, ${below.toFixed(1)} px below`);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a long preset name ends in an ellipsis and leaves the header inside the stage', async () => {
    const long = 'A Very Long Preset Name For The Mix Bus Of A Film Score Cue 1234'; // 64 characters
    assert.equal(long.length, 64);
    const { page, errors } = await open({
      presets: { current: long, presets: [{ name: long, factory: false }], folder: '' },
    });
    const header = await page.evaluate(() => {
      const stage = document.getElementById('stage').getBoundingClientRect();
      const d = document.querySelector('.preset-display');
      const rightmost = Math.max(
        ...[...document.querySelectorAll('#header-controls *')].map((n) => n.getBoundingClientRect().right),
      );
      return {
        overflow: rightmost - (stage.right - 14),
        cut: d.scrollWidth > d.clientWidth,
        ellipsis: getComputedStyle(d).textOverflow,
        title: d.title,
      };
    });
    assert.ok(header.overflow <= 0, `the header ends ${header.overflow} px past the stage's padding`);
    assert.deepEqual({ ...header, overflow: 0 }, { overflow: 0, cut: true, ellipsis: 'ellipsis', title: long });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test("the clip readout's caption stays put from 0.0 to 24.0 dB", async () => {
    const { page, errors } = await open();
    const xs = [];
    for (const clipDb of [0, 9.9, 10, 18.5, 24]) {
      await page.evaluate((c) => (window.__fake.meters = { clipDb: c }), clipDb);
      await page.clock.runFor(40);
      xs.push(await page.locator('.clip-readout-caption').evaluate((n) => n.getBoundingClientRect().x));
    }
    assert.equal(await page.locator('.clip-readout-value').textContent(), '24.0 dB');
    assert.ok(
      xs.every((x) => Math.abs(x - xs[0]) < 0.5),
      `caption at ${xs.join(', ')}`,
    );
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('small print at 70 %', () => {
  for (const easy of [true, false])
    test(`every text in the ${easy ? 'easy' : 'advanced'} view is at least 7 px on screen`, async () => {
      const { page, errors } = await open({ viewState: { easyMode: easy } }, { width: 854, height: 706 });
      const small = await page.evaluate(() => {
        const scale = document.getElementById('stage').getBoundingClientRect().width / 1220;
        const out = [];
        const walker = document.createTreeWalker(document.getElementById('stage'), NodeFilter.SHOW_TEXT);
        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
          const e = n.parentElement;
          if (!n.textContent.trim() || e.offsetParent === null || e.closest('option')) continue;
          const px = parseFloat(getComputedStyle(e).fontSize) * scale;
          if (px < 6.99) out.push(`${n.textContent.trim()} ${px.toFixed(2)}px`);
        }
        return { scale: Math.round(scale * 100) / 100, small: [...new Set(out)] };
      });
      assert.deepEqual(small, { scale: 0.7, small: [] });
      assert.deepEqual(errors, []);
      await page.close();
    });

  test('headings are set in the embedded condensed face', async () => {
    const { page, errors } = await open();
    const widths = await page.evaluate(() => {
      const h = document.querySelector('.panel[data-panel="punch-memory"] h2');
      const w = (family) => {
        const c = document.createElement('canvas').getContext('2d');
        c.font = `bold 11px ${family}`;
        return c.measureText(h.textContent.toUpperCase()).width;
      };
      return { family: getComputedStyle(h).fontFamily.split(',')[0], condensed: w('Condensed'), wide: w('sans-serif') };
    });
    assert.equal(widths.family.replace(/"/g, ''), 'Condensed');
    assert.ok(widths.condensed < widths.wide * 0.92, `condensed ${widths.condensed} against ${widths.wide}`);
    assert.deepEqual(errors, []);
    await page.close();
  });
});

describe('labels side by side', () => {
  for (const [width, height] of [
    [854, 706],
    [1220, 1008],
  ])
    test(`no two knob labels in a row touch at ${Math.round((width / 1220) * 100)} %`, async () => {
      const { page, errors } = await open({}, { width, height });
      const touching = await page.evaluate(() => {
        const out = [];
        for (const row of document.querySelectorAll('#grid .knob-row, #easy .easy-knobs')) {
          if (row.offsetParent === null) continue; // the view that is not shown
          const boxes = [...row.querySelectorAll('.knob-label')].map((l) => {
            const range = document.createRange();
            range.selectNodeContents(l);
            const r = range.getBoundingClientRect();
            return { text: l.textContent, left: r.left, right: r.right, top: r.top };
          });
          for (let i = 1; i < boxes.length; i++)
            if (Math.abs(boxes[i].top - boxes[i - 1].top) < 2 && boxes[i].left - boxes[i - 1].right < 2)
              out.push(`${boxes[i - 1].text}|${boxes[i].text} ${(boxes[i].left - boxes[i - 1].right).toFixed(1)}px`);
        }
        return out;
      });
      assert.deepEqual(touching, []);
      assert.deepEqual(errors, []);
      await page.close();
    });
});
