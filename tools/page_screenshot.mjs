#!/usr/bin/env node
// Takes the README's picture of the web page on a small phone: 360x640 CSS pixels at ratio 2, a
// touch screen, watching tests/expected/past_100th_food.demo with the viewer, paused at a tick
// where the snake is long and the input strip has keys, in headless Chromium.
//
//   node tools/page_screenshot.mjs [--site build/web/site] [--tick 3005]
//     [--out docs/images/page-viewer-360x640.png]
// Needs the built site (./dev.sh web --build) and tests/web's packages (npm ci there).

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const options = { site: path.join(top, 'build/web/site'), tick: 3005,
  out: path.join(top, 'docs/images/page-viewer-360x640.png') };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || process.argv[i + 1] === undefined) {
    console.error('usage: page_screenshot.mjs [--site DIR] [--tick N] [--out FILE]');
    process.exit(2);
  }
  options[name] = name === 'tick' ? Number(process.argv[i + 1]) : path.resolve(process.argv[i + 1]);
}
process.env.TANGLEBURR_ENGINE = 'chromium';
const { launch, newPage } = await import(path.join(top, 'tests/web/driver.mjs'));

// The site, and the repository's demos under /repo/.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json' };
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://page').pathname);
  const file = name.startsWith('/repo/') ? path.join(top, name.slice('/repo/'.length)) :
    path.join(options.site, name === '/' ? 'index.html' : name);
  fs.readFile(file, (error, body) => {
    response.writeHead(error ? 404 : 200, { 'content-type': types[path.extname(file)] ||
      'text/plain', 'cache-control': 'no-store' });
    response.end(error ? 'not found' : body);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await launch();
const { page } = await newPage(browser, { viewport: { width: 360, height: 640 },
  deviceScaleFactor: 2, hasTouch: true });
await page.evaluateOnNewDocument(() => localStorage.setItem('tangleburr.noticeSeen', 'true'));
await page.goto(`http://127.0.0.1:${server.address().port}/` +
  '?demo=/repo/tests/expected/past_100th_food.demo');
await page.waitForFunction(() => window.tangleburr !== undefined && window.tangleburr.ticks > 0);
await page.evaluate(() => window.tangleburr.pause());
await page.waitForFunction(() => window.tangleburr.paused);
await page.evaluate((tick) => window.tangleburr.seek(tick), options.tick);
// The slider, the status lines and the picture as the next frames show them.
await page.evaluate(() => new Promise((resolve) =>
  requestAnimationFrame(() => requestAnimationFrame(resolve))));
await page.waitForFunction((tick) => document.getElementById('timeline').value === String(tick),
  {}, options.tick);
await page.screenshot({ path: options.out });
console.log(`${options.out}: 360x640 at ratio 2, tick ${options.tick}`);
await browser.close();
server.close();
