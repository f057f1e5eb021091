// Renders the views a person should look at into tests/artifacts/shots/:
// the easy and advanced views through "_shot.html" (a real render at scale
// 1), and at 100 % and 70 % in A and in B the easy view, the advanced view,
// the open preset list, the settings dialog and a message.
import fs from 'node:fs/promises';
import path from 'node:path';
import { startServer, repoRoot } from './server.js';
import { launchBrowser, openPage } from './browser.js';
import { fakeNative } from './fake-native.js';

const out = path.join(repoRoot, 'tests/artifacts/shots');
await fs.mkdir(out, { recursive: true });
const server = await startServer();
const browser = await launchBrowser();
const written = [];
const shoot = async (page, name) => {
  const file = path.join(out, `${name}.png`);
  await page.screenshot({ path: file });
  written.push(file);
};

try {
  for (const advanced of [false, true]) {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1220, height: 1008 });
    await page.goto(`${server.url}_shot.html${advanced ? '?advanced=1' : ''}`);
    await page.waitForFunction(() => document.title === 'ready', null, { timeout: 10000 });
    await shoot(page, `shot-${advanced ? 'advanced' : 'easy'}`);
    await page.close();
  }

  for (const zoom of [100, 70]) {
    for (const slot of ['a', 'b']) {
      const size = { width: Math.round(12.2 * zoom), height: Math.round(10.08 * zoom) };
      const tag = `${zoom}-${slot}`;
      const fragment = slot === 'b' ? '-b' : '';
      for (const view of ['easy', 'advanced']) {
        const { page } = await openPage(
          browser.context,
          `${server.url}#${view === 'advanced' ? 'advanced' : ''}${fragment}`,
          size,
        );
        await page.waitForTimeout(400);
        await shoot(page, `${view}-${tag}`);
        if (view === 'advanced') {
          await page.locator('.preset-display').click();
          await shoot(page, `preset-list-${tag}`);
          await page.mouse.click(5, size.height - 5);
          await page.locator('.gear').click();
          await shoot(page, `settings-${tag}`);
        }
        await page.close();
      }
      // A message needs a native side that knows of a newer version.
      const { page } = await openPage(browser.context, server.url, {
        ...size,
        init: fakeNative({ viewState: { update: '0.5.0', abSlot: slot === 'b' ? 1 : 0, easyMode: false } }),
      });
      await page.waitForSelector('#toast.visible', { timeout: 5000 });
      await page.waitForTimeout(500);
      await shoot(page, `message-${tag}`);
      await page.close();
    }
  }
} finally {
  await browser.close();
  await server.close();
}
for (const f of written) console.log(path.relative(repoRoot, f));
