// The page in each of the three browser engines (engines.mjs: Chromium, Firefox, WebKit), for
// what must hold in every one: each expected case watched gives the native trace and final
// picture, the keys arrive by their code, a run played in the page replays natively, and the
// page works offline after one visit. The page's own features are tested in Chromium
// (page_test.mjs).
//
// Environment: TANGLEBURR_ENGINE (chromium, firefox or webkit), TANGLEBURR_SITE,
// TANGLEBURR_BINARY, as for page_test.mjs.
//   TANGLEBURR_ENGINE=firefox node --test tests/web/engines_test.mjs

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { startEngine } from './engines.mjs';
import { compareCanvas, screenColours } from './pictures.mjs';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = path.resolve(process.env.TANGLEBURR_SITE || path.join(top, 'build/web/site'));
const binary = path.resolve(process.env.TANGLEBURR_BINARY || path.join(top, 'build/test/tangleburr'));
const engineName = process.env.TANGLEBURR_ENGINE || 'chromium';

const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};
// The site at /, the repository's files (the demos) under /repo/.
function serve() {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://page').pathname);
    const file = name.startsWith('/repo/') ? path.join(top, name.slice('/repo/'.length)) :
      path.join(site, name === '/' ? 'index.html' : name);
    fs.readFile(file, (error, body) => {
      response.writeHead(error ? 404 : 200, {
        'content-type': types[path.extname(file)] || 'text/plain', 'cache-control': 'no-cache',
      });
      response.end(error ? 'not found' : body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let engine;
let server;
let origin;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'tangleburr.wasm')), `no site at ${site}`);
  server = await serve();
  origin = `http://127.0.0.1:${server.address().port}`;
  engine = await startEngine(engineName);
});

after(async () => {
  await engine?.close();
  server?.close();
});

async function openPage(t) {
  const page = await engine.newPage();
  t.after(() => page.close());
  return page;
}

const started = (page) => page.waitFor(() => window.tangleburr !== undefined);
const ticks = (page) => page.evaluate(() => window.tangleburr.ticks);
const nextFrames = (page) => page.evaluate(() => new Promise((resolve) =>
  requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));

// Live play, with the flicker notice counted as answered (it would take the first keys).
async function openLive(t, page, address) {
  await page.goto(`${address}/`);
  await started(page);
  await page.evaluate(() => localStorage.setItem('tangleburr.noticeSeen', 'true'));
  await page.goto(`${address}/?tod=12345.67`);
  await started(page);
}

// Holds a key down across a few ticks: a press and release within one tick is not seen.
async function hold(page, code, count = 3) {
  const start = await ticks(page);
  await page.keyDown(code);
  await page.waitFor((n) => window.tangleburr.ticks >= n, [start + count]);
  await page.keyUp(code);
}

function lastTick(trace) {
  const lines = trace.trimEnd().split('\n').filter((line) => line.startsWith('tick '));
  const [, , , direction, , , , , alive] = lines[lines.length - 1].split(' ').map(Number);
  return { direction, alive };
}

describe(`the web page in ${engineName}`, () => {
  test('demos watched in the page give the native traces and end screens', async (t) => {
    const page = await openPage(t);
    const cases = fs.readFileSync(path.join(top, 'tests/expected/cases.txt'), 'utf8')
      .split('\n').map((line) => line.trim()).filter((line) => line && !line.startsWith('#'))
      .map((line) => line.split(/\s+/));
    assert.ok(cases.length >= 5);
    for (const [name, demo] of cases) {
      await page.goto(`${origin}/?demo=/repo/${demo}&pace=1000`);
      await started(page);
      await page.waitFor(() => window.tangleburr.ended, [], 120000);
      const expected = fs.readFileSync(path.join(top, `tests/expected/${name}.trace`), 'utf8');
      assert.equal(await page.evaluate(() => window.tangleburr.trace()), expected, name);
      await nextFrames(page);
      assert.equal(await compareCanvas(page,
        screenColours(path.join(top, `tests/expected/${name}.png`))), null, name);
    }
  });

  test('keys by their code steer a run played in the page, which replays natively', async (t) => {
    const page = await openPage(t);
    await openLive(t, page, origin);
    assert.equal(await ticks(page), 0, 'the title wait');
    await hold(page, 'Space');
    for (const [code, direction] of [['ArrowUp', 1], ['ArrowLeft', 4], ['Numpad2', 3],
      ['Numpad6', 2], ['Numpad8', 1], ['Numpad4', 4], ['ArrowDown', 3], ['ArrowRight', 2]]) {
      const start = await ticks(page);
      await hold(page, code);
      await page.waitFor((n) => window.tangleburr.ticks >= n, [start + 12]);
      const tick = lastTick(await page.evaluate(() => window.tangleburr.trace()));
      assert.equal(tick.direction, direction, code);
      assert.equal(tick.alive, 1, code);
    }
    await page.keyDown('Escape');
    await page.waitFor(() => window.tangleburr.ended);
    await page.keyUp('Escape');
    const { demo, trace } = await page.evaluate(() => ({ demo: window.tangleburr.demo(),
      trace: window.tangleburr.trace() }));
    assert.match(demo, /^TANGLEBURR-DEMO 1\ntime-of-day 12345\.67\n/);
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tangleburr-engine-'));
    t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
    fs.writeFileSync(path.join(folder, 'page.demo'), demo);
    assert.equal(execFileSync(binary, ['--playback', path.join(folder, 'page.demo'),
      '--headless', '--trace', '-'], { encoding: 'utf8' }), trace);
  });

  test('the page works offline once loaded', async (t) => {
    const own = await serve();
    const address = `http://127.0.0.1:${own.address().port}`;
    const page = await openPage(t);
    await openLive(t, page, address);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await page.waitFor(() => navigator.serviceWorker.controller !== null);
    await new Promise((resolve) => {
      own.close(resolve);
      own.closeAllConnections();
    });
    await page.goto(`${address}/?tod=43200`);
    await started(page);
    await hold(page, 'Space');
    assert.ok(await ticks(page) > 0);
  });
});
