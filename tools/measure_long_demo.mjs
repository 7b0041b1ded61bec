#!/usr/bin/env node
// Measures how the web page keeps answering while it reads a long demo for the viewer, in headless
// Chromium: the demo is opened by the demo query, and until the viewer shows its first tick the
// script notes the longest task on the page's main thread (a PerformanceObserver of long tasks),
// how long the page took to answer a script now and then (a round trip of page.evaluate), and
// the progress the page showed.
//
//   node tools/measure_long_demo.mjs DEMO [--site build/web/site]
// Needs the built site (./dev.sh web --build) and tests/web's packages (npm ci there).

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const options = { site: path.join(top, 'build/web/site') };
const demo = process.argv[2];
for (let i = 3; i < process.argv.length; i += 2) {
  options[process.argv[i].replace(/^--/, '')] = path.resolve(process.argv[i + 1]);
}
if (!demo || !fs.existsSync(demo)) {
  console.error('usage: measure_long_demo.mjs DEMO [--site DIR]');
  process.exit(2);
}
process.env.TANGLEBURR_ENGINE = 'chromium';
const { launch, newPage, sleep } = await import(path.join(top, 'tests/web/driver.mjs'));

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = new URL(request.url, 'http://page').pathname;
  const file = name === '/long.demo' ? demo : path.join(options.site,
    name === '/' ? 'index.html' : name);
  response.writeHead(200, { 'content-type': types[path.extname(file)] || 'text/plain',
    'cache-control': 'no-store' });
  fs.createReadStream(file).on('error', () => response.end()).pipe(response);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await launch();
const { page } = await newPage(browser);
await page.evaluateOnNewDocument(() => {
  localStorage.setItem('tangleburr.noticeSeen', 'true');
  window.longestTask = 0;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.longestTask = Math.max(window.longestTask, entry.duration);
    }
  }).observe({ type: 'longtask', buffered: true });
});
const start = Date.now();
await page.goto(`http://127.0.0.1:${server.address().port}/?demo=/long.demo`);
const answers = [];
const texts = new Set();
for (;;) {
  const asked = Date.now();
  const seen = await page.evaluate(() => ({ text: document.getElementById('panel').hidden ? '' :
    document.getElementById('panel-text').textContent, watching: window.tangleburr !== undefined &&
    window.tangleburr.ticks > 0 }));
  answers.push(Date.now() - asked);
  if (seen.text) {
    texts.add(seen.text.replace(/\d+ %/, 'N %').replace(/\d+ MB/, 'N MB'));
  }
  if (seen.watching) {
    break;
  }
  await sleep(50);
}
const watchingAfter = Date.now() - start;
const longest = await page.evaluate(() => window.longestTask);
console.log(`${path.basename(demo)} (${(fs.statSync(demo).size / 1e6).toFixed(1)} MB): the viewer ` +
  `showed its first tick after ${(watchingAfter / 1000).toFixed(1)} s; longest main-thread task ` +
  `${longest.toFixed(0)} ms; the page answered a script within ` +
  `${Math.max(...answers)} ms at worst (${answers.length} asks); it said: ${[...texts].join(' | ')}`);
await browser.close();
server.close();
