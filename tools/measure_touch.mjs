#!/usr/bin/env node
// Measures how soon a turn reaches the game in the web page, on a phone's touch screen (390x844):
// from a touch on the pad's arrow (the touchstart event's time stamp, the page's clock) to the
// end of the tick that turned the snake's head (where that tick's pause reads the clock), and the
// same from a key press (keydown) for comparison. The snake is steered round a square at pace 60
// so that it lives on; the figures are the median and the 90th percentile over the turns.
//
//   node tools/measure_touch.mjs [--engine chromium|firefox] [--turns 40] [--site build/web/site]
// Needs the built site (./dev.sh web --build) and tests/web's packages (npm ci there). WebKit's
// automation sends no touches (tests/web/driver.mjs), so it is not measured.

import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import fs from 'node:fs';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const options = { site: path.join(top, 'build/web/site'), turns: 40, engine: 'chromium' };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || process.argv[i + 1] === undefined) {
    console.error('usage: measure_touch.mjs [--engine chromium|firefox] [--turns N] [--site DIR]');
    process.exit(2);
  }
  options[name] = name === 'turns' ? Number(process.argv[i + 1]) : process.argv[i + 1];
}
options.site = path.resolve(options.site);
process.env.TANGLEBURR_ENGINE = options.engine;
const { launch, newPage, sleep } = await import(path.join(top, 'tests/web/driver.mjs'));

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const quantile = (values, q) => [...values].sort((a, b) => a - b)[
  Math.min(values.length - 1, Math.floor(q * values.length))];

// The site's files as they are, from a port the system picks.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json' };
const server = http.createServer((request, response) => {
  const name = new URL(request.url, 'http://page').pathname;
  const file = path.join(options.site, name === '/' ? 'index.html' : name);
  fs.readFile(file, (error, body) => {
    response.writeHead(error ? 404 : 200, { 'content-type': types[path.extname(file)] ||
      'text/plain', 'cache-control': 'no-store' });
    response.end(error ? 'not found' : body);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;
const browser = await launch();

const measure = async (by) => {
  const { context, page } = await newPage(browser, { hasTouch: true,
    viewport: { width: 390, height: 844 } });
  await page.evaluateOnNewDocument(() => {
    localStorage.setItem('tangleburr.noticeSeen', 'true');
    // Each tick's end: the first reading of the clock after the tick count went up, which its
    // pause makes as it begins. Each touch's and key's start, by its event's time stamp.
    const now = performance.now.bind(performance);
    const tickEnds = {};
    let seen = -1;
    window.tangleburrTickEnds = tickEnds;
    window.tangleburrInputs = [];
    performance.now = () => {
      const time = now();
      const game = window.tangleburr;
      if (game !== undefined && game.ticks !== seen) {
        seen = game.ticks;
        tickEnds[seen] = time;
      }
      return time;
    };
    for (const type of ['touchstart', 'keydown']) {
      window.addEventListener(type, (event) => window.tangleburrInputs.push(event.timeStamp),
        { capture: true, passive: true });
    }
  });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${origin}/?tod=12345.67`);
  await page.waitForFunction(() => window.tangleburr !== undefined);
  const ticks = () => page.evaluate(() => window.tangleburr.ticks);
  const centre = (selector) => page.evaluate((s) => {
    const r = s ? document.querySelector(s).getBoundingClientRect() :
      window.tangleburr.pictureRect();
    return [r.x + r.width / 2, r.y + r.height / 2];
  }, selector);
  await page.touchscreen.tap(...await centre(null));
  await page.waitForFunction(() => window.tangleburr.ticks > 5);
  const pads = {};
  for (const code of ['ArrowUp', 'ArrowLeft', 'ArrowDown', 'ArrowRight']) {
    pads[code] = await centre(`#pad [data-code=${code}]`);
  }
  const codes = { 1: 'ArrowUp', 4: 'ArrowLeft', 3: 'ArrowDown', 2: 'ArrowRight' };
  const lastLine = () => page.evaluate(() => {
    const trace = window.tangleburr.trace();
    return trace.slice(trace.lastIndexOf('\n', trace.length - 2) + 1);
  });
  const latencies = [];
  while (latencies.length < options.turns) {
    const [, , , direction, x, y, , , alive] = (await lastLine()).trim().split(' ').map(Number);
    if (alive !== 1) {
      throw new Error('the snake died');
    }
    // Round the square from (140, 85) to (160, 100): a path longer than the snake.
    const next = { 2: x >= 160 && 1, 1: y <= 85 && 4, 4: x <= 140 && 3, 3: y >= 100 && 2 }[direction];
    if (!next) {
      await sleep(20);
      continue;
    }
    const inputs = await page.evaluate(() => window.tangleburrInputs.length);
    const code = codes[next];
    if (by === 'touch') {
      await page.touchscreen.tap(...pads[code]);
    } else {
      await page.keyboard.down(code);
    }
    const turned = await page.waitForFunction((want) => {
      const trace = window.tangleburr.trace();
      const line = trace.slice(trace.lastIndexOf('\n', trace.length - 2) + 1).split(' ');
      return Number(line[3]) === want && Number(line[1]);
    }, { timeout: 5000 }, next).then((handle) => handle.jsonValue());
    if (by === 'key') {
      await page.keyboard.up(code);
    }
    // The first tick that had the new direction, and when it ended.
    const latency = await page.evaluate((count, upTo, want) => {
      const lines = window.tangleburr.trace().split('\n').filter((l) => l.startsWith('tick '));
      let first = upTo;
      for (let i = lines.length - 1; i >= 0; --i) {
        const fields = lines[i].split(' ').map(Number);
        if (fields[3] !== want) {
          break;
        }
        first = fields[1];
      }
      const input = window.tangleburrInputs[count];
      return window.tangleburrTickEnds[first] - input;
    }, inputs, turned, next);
    latencies.push(latency);
  }
  await context.close();
  if (errors.length > 0) {
    throw new Error(`errors in the page: ${errors.join('; ')}`);
  }
  return latencies;
};

for (const by of ['touch', 'key']) {
  const latencies = await measure(by);
  console.log(`${options.engine}, ${by} -> head turned over ${latencies.length} turns: median ` +
    `${median(latencies).toFixed(1)} ms, p90 ${quantile(latencies, 0.9).toFixed(1)} ms, ` +
    `fastest ${Math.min(...latencies).toFixed(1)} ms, slowest ${Math.max(...latencies).toFixed(1)} ms`);
}
await browser.close();
server.close();
