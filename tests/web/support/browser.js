// Debian's Chromium driven by playwright-core: never a browser download, and
// a fresh profile folder for every launch.
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';

export async function launchBrowser() {
  const profile = await fs.mkdtemp(path.join(os.tmpdir(), 'quenmire-web-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1220, height: 1008 },
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  return {
    context,
    async close() {
      await context.close();
      await fs.rm(profile, { recursive: true, force: true });
    },
  };
}

// Opens the page and collects script and console errors for the test to check.
export async function openPage(context, url, { width = 1220, height = 1008, init, clock } = {}) {
  const page = await context.newPage();
  await page.setViewportSize({ width, height });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  // Failed loads are reported by address below; the browser's own favicon
  // request is none of the page's business.
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) errors.push(m.text());
  });
  page.on('response', (r) => {
    if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) errors.push(`${r.status()} ${r.url()}`);
  });
  // A paused clock: time moves only when the test runs it forward.
  if (clock) {
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
  }
  if (init) await page.addInitScript(init.fn, init.arg);
  await page.goto(url);
  await page.waitForFunction(() => document.querySelectorAll('.knob').length > 0);
  return { page, errors };
}
