#!/usr/bin/env node
// Measures the page reading a run link that inflates far past the most that a demo may hold (a
// "bomb": a good demo's start, then blank lines): the time until the page shows its message, the
// message, and the peak memory of the browser's processes meanwhile (the sum of the resident
// sizes of every process this script started, sampled every 50 ms), against the same sum with a
// small link's run on the page and while that page is opened again.
//
//   node tools/measure_link_bomb.mjs [--engine chromium] [--megabytes 1.9] [--site build/web/site]
// --megabytes is the link's length in millions of characters (a link of 1.9 M characters inflates
// to about 1.47 GB). Needs the built site and tests/web's packages (npm ci there); Firefox takes
// links of at most about 1 M characters.

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const options = { engine: 'chromium', megabytes: 1.9, site: path.join(top, 'build/web/site') };
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || process.argv[i + 1] === undefined) {
    console.error('usage: measure_link_bomb.mjs [--engine E] [--megabytes M] [--site DIR]');
    process.exit(2);
  }
  options[name] = name === 'megabytes' ? Number(process.argv[i + 1]) : process.argv[i + 1];
}
process.env.TANGLEBURR_ENGINE = options.engine;
const { launch, newPage, sleep } = await import(path.join(top, 'tests/web/driver.mjs'));

// The bomb: compressed a block at a time until its base64 is as long as asked.
const bomb = await new Promise((resolve) => {
  const deflate = zlib.createDeflateRaw({ level: 9 });
  const pieces = [];
  let size = 0;
  let inflated = 0;
  deflate.on('data', (piece) => { pieces.push(piece); size += piece.length; });
  deflate.on('end', () => resolve({ fragment: `#run=${Buffer.concat(pieces).toString('base64url')}`,
    inflated }));
  const block = Buffer.alloc(16 << 20, 10);
  deflate.write('TANGLEBURR-DEMO 1\ntime-of-day 5\n');
  const more = () => {
    while (size * 4 / 3 < options.megabytes * 1e6 - 20000) {
      inflated += block.length;
      if (!deflate.write(block)) {
        deflate.once('drain', more);
        return;
      }
    }
    deflate.end();
  };
  more();
});
const small = `#run=${zlib.deflateRawSync(fs.readFileSync(path.join(top,
  'tests/expected/past_100th_food.demo'))).toString('base64url')}`;

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = new URL(request.url, 'http://page').pathname;
  const file = path.join(options.site, name === '/' ? 'index.html' : name);
  fs.readFile(file, (error, body) => {
    response.writeHead(error ? 404 : 200,
      { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(error ? 'not found' : body);
  });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

// The resident size of every process below this one, in bytes.
const descendantsRss = () => {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (/^\d+$/.test(entry)) {
      try {
        const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
        parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      } catch {
        // gone meanwhile
      }
    }
  }
  const below = (pid) => {
    for (let at = parents.get(pid); at !== undefined && at > 1; at = parents.get(at)) {
      if (at === process.pid) {
        return true;
      }
    }
    return false;
  };
  let total = 0;
  for (const pid of parents.keys()) {
    if (below(pid)) {
      try {
        const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
        total += Number((/VmRSS:\s+(\d+)/.exec(status) || [0, 0])[1]) * 1024;
      } catch {
        // gone meanwhile
      }
    }
  }
  return total;
};

const browser = await launch();
const { context, page } = await newPage(browser);
await page.goto(`${origin}/?pace=60${small}`);
await page.waitForFunction(() => window.tangleburr !== undefined);
await sleep(1000);
// The peak while `load` runs.
const peakDuring = async (load) => {
  let peak = descendantsRss();
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      peak = Math.max(peak, descendantsRss());
      await sleep(50);
    }
  })();
  await load();
  sampling = false;
  await sampler;
  return peak;
};
const baseline = descendantsRss();
// The same page opened again with the small link: what a load costs without a bomb.
const again = await peakDuring(async () => {
  await page.goto(`${origin}/?again${small}`);
  await page.waitForFunction(() => window.tangleburr !== undefined);
  await sleep(1000);
});
const begun = performance.now();
let seconds = 0;
const peak = await peakDuring(async () => {
  await page.goto(`${origin}/?bomb${bomb.fragment}`);
  await page.waitForFunction(() =>
    document.getElementById('panel-text')?.textContent.startsWith('tangleburr:'),
  { timeout: 600000 });
  seconds = (performance.now() - begun) / 1000;
  await sleep(1000);
});
const message = await page.evaluate(() => document.getElementById('panel-text').textContent);
const mb = (bytes) => `${(bytes / 1e6).toFixed(0)} MB`;
console.log(`${options.engine}: a link of ${bomb.fragment.length} characters that inflates to ` +
  `${mb(bomb.inflated)}: "${message}" after ${seconds.toFixed(1)} s; the browser's processes ` +
  `${mb(baseline)} with a small link's run, at most ${mb(again)} while it is opened again, ` +
  `at most ${mb(peak)} while the bomb is read (${mb(peak - baseline)} more)`);
await context.close();
await browser.close();
server.close();
