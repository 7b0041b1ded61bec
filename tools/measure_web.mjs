#!/usr/bin/env node
// Measures the web page against its budgets, in headless Chromium:
//   - the first visit's transfer size, served as ./dev.sh web serves it (gzip), the service
//     worker's copy for offline use included, counted at the server;
//   - navigation to the first title frame on the canvas (the page's 'tangleburr-first-frame'
//     mark), over fresh browser contexts, here and on a throttled phone (CDP);
//   - the page's script time in the title wait;
//   - in play at pace 60 (the snake steered round a square, so that it lives on): the page's
//     script time per second of wall time (Chromium's ScriptDuration metric: JavaScript and
//     WebAssembly on the page's main thread), the ticks per second and the intervals between
//     ticks (each tick's end is seen where its pause reads the clock), and the CPU time of each
//     of the browser's processes (CDP's SystemInfo.getProcessInfo): the renderer's holds the
//     page's script, layout, painting and canvas.
//
//   node tools/measure_web.mjs [--site build/web/site] [--loads 15] [--seconds 20]
// Needs the built site (./dev.sh web --build) and tests/web's packages (npm ci there); Chromium
// from PATH or TANGLEBURR_CHROMIUM.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { launch, newPage, sleep } = await import(path.join(top, 'tests/web/driver.mjs'));

const options = { site: path.join(top, 'build/web/site'), loads: 15, seconds: 20 };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || process.argv[i + 1] === undefined) {
    console.error('usage: measure_web.mjs [--site DIR] [--loads N] [--seconds S]');
    process.exit(2);
  }
  options[name] = name === 'site' ? path.resolve(process.argv[i + 1]) : Number(process.argv[i + 1]);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const quantile = (values, q) => [...values].sort((a, b) => a - b)[
  Math.min(values.length - 1, Math.floor(q * values.length))];

// The site as ./dev.sh web serves it (tools/serve_site.py: gzip, ETags, no-cache).
// On a port that the system chooses as the server binds it (port 0), which the server says;
// each answer counted into a file (--count).
const counted = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tangleburr-measure-')),
  'answers');
const server = spawn('python3', [path.join(top, 'tools/serve_site.py'), '--directory',
  options.site, '--port', '0', '--count', counted], { stdio: ['ignore', 'pipe', 'ignore'] });
const where = await new Promise((resolve) => server.stdout.once('data', resolve));
const origin = /http:\/\/127\.0\.0\.1:\d+/.exec(String(where))[0];
const browser = await launch();

// 1. Transfer size of the first visit: every answer the server sent (headers and gzip bodies,
// counted by serve_site.py as it writes them) for the page's own load and for the service
// worker's copy for offline use, until the worker controls the page.
{
  const { context, page } = await newPage(browser, { serviceWorkers: true });
  fs.writeFileSync(counted, '');
  await page.goto(`${origin}/`);
  await page.waitForFunction(() => performance.getEntriesByName('tangleburr-first-frame').length > 0);
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  await sleep(1000);  // anything the browser fetches late (the manifest's icon) is counted too
  let total = 0;
  console.log('first visit, every answer of the server (headers and gzip bodies):');
  for (const line of fs.readFileSync(counted, 'utf8').trim().split('\n')) {
    const [name, status, size] = line.split(' ');
    total += Number(size);
    console.log(`  ${name.padEnd(24)} ${status} ${size.padStart(7)} B`);
  }
  console.log(`  ${'total'.padEnd(24)}     ${String(total).padStart(7)} B = ` +
    `${(total / 1000).toFixed(1)} KB (budget 100 KB)`);
  await context.close();
}

// 2. Navigation to the first title frame: here, and on a throttled phone (Chromium's own
// throttling over CDP: 150 ms round trip, 1.6 Mbit/s down, 750 kbit/s up, the CPU 4 times
// slower; 390x844 at ratio 3, touch; a cold cache each load).
const firstFrame = async (phone) => {
  const times = [];
  for (let i = 0; i < options.loads; ++i) {
    const { context, page } = await newPage(browser, phone ? { viewport: { width: 390,
      height: 844 }, deviceScaleFactor: 3, hasTouch: true } : {});
    if (phone) {
      const cdp = await page.createCDPSession();
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 150,
        downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 });
      await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    }
    await page.goto(`${origin}/?tod=43200`);
    await page.waitForFunction(() => performance.getEntriesByName('tangleburr-first-frame').length > 0,
      { timeout: 60000 });
    times.push(await page.evaluate(() =>
      performance.getEntriesByName('tangleburr-first-frame')[0].startTime));
    await context.close();
  }
  return times;
};
for (const [label, phone, budget] of [['here', false, 300], ['a throttled phone', true, 1500]]) {
  const times = await firstFrame(phone);
  console.log(`navigation to the first title frame, ${label}, ${options.loads} loads: median ` +
    `${median(times).toFixed(0)} ms, slowest ${Math.max(...times).toFixed(0)} ms ` +
    `(budget ${budget} ms)`);
}

// 3. Play at pace 60.
const { processInfo: renderersBefore } = await (await browser.target().createCDPSession())
  .send('SystemInfo.getProcessInfo');
const { context, page } = await newPage(browser);
await page.evaluateOnNewDocument(() => {
  // The end of each tick: the first reading of the clock after the tick count went up, which
  // its pause makes as it begins.
  const now = performance.now.bind(performance);
  const times = [];
  let seen = -1;
  window.tangleburrTickTimes = times;
  performance.now = () => {
    const time = now();
    const game = window.tangleburr;
    if (game !== undefined && game.ticks !== seen) {
      seen = game.ticks;
      times.push(time);
    }
    return time;
  };
});
const errors = [];
page.on('pageerror', (error) => errors.push(error.message));
await page.evaluateOnNewDocument(() => localStorage.setItem('tangleburr.noticeSeen', 'true'));
await page.goto(`${origin}/?tod=12345.67`);
await page.waitForFunction(() => window.tangleburr !== undefined);
const ticks = () => page.evaluate(() => window.tangleburr.ticks);
const hold = async (key) => {
  const start = await ticks();
  await page.keyboard.down(key);
  await page.waitForFunction((n) => window.tangleburr.ticks >= n, {}, start + 2);
  await page.keyboard.up(key);
};
const cdp = await page.createCDPSession();
await cdp.send('Performance.enable');
// The CPU time of the browser's processes: the browser's own, the page's renderer (where its
// script, layout, painting and canvas run: the renderer that came with the play's page, not the
// browser's own pages') and the GPU process (which composites the frames, in software here).
const browserCdp = await browser.target().createCDPSession();
const processList = async () =>
  (await browserCdp.send('SystemInfo.getProcessInfo')).processInfo;
const pageRenderers = new Set((await processList()).filter(({ type, id }) =>
  type === 'renderer' && !renderersBefore.some((known) => known.id === id)).map(({ id }) => id));
const processTimes = async () => {
  const times = {};
  for (const { type, id, cpuTime } of await processList()) {
    const kind = type !== 'renderer' ? type : pageRenderers.has(id) ? 'the page\'s renderer' :
      'other renderers';
    times[kind] = (times[kind] ?? 0) + cpuTime;
  }
  return times;
};
// The share of a core that each took between two readings `seconds` apart.
const processShares = (from, to, seconds) => `processes: ${['browser', 'the page\'s renderer',
  'other renderers', 'GPU'].map((kind) =>
  `${kind} ${(100 * ((to[kind] ?? 0) - (from[kind] ?? 0)) / seconds).toFixed(1)} %`)
  .join(', ')} of a core`;
const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics
  .map((metric) => [metric.name, metric.value]));
const waitStart = await metrics();
const processesWaitStart = await processTimes();
await sleep(5000);
const waitEnd = await metrics();
const processesWaitEnd = await processTimes();
const share = (from, to, name) =>
  (100 * (to[name] - from[name]) / (to.Timestamp - from.Timestamp)).toFixed(1);
console.log(`title wait for ${(waitEnd.Timestamp - waitStart.Timestamp).toFixed(1)} s: script ` +
  `${share(waitStart, waitEnd, 'ScriptDuration')} % of a core, all main-thread tasks ` +
  `${share(waitStart, waitEnd, 'TaskDuration')} %; ${processShares(processesWaitStart,
    processesWaitEnd, waitEnd.Timestamp - waitStart.Timestamp)}`);
await hold('Space');
const processesBefore = await processTimes();
const before = await metrics();
const firstTick = await ticks();
const endAt = Date.now() + options.seconds * 1000;
// Round the square from (140, 85) to (160, 100): a path longer than the snake.
while (Date.now() < endAt) {
  const line = await page.evaluate(() => {
    const trace = window.tangleburr.trace();
    return trace.slice(trace.lastIndexOf('\n', trace.length - 2) + 1);
  });
  const [, , , direction, x, y, , , alive] = line.trim().split(' ').map(Number);
  if (alive !== 1) {
    throw new Error(`the snake died: ${line}`);
  }
  const turn = { 2: x >= 160 && 'ArrowUp', 1: y <= 85 && 'ArrowLeft', 4: x <= 140 && 'ArrowDown',
    3: y >= 100 && 'ArrowRight' }[direction];
  if (turn) {
    await hold(turn);
  } else {
    await sleep(30);
  }
}
const afterwards = await metrics();
const processesAfter = await processTimes();
const lastTick = await ticks();
const times = await page.evaluate(() => window.tangleburrTickTimes);
await browser.close();
server.kill();
if (errors.length > 0) {
  throw new Error(`errors in the page: ${errors.join('; ')}`);
}

const wall = afterwards.Timestamp - before.Timestamp;
const script = afterwards.ScriptDuration - before.ScriptDuration;
const task = afterwards.TaskDuration - before.TaskDuration;
console.log(`play at pace 60 for ${wall.toFixed(1)} s, ${lastTick - firstTick} ticks:`);
console.log(`  script ${(100 * script / wall).toFixed(1)} % of a core (budget 10 %); ` +
  `all main-thread tasks ${(100 * task / wall).toFixed(1)} %`);
console.log(`  ${processShares(processesBefore, processesAfter, wall)}`);
const played = times.slice(-(lastTick - firstTick));
const intervals = played.slice(1).map((time, i) => time - played[i]);
const rate = 1000 * intervals.length / (played[played.length - 1] - played[0]);
const period = 1000 / 60;
const within = intervals.filter((interval) => Math.abs(interval - period) <= period * 0.02).length;
console.log(`  ${rate.toFixed(2)} ticks/s; interval median ${median(intervals).toFixed(2)} ms ` +
  `(${(100 * (median(intervals) / period - 1)).toFixed(1)} % off 16.67), ` +
  `p5 ${quantile(intervals, 0.05).toFixed(2)}, p95 ${quantile(intervals, 0.95).toFixed(2)} ms; ` +
  `${(100 * within / intervals.length).toFixed(0)} % of intervals within 2 %`);
