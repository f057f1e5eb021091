// Small helpers for driving the page's controls in tests.
export const knobSel = (scope, id) => `${scope} .knob[data-param="${id}"]`;

export const readout = (page, scope, id) =>
  page
    .locator(`${knobSel(scope, id)} .knob-readout`)
    .first()
    .textContent();

// Clicks a knob's readout, types into its field and presses the key.
export async function typeInto(page, scope, id, text, key = 'Enter') {
  const knob = page.locator(knobSel(scope, id)).first();
  await knob.locator('.knob-readout').click();
  const input = knob.locator('.knob-input');
  await input.fill(text);
  await input.press(key);
}

export async function dragKnob(page, scope, id, dy, { shift = false, steps = 10 } = {}) {
  const dial = page.locator(`${knobSel(scope, id)} .knob-dial`).first();
  const box = await dial.boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y - dy, { steps });
  await page.mouse.up();
  if (shift) await page.keyboard.up('Shift');
}

export async function wheelKnob(page, scope, id, deltaY, { shift = false } = {}) {
  const dial = page.locator(`${knobSel(scope, id)} .knob-dial`).first();
  const box = await dial.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  if (shift) await page.keyboard.down('Shift');
  await page.mouse.wheel(0, deltaY);
  if (shift) await page.keyboard.up('Shift');
}

export const hasClass = (locator, cls) => locator.evaluate((n, c) => n.classList.contains(c), cls);

// Waits until the first element matching the selector reads the text, then
// asserts it (so a failure reports what was there instead).
export async function expectText(page, selector, text, assert) {
  await page
    .waitForFunction(([sel, t]) => document.querySelector(sel)?.textContent === t, [selector, text], { timeout: 2000 })
    .catch(() => {});
  assert.equal(await page.locator(selector).first().textContent(), text, selector);
}
