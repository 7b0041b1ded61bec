// The web page end to end in headless Chromium: the page's runs against the native program's,
// byte for byte, and what the page adds around the game (keys, pictures, full screen, touch, a
// hidden tab, messages, offline use).
//
// Environment: TANGLEBURR_SITE, the built site (build/web/site); TANGLEBURR_BINARY, the native
// program; TANGLEBURR_CHROMIUM, the browser (driver.mjs).
//   node --test tests/web/page_test.mjs

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { chord, isVisible, launch, newPage, resize, sleep, textContent } from './driver.mjs';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = path.resolve(process.env.TANGLEBURR_SITE || path.join(top, 'build/web/site'));
const binary = path.resolve(process.env.TANGLEBURR_BINARY || path.join(top, 'build/test/tangleburr'));

// The site at /, the repository's files (the demos) under /repo/, and a few demos made here.
const madeFiles = new Map();
const types = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};
function serve() {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://page').pathname);
    let file = path.join(site, name === '/' ? 'index.html' : name);
    if (name.startsWith('/repo/')) {
      file = path.join(top, name.slice('/repo/'.length));
    }
    const send = (status, body) => {
      response.writeHead(status, {
        'content-type': types[path.extname(file)] || 'text/plain',
        'cache-control': 'no-store',
      });
      response.end(body);
    };
    if (madeFiles.has(name)) {
      send(200, madeFiles.get(name));
      return;
    }
    fs.readFile(file, (error, body) => (error ? send(404, 'not found') : send(200, body)));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// A screenshot PNG of the native program as 320x200 colours, three bytes each.
function screenColours(file) {
  const png = fs.readFileSync(file);
  let palette;
  const packed = [];
  let width = 0;
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      assert.equal(data[8], 8, 'bit depth');
      assert.equal(data[9], 3, 'indexed colour');
    } else if (type === 'PLTE') {
      palette = data;
    } else if (type === 'IDAT') {
      packed.push(data);
    }
    at += 12 + length;
  }
  const rows = zlib.inflateSync(Buffer.concat(packed));
  const indices = new Uint8Array(320 * 200);
  let previous = new Uint8Array(width);
  for (let y = 0; y < 200; ++y) {
    const filter = rows[y * (width + 1)];
    const row = rows.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
    const line = new Uint8Array(width);
    for (let x = 0; x < width; ++x) {
      const a = x > 0 ? line[x - 1] : 0;
      const b = previous[x];
      const c = x > 0 ? previous[x - 1] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a :
        (Math.abs(p - b) <= Math.abs(p - c) ? b : c);
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter];
      line[x] = (row[x] + predictor) & 0xff;
    }
    indices.set(line, y * 320);
    previous = line;
  }
  const colours = new Array(320 * 200 * 3);
  for (let i = 0; i < indices.length; ++i) {
    for (let k = 0; k < 3; ++k) {
      colours[i * 3 + k] = palette[indices[i] * 3 + k];
    }
  }
  return colours;
}

// Compares the canvas with 320x200 colours: every canvas pixel where the picture is a whole
// multiple, else the pixel at the middle of each screen pixel; the bars beside the picture are
// black. Returns the first difference, or null.
function compareCanvas(page, colours) {
  return page.evaluate((expected) => {
    const canvas = document.getElementById('screen');
    const w = canvas.width;
    const h = canvas.height;
    const pixels = canvas.getContext('2d').getImageData(0, 0, w, h).data;
    // The picture's rectangle, as the host fits it.
    let pw = w;
    let ph = h;
    if (w * 3 > h * 4) {
      pw = Math.floor((h * 8 + 3) / 6);
    } else {
      ph = Math.floor((w * 6 + 4) / 8);
    }
    const px = Math.floor((w - pw) / 2);
    const py = Math.floor((h - ph) / 2);
    const at = (x, y) => Array.from(pixels.subarray((y * w + x) * 4, (y * w + x) * 4 + 3));
    const differs = (x, y, i) => {
      const p = (y * w + x) * 4;
      return i < 0 ? pixels[p] !== 0 || pixels[p + 1] !== 0 || pixels[p + 2] !== 0 :
        pixels[p] !== expected[i] || pixels[p + 1] !== expected[i + 1] ||
          pixels[p + 2] !== expected[i + 2];
    };
    const whole = pw % 320 === 0 && ph % 200 === 0;
    for (let y = 0; y < h; ++y) {
      const inRows = y >= py && y < py + ph;
      const row = inRows ? Math.floor((y - py) * 200 / ph) * 320 : 0;
      for (let x = 0; x < w; ++x) {
        const inside = inRows && x >= px && x < px + pw;
        if (inside && !whole) {
          continue;
        }
        const i = inside ? (row + Math.floor((x - px) * 320 / pw)) * 3 : -1;
        if (differs(x, y, i)) {
          const want = i < 0 ? [0, 0, 0] : [expected[i], expected[i + 1], expected[i + 2]];
          return `canvas ${w}x${h}, pixel (${x}, ${y}): ${at(x, y)} instead of ${want}`;
        }
      }
    }
    if (!whole) {
      for (let sy = 0; sy < 200; ++sy) {
        for (let sx = 0; sx < 320; ++sx) {
          const x = px + Math.floor((sx + 0.5) * pw / 320);
          const y = py + Math.floor((sy + 0.5) * ph / 200);
          const i = (sy * 320 + sx) * 3;
          if (differs(x, y, i)) {
            return `canvas ${w}x${h}, screen pixel (${sx}, ${sy}) at (${x}, ${y}): ${at(x, y)} ` +
              `instead of ${[expected[i], expected[i + 1], expected[i + 2]]}`;
          }
        }
      }
    }
    return null;
  }, colours);
}

const nextFrames = (page) => page.evaluate(() => new Promise((resolve) =>
  requestAnimationFrame(() => requestAnimationFrame(resolve))));

function lastTick(trace) {
  const lines = trace.trimEnd().split('\n').filter((line) => line.startsWith('tick '));
  if (lines.length === 0) {
    return null;
  }
  const [, t, s, d, hx, hy, i, n, a] = lines[lines.length - 1].split(' ').map(Number);
  return { tick: t, scanCode: s, direction: d, head: [hx, hy], index: i, score: n, alive: a };
}

let browser;
let server;
let origin;

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'tangleburr.wasm')), `no site at ${site}`);
  server = await serve();
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await launch();
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A page of the site in a context of its own; fails the test on any error in the page.
async function openPage(t, query = '', options = {}) {
  const { context, page } = await newPage(browser, options);
  t.after(() => context.close());
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  t.after(() => assert.deepEqual(errors, [], 'errors in the page'));
  await page.goto(`${origin}/${query}`);
  return page;
}

const started = (page) => page.waitForFunction(() => window.tangleburr !== undefined);
const ticks = (page) => page.evaluate(() => window.tangleburr.ticks);
const untilTicks = (page, count) =>
  page.waitForFunction((n) => window.tangleburr.ticks >= n, {}, count);

// Holds a key down across `count` ticks: a press and release within one tick is not seen.
async function hold(page, key, count = 3) {
  const start = await ticks(page);
  await page.keyboard.down(key);
  await untilTicks(page, start + count);
  await page.keyboard.up(key);
}

// Turns by `press` (a key held, a button tapped) and goes on for a leg of 12 ticks, so that turn
// after turn the snake runs round a square larger than itself and never into its own body.
async function turn(page, press) {
  const start = await ticks(page);
  await press();
  await untilTicks(page, start + 12);
  return lastTick(await page.evaluate(() => window.tangleburr.trace()));
}

describe('the web page', () => {
  test('demos watched in the page give the native traces and end screens', async (t) => {
    const page = await openPage(t, '', { viewport: { width: 800, height: 600 }, deviceScaleFactor: 2 });
    const cases = fs.readFileSync(path.join(top, 'tests/expected/cases.txt'), 'utf8')
      .split('\n').map((line) => line.trim()).filter((line) => line && !line.startsWith('#'))
      .map((line) => line.split(/\s+/));
    assert.ok(cases.length >= 5);
    for (const [name, demo] of cases) {
      await page.goto(`${origin}/?demo=/repo/${demo}&pace=1000`);
      await started(page);
      await page.waitForFunction(() => window.tangleburr.ended, { timeout: 120000 });
      const expected = fs.readFileSync(path.join(top, `tests/expected/${name}.trace`), 'utf8');
      assert.equal(await page.evaluate(() => window.tangleburr.trace()), expected, name);
      await nextFrames(page);
      assert.equal(await page.evaluate(() => document.getElementById('screen').width), 1600);
      const difference = await compareCanvas(page,
        screenColours(path.join(top, `tests/expected/${name}.png`)));
      assert.equal(difference, null, name);
    }
  });

  test('a run played in the page replays natively; arrows and keypad steer; Escape ends it',
    async (t) => {
      const page = await openPage(t, '?tod=12345.67');
      await started(page);
      assert.equal(await ticks(page), 0, 'the title wait');
      await hold(page, 'Space');
      const turns = [['ArrowUp', 1], ['ArrowLeft', 4], ['Numpad2', 3], ['Numpad6', 2],
        ['Numpad8', 1], ['Numpad4', 4], ['ArrowDown', 3], ['ArrowRight', 2]];
      for (const [key, direction] of turns) {
        const tick = await turn(page, () => hold(page, key));
        assert.equal(tick.direction, direction, key);
        assert.equal(tick.alive, 1, key);
      }
      await page.keyboard.down('Escape');
      await page.waitForFunction(() => window.tangleburr.ended);
      await page.keyboard.up('Escape');
      assert.ok(await isVisible(page, '#again'), 'a new run is offered');
      assert.match(await textContent(page, '#panel-text'), /ended/);

      const trace = await page.evaluate(() => window.tangleburr.trace());
      const demo = await page.evaluate(() => window.tangleburr.demo());
      assert.match(demo, /^TANGLEBURR-DEMO 1\ntime-of-day 12345\.67\n/);
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tangleburr-web-'));
      t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
      fs.writeFileSync(path.join(folder, 'page.demo'), demo);
      const native = execFileSync(binary,
        ['--playback', path.join(folder, 'page.demo'), '--headless', '--trace', '-'],
        { encoding: 'utf8' });
      assert.equal(native, trace);

      // The new run is seeded from the local clock.
      await page.click('#again');
      await page.waitForFunction(() => !window.tangleburr.ended);
      const clock = await page.evaluate(() => {
        const now = new Date();
        return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds();
      });
      const seeded = Number((await page.evaluate(() => window.tangleburr.demo()))
        .match(/time-of-day (\S+)/)[1]);
      const apart = Math.abs(seeded - clock);
      assert.ok(apart < 10 || apart > 86390, `seeded with ${seeded} at ${clock}`);
      assert.equal(await page.evaluate(() => window.tangleburr.trace().split('\n')[0].split(' ')[0]),
        'game');
    });

  test('the picture follows resizes and the device pixel ratio, letterboxed', async (t) => {
    const page = await openPage(t, '?tod=43200', { viewport: { width: 640, height: 400 },
      deviceScaleFactor: 2 });
    await started(page);
    const title = screenColours(path.join(top, 'tests/expected/title_wait.png'));
    for (const [width, height] of [[640, 400], [500, 700], [333, 250]]) {
      await resize(page, width, height);
      await page.waitForFunction((w, h) => {
        const canvas = document.getElementById('screen');
        return canvas.width === w && canvas.height === h;
      }, {}, width * 2, height * 2);
      await nextFrames(page);
      assert.equal(await compareCanvas(page, title), null);
    }
  });

  test('full screen toggles by F11, Alt+Enter and the button; Escape reaches the game in it',
    async (t) => {
      const page = await openPage(t, '?tod=43200');
      await started(page);
      const full = () => page.evaluate(() => document.fullscreenElement !== null);
      await page.keyboard.press('F11');
      await page.waitForFunction(() => document.fullscreenElement !== null);
      await page.keyboard.press('F11');
      await page.waitForFunction(() => document.fullscreenElement === null);
      await chord(page, 'Alt', 'Enter');
      await page.waitForFunction(() => document.fullscreenElement !== null);
      await chord(page, 'Alt', 'Enter');
      await page.waitForFunction(() => document.fullscreenElement === null);
      await untilTicks(page, 3);  // Alt, a key press, ended the title wait
      await page.click('#full');
      await page.waitForFunction(() => document.fullscreenElement !== null);
      // The page locks Escape where the browser lets it (Chromium does): in play it ends the
      // program, and full screen stays.
      assert.match(await textContent(page, '#note'), /Escape goes to the game/);
      await page.keyboard.down('Escape');
      await page.waitForFunction(() => window.tangleburr.ended);
      await page.keyboard.up('Escape');
      assert.equal(await full(), true);
      await page.keyboard.press('F11');
      await page.waitForFunction(() => document.fullscreenElement === null);
      const demo = await page.evaluate(() => window.tangleburr.demo());
      assert.match(demo, /^key 1 56$/m, 'Alt reaches the game');
      assert.match(demo, /^key \d+ 1$/m, 'Escape reaches the game');
      assert.doesNotMatch(demo, /^key \d+ (28|156|87|215)$/m, 'Enter and F11 do not');
    });

  test('touch: a tap leaves the title screen, the arrows on screen steer, Escape ends',
    async (t) => {
      const page = await openPage(t, '?tod=12345.67', { hasTouch: true,
        viewport: { width: 800, height: 600 } });
      await started(page);
      assert.ok(await isVisible(page, '#touch [data-code=ArrowUp]'));
      await page.touchscreen.tap(400, 300);
      await untilTicks(page, 2);
      for (const [code, direction] of [['ArrowUp', 1], ['ArrowLeft', 4], ['ArrowDown', 3],
        ['ArrowRight', 2]]) {
        const tick = await turn(page, () => page.tap(`#touch [data-code=${code}]`));
        assert.equal(tick.direction, direction, code);
        assert.equal(tick.alive, 1, code);
      }
      await page.tap('#touch [data-code=Escape]');
      await page.waitForFunction(() => window.tangleburr.ended);
    });

  test('a hidden tab stops the ticks and releases the keys held', async (t) => {
    const page = await openPage(t, '?tod=43200');
    await started(page);
    await hold(page, 'Space');
    await untilTicks(page, 5);
    await page.keyboard.down('ArrowUp');
    await untilTicks(page, (await ticks(page)) + 2);
    // Headless Chromium keeps every page visible: the test plays the browser's part.
    const setHidden = (hidden) => page.evaluate((value) => {
      Object.defineProperty(document, 'visibilityState', {
        configurable: true, get: () => (value ? 'hidden' : 'visible'),
      });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    await sleep(300);  // the tick under way ends
    const stopped = await ticks(page);
    await sleep(700);
    assert.equal(await ticks(page), stopped, 'no tick while hidden');
    await setHidden(false);
    await untilTicks(page, stopped + 3);
    await page.keyboard.up('ArrowUp');
    const demo = await page.evaluate(() => window.tangleburr.demo());
    assert.equal(demo.match(/^key \d+ 200$/gm)?.length, 1, 'released once, on hiding');
  });

  test('bad settings and bad demos get the command line\'s message, and nothing runs',
    async (t) => {
      // The native line, without its pointer to --help, which the page has not.
      const nativeMessage = (args, cwd) => spawnSync(binary, args, { encoding: 'utf8', cwd })
        .stderr.split('\n')[0].replace(/ \(tangleburr --help lists the options\)$/, '');
      const page = await openPage(t);
      for (const [query, args] of [['?pace=0', ['--pace', '0']], ['?pace=x1', ['--pace', 'x1']],
        ['?tod=86400', ['--time-of-day', '86400']], ['?tod=', ['--time-of-day', '']]]) {
        await page.goto(`${origin}/${query}`);
        await page.waitForSelector('#panel:not([hidden])', { visible: true });
        assert.equal(await textContent(page, '#panel-text'), nativeMessage(args), query);
        assert.equal(await page.evaluate(() => window.tangleburr), undefined, query);
      }
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tangleburr-web-'));
      t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
      const bad = 'TANGLEBURR-DEMO 1\ntime-of-day 10\nkey 5 57\nkey 4 185\n';
      fs.writeFileSync(path.join(folder, 'bad.demo'), bad);
      madeFiles.set('/bad.demo', bad);
      const expected = nativeMessage(['--playback', 'bad.demo', '--headless'], folder);
      assert.match(expected, /^tangleburr: bad\.demo:4: /);
      await page.goto(`${origin}/?demo=bad.demo`);
      await page.waitForSelector('#panel:not([hidden])', { visible: true });
      assert.equal(await textContent(page, '#panel-text'), expected);
      assert.equal(await page.evaluate(() => window.tangleburr), undefined);
      // Opened from the file picker during a run: the run goes on, the message is shown.
      await page.goto(`${origin}/`);
      await started(page);
      await (await page.$('#file')).uploadFile(path.join(folder, 'bad.demo'));
      await page.waitForSelector('#note:not([hidden])', { visible: true });
      assert.equal(await textContent(page, '#note'), expected);
      assert.equal(await page.evaluate(() => window.tangleburr.ended), false);
    });

  test('the page works offline once loaded', async (t) => {
    const own = await serve();
    // Closed however the test ends: a server left listening keeps the test file from exiting.
    t.after(() => own.listening && own.close());
    const { context, page } = await newPage(browser, { serviceWorkers: true });
    t.after(() => context.close());
    await page.goto(`http://127.0.0.1:${own.address().port}/?tod=43200`);
    await started(page);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    const closed = new Promise((resolve) => own.close(resolve));
    own.closeAllConnections();
    await closed;
    await page.reload();
    await started(page);
    await hold(page, 'Space');
    assert.ok(await ticks(page) > 0);
  });
});
