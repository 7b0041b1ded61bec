#!/usr/bin/env node
// Measures the web page against its budgets, in headless Chromium:
//   - the page's transfer size: index.html, page.js, tangleburr.js and tangleburr.wasm, each
//     gzip-compressed (at zlib's default level, as a web server compresses);
//   - navigation to the first title frame on the canvas (the page's 'tangleburr-first-frame'
//     mark), over fresh browser contexts;
//   - the page's script time in the title wait;
//   - in play at pace 60 (the snake steered round a square, so that it lives on): the page's
//     script time per second of wall time (Chromium's ScriptDuration metric: JavaScript and
//     WebAssembly on the page's main thread), the ticks per second and the intervals between
//     ticks (each tick's end is seen where its pause reads the clock).
//
//   node tools/measure_web.mjs [--site build/web/site] [--loads 15] [--seconds 20]
// Needs the built site (./dev.sh web --build) and tests/web's packages (npm ci there); Chromium
// from PATH or TANGLEBURR_CHROMIUM.

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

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

// 1. Transfer size.
const pageFiles = ['index.html', 'page.js', 'tangleburr.js', 'tangleburr.wasm'];
let raw = 0;
let packed = 0;
console.log('transfer size (gzip at the default level):');
for (const file of pageFiles) {
  const bytes = fs.readFileSync(path.join(options.site, file));
  const gzipped = zlib.gzipSync(bytes).length;
  raw += bytes.length;
  packed += gzipped;
  console.log(`  ${file.padEnd(16)} ${String(bytes.length).padStart(7)} B  ${String(gzipped).padStart(6)} B gzip`);
}
console.log(`  ${'total'.padEnd(16)} ${String(raw).padStart(7)} B  ${String(packed).padStart(6)} B gzip` +
  ` = ${(packed / 1024).toFixed(1)} KiB (budget 100 KB)`);

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};
const server = http.createServer((request, response) => {
  const name = new URL(request.url, 'http://page').pathname;
  const file = path.join(options.site, name === '/' ? 'index.html' : name);
  fs.readFile(file, (error, body) => {
    response.writeHead(error ? 404 : 200, { 'content-type': types[path.extname(file)] || 'text/plain' });
    response.end(error ? '' : body);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launch();

// 2. Navigation to the first title frame.
const firstFrames = [];
for (let i = 0; i < options.loads; ++i) {
  const { context, page } = await newPage(browser);
  await page.goto(`${origin}/?tod=43200`);
  await page.waitForFunction(() => performance.getEntriesByName('tangleburr-first-frame').length > 0);
  firstFrames.push(await page.evaluate(() =>
    performance.getEntriesByName('tangleburr-first-frame')[0].startTime));
  await context.close();
}
console.log(`navigation to the first title frame, ${options.loads} loads: median ` +
  `${median(firstFrames).toFixed(0)} ms, slowest ${Math.max(...firstFrames).toFixed(0)} ms ` +
  '(budget 300 ms)');

// 3. Play at pace 60.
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
const metrics = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics
  .map((metric) => [metric.name, metric.value]));
const waitStart = await metrics();
await sleep(5000);
const waitEnd = await metrics();
const share = (from, to, name) =>
  (100 * (to[name] - from[name]) / (to.Timestamp - from.Timestamp)).toFixed(1);
console.log(`title wait for ${(waitEnd.Timestamp - waitStart.Timestamp).toFixed(1)} s: script ` +
  `${share(waitStart, waitEnd, 'ScriptDuration')} % of a core, all main-thread tasks ` +
  `${share(waitStart, waitEnd, 'TaskDuration')} %`);
await hold('Space');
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
const lastTick = await ticks();
const times = await page.evaluate(() => window.tangleburrTickTimes);
await browser.close();
server.close();
if (errors.length > 0) {
  throw new Error(`errors in the page: ${errors.join('; ')}`);
}

const wall = afterwards.Timestamp - before.Timestamp;
const script = afterwards.ScriptDuration - before.ScriptDuration;
const task = afterwards.TaskDuration - before.TaskDuration;
console.log(`play at pace 60 for ${wall.toFixed(1)} s, ${lastTick - firstTick} ticks:`);
console.log(`  script ${(100 * script / wall).toFixed(1)} % of a core (budget 10 %); ` +
  `all main-thread tasks ${(100 * task / wall).toFixed(1)} %`);
const played = times.slice(-(lastTick - firstTick));
const intervals = played.slice(1).map((time, i) => time - played[i]);
const rate = 1000 * intervals.length / (played[played.length - 1] - played[0]);
const period = 1000 / 60;
const within = intervals.filter((interval) => Math.abs(interval - period) <= period * 0.02).length;
console.log(`  ${rate.toFixed(2)} ticks/s; interval median ${median(intervals).toFixed(2)} ms ` +
  `(${(100 * (median(intervals) / period - 1)).toFixed(1)} % off 16.67), ` +
  `p5 ${quantile(intervals, 0.05).toFixed(2)}, p95 ${quantile(intervals, 0.95).toFixed(2)} ms; ` +
  `${(100 * within / intervals.length).toFixed(0)} % of intervals within 2 %`);
