// Measures what the page's drawing costs, side by side in one run: the page
// as it is in WebUI/ against the page of another commit (default: main),
// both in the same headless, software-rendered Chromium, advanced view at
// 100 %, fed by the stand-in native side with a new meter reading on every
// 33 ms poll. Rounds alternate between the two so that load on the machine
// falls on both alike.
//
//   node support/draw-cost.mjs [--baseline REF] [--seconds N] [--rounds R]
//
// Per second of page life it reports the main thread's busy time (Chromium's
// own TaskDuration: script, style, layout, paint and the canvases' raster),
// the time spent inside animation-frame callbacks, and how many frames ran
// a callback. Run it under buildlock.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { startServer, repoRoot, webRoot } from './server.js';
import { launchBrowser, openPage } from './browser.js';
import { fakeNative } from './fake-native.js';

const arg = (name, fallback) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const baseline = arg('baseline', 'main');
const seconds = Number(arg('seconds', 8));
const rounds = Number(arg('rounds', 3));

// The baseline's page files, unpacked from git into a temporary folder.
const baseDir = await fs.mkdtemp(path.join(os.tmpdir(), 'quenmire-draw-'));
execFileSync('sh', ['-c', `git -C "${repoRoot}" archive "${baseline}" WebUI | tar -x -C "${baseDir}"`]);

// Runs in the page before its scripts: times every animation-frame callback
// and feeds a new, deterministic meter reading every 33 ms.
function instrument() {
  const raf = window.requestAnimationFrame.bind(window);
  window.__cost = { rafMs: 0, frames: 0 };
  window.requestAnimationFrame = (cb) =>
    raf((t) => {
      const start = performance.now();
      cb(t);
      window.__cost.rafMs += performance.now() - start;
      window.__cost.frames++;
    });
  let t = 0;
  setInterval(() => {
    t += 0.033;
    const beat = t % 0.8;
    const level =
      (0.26 + 0.07 * Math.sin(1.1 * t) + 0.9 * Math.exp(-7 * beat)) * (0.85 + 0.15 * Math.abs(Math.sin(37.3 * t)));
    const db = 20 * Math.log10(Math.max(level, 1e-5)) + 3;
    const out = Math.min(-0.3, db);
    if (window.__fake)
      window.__fake.meters = {
        inL: db,
        inR: db - 0.1,
        outL: out,
        outR: out - 0.1,
        clipL: Math.max(0, db + 0.3),
        clipR: Math.max(0, db + 0.1),
        lufsI: -9.3,
        lufsS: -9.2,
        truePeak: out,
        clipDb: Math.max(0, db + 0.3),
        waveIn: db,
        waveOut: out,
      };
  }, 33);
}

async function measure(context, url) {
  const native = fakeNative({ viewState: { easyMode: false } });
  const { page } = await openPage(context, url, {
    init: {
      fn: (cfg) => {
        // Both scripts in one: the stand-in native side, then the instruments.
        new Function(`return (${cfg.fake})`)()(cfg.arg);
        new Function(`return (${cfg.inst})`)()();
      },
      arg: { fake: native.fn.toString(), arg: native.arg, inst: instrument.toString() },
    },
  });
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.waitForTimeout(1500); // settle: fonts, first layout, a full waveform
  const metrics = async () =>
    Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
  const before = { m: await metrics(), c: await page.evaluate(() => ({ ...window.__cost })) };
  await page.waitForTimeout(seconds * 1000);
  const after = { m: await metrics(), c: await page.evaluate(() => ({ ...window.__cost })) };
  await page.close();
  const per = (name) => ((after.m[name] - before.m[name]) * 1000) / seconds;
  return {
    taskMs: per('TaskDuration'),
    scriptMs: per('ScriptDuration'),
    layoutMs: per('LayoutDuration') + per('RecalcStyleDuration'),
    rafMs: (after.c.rafMs - before.c.rafMs) / seconds,
    frames: (after.c.frames - before.c.frames) / seconds,
  };
}

const servers = {
  baseline: await startServer({ root: path.join(baseDir, 'WebUI') }),
  current: await startServer({ root: webRoot }),
};
const browser = await launchBrowser();
const results = { baseline: [], current: [] };
try {
  for (let r = 0; r < rounds; r++)
    for (const name of r % 2 === 0 ? ['baseline', 'current'] : ['current', 'baseline'])
      results[name].push(await measure(browser.context, servers[name].url));
} finally {
  await browser.close();
  for (const s of Object.values(servers)) await s.close();
  await fs.rm(baseDir, { recursive: true, force: true });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
console.log(
  `Drawing cost, advanced view at 100 %, ${rounds} rounds of ${seconds} s each, medians per second of page life:`,
);
console.log(
  'page                      main thread busy   in frame callbacks   frames with a callback   (of the busy time: script, style and layout)',
);
const column = (rs, key, width) =>
  median(rs.map((x) => x[key]))
    .toFixed(1)
    .padStart(width);
for (const name of ['baseline', 'current']) {
  const rs = results[name];
  const label = name === 'baseline' ? `baseline (${baseline})` : 'current (WebUI/)';
  console.log(
    `${label.padEnd(25)} ${column(rs, 'taskMs', 8)} ms/s      ${column(rs, 'rafMs', 8)} ms/s        ` +
      `${column(rs, 'frames', 6)}/s               ${column(rs, 'scriptMs', 0)} ms/s, ${column(rs, 'layoutMs', 0)} ms/s`,
  );
}
const ratio = median(results.current.map((x) => x.taskMs)) / median(results.baseline.map((x) => x.taskMs));
console.log(`current / baseline, main thread: ${ratio.toFixed(2)}`);
