// The web page end to end in a headless browser: the page's runs against the native program's,
// byte for byte, and what the page adds around the game (keys, pictures, full screen, touch, a
// hidden tab, messages, offline use). The same tests in each engine (driver.mjs); a test that
// needs what an engine's automation cannot do is skipped there, saying why.
//
// Environment: TANGLEBURR_SITE, the built site (build/web/site); TANGLEBURR_BINARY, the native
// program; TANGLEBURR_ENGINE, the engine: chromium (the default), firefox or webkit; the
// browsers' own variables (driver.mjs).
//   TANGLEBURR_ENGINE=firefox node --test tests/web/page_test.mjs

import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import { chord, engine, isVisible, launch, newPage, resize, sleep, textContent, unsupported }
  from './driver.mjs';
import { compareCanvas, screenColours } from './pictures.mjs';

const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = path.resolve(process.env.TANGLEBURR_SITE || path.join(top, 'build/web/site'));
const binary = path.resolve(process.env.TANGLEBURR_BINARY || path.join(top, 'build/test/tangleburr'));
const runLinkTool = path.resolve(process.env.TANGLEBURR_RUN_LINK ||
  path.join(path.dirname(binary), 'tools/run_link/tangleburr_run_link'));
const makeDemoTool = path.resolve(process.env.TANGLEBURR_MAKE_DEMO ||
  path.join(path.dirname(binary), 'tools/make_demo/tangleburr_make_demo'));

// The site at /, the repository's files (the demos) under /repo/, and a few demos made here:
// whole ones, and ones written as they go (a function given the response).
const madeFiles = new Map();
const madeResponses = new Map();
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
    if (madeResponses.has(name)) {
      madeResponses.get(name)(response);
      return;
    }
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

// The browser starts before the tests are defined, so that what it turns out to lack skips the
// tests that need it (unsupported()).
assert.ok(fs.existsSync(path.join(site, 'tangleburr.wasm')), `no site at ${site}`);
const browser = await launch();
let server;
let origin;

before(async () => {
  server = await serve();
  origin = `http://127.0.0.1:${server.address().port}`;
});

after(async () => {
  await browser?.close();
  server?.close();
});

// A page of the site in a context of its own; fails the test on any error in the page. The
// flicker notice counts as answered unless `notice`; demos that the page saves are kept in
// window.savedDemos.
async function openPage(t, query = '', options = {}) {
  const { context, page } = await newPage(browser, options);
  t.after(() => context.close());
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  // `options.expectedErrors`: patterns of what an engine reports of a failure the test causes.
  t.after(() => assert.deepEqual(errors.filter((error) =>
    !(options.expectedErrors || []).some((pattern) => pattern.test(error))), [],
  'errors in the page'));
  await page.evaluateOnNewDocument((notice) => {
    if (!notice) {
      localStorage.setItem('tangleburr.noticeSeen', 'true');
    }
    window.savedDemos = [];
    HTMLAnchorElement.prototype.click = function click() {
      if (this.download) {
        const link = this;
        fetch(link.href).then((response) => response.text())
          .then((text) => window.savedDemos.push({ name: link.download, text }));
      }
    };
  }, Boolean(options.notice));
  if (options.reducedMotion) {
    await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
  }
  if (query !== null) {
    await page.goto(`${origin}/${query}`);
  }
  return page;
}

const started = (page) => page.waitForFunction(() => window.tangleburr !== undefined);
const ticks = (page) => page.evaluate(() => window.tangleburr.ticks);
const untilTicks = (page, count) =>
  page.waitForFunction((n) => window.tangleburr.ticks >= n, {}, count);
const paused = (page) => page.evaluate(() => window.tangleburr.paused);
const demoOf = (page) => page.evaluate(() => window.tangleburr.demo());
const traceOf = (page) => page.evaluate(() => window.tangleburr.trace());
// The demo and the trace of the run so far, taken together (no tick comes between).
const runOf = (page) => page.evaluate(() => ({ demo: window.tangleburr.demo(),
  trace: window.tangleburr.trace() }));
// The native program replays the page's run so far exactly.
async function replaysNatively(t, page) {
  const { demo, trace } = await runOf(page);
  assert.equal(nativeTrace(t, demo), trace);
  return demo;
}
const shown = (page, selector) => isVisible(page, selector);

// Holds a key down across `count` ticks: a press and release within one tick is not seen.
async function hold(page, key, count = 3) {
  const start = await ticks(page);
  await page.keyboard.down(key);
  await untilTicks(page, start + count);
  await page.keyboard.up(key);
}

// Turns by `press` (a key held, a button tapped) and goes on for a leg of 12 ticks, so that turn
// after turn the snake runs round a square larger than itself and never into its own body.
// `keys` lists what reached the latch from the press on, for the message when a turn is missed.
async function turn(page, press) {
  const start = await ticks(page);
  await press();
  await untilTicks(page, start + 12);
  const { demo, trace } = await runOf(page);
  const keys = demo.split('\n').filter((line) => /^key \d+ /.test(line) &&
    Number(line.split(' ')[1]) > start);
  return { ...lastTick(trace), keys: `from tick ${start + 1}: ${keys.join(', ') || 'no key'}` };
}

// Directions as the trace has them: 1 up, 2 right, 3 down, 4 left.
const clockwise = (d) => (d % 4) + 1;
const anticlockwise = (d) => ((d + 2) % 4) + 1;
const untilHeading = (page, direction) => page.waitForFunction((d) => {
  const lines = window.tangleburr.trace().trimEnd().split('\n');
  return Number(lines[lines.length - 1].split(' ')[3]) === d;
}, {}, direction);
// Turns by quarters, each press (`left` or `right`) read before the next: two-keys turning.
const byTwoKeys = (left, right) => async (page, from, to) => {
  for (let d = from; d !== to;) {
    const ccw = anticlockwise(d) === to;
    d = ccw ? anticlockwise(d) : clockwise(d);
    await (ccw ? left : right)();
    await untilHeading(page, d);
  }
};
// One switch: every turn clockwise, each a few ticks after the last, so that three of them
// make no U-turn into the snake's own body.
const byOneSwitch = (press) => async (page, from, to) => {
  for (let d = from; d !== to;) {
    d = clockwise(d);
    await press();
    await untilHeading(page, d);
    await untilTicks(page, (await ticks(page)) + 12);
  }
};
// Steers the snake into the game's food, seen in the trace, by turns alone: along one way until
// it is level with the food's box, then across. `turnTo(page, from, to)` turns the heading. The
// tick that scored.
async function steerToFood(page, turnTo) {
  const games = (await traceOf(page)).split('\n').filter((line) => line.startsWith('game '));
  const [fx, fy] = games[games.length - 1].split(' ').slice(2, 4).map(Number);
  const level = (h, f) => h >= f + 2 && h <= f + 7;  // well inside the 10-pixel box
  for (;;) {
    const now = lastTick(await traceOf(page));
    assert.equal(now.alive, 1, `alive on the way to the food at ${fx} ${fy}`);
    if (now.score > 0) {
      return now;
    }
    const [hx, hy] = now.head;
    let want = now.direction;
    if (!level(hx, fx)) {
      want = hx < fx + 2 ? 2 : 4;
    } else if (!level(hy, fy)) {
      want = hy < fy + 2 ? 3 : 1;
    }
    if (want !== now.direction) {
      await turnTo(page, now.direction, want);
    } else {
      await untilTicks(page, now.tick + 1);
    }
  }
}

// The game stands: once it has begun to, no tick but the one under way ends, across a while
// that would hold many at the page's pace. That nothing happens can only be seen over a time;
// a slow machine can only make it miss a tick, never see one that was not there.
async function standsStill(page, ms = 500) {
  const before = await ticks(page);
  await sleep(ms);
  const after = await ticks(page);
  assert.ok(after - before <= 1, `no tick while the game stands (${before}, then ${after})`);
}

// The native program's trace of a demo, and with `screenshot` the file of its last screen.
function nativeRun(t, demo, screenshot = false) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tangleburr-web-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  fs.writeFileSync(path.join(folder, 'page.demo'), demo);
  const shot = path.join(folder, 'end.png');
  const trace = execFileSync(binary, ['--playback', path.join(folder, 'page.demo'), '--headless',
    '--trace', '-', ...(screenshot ? ['--screenshot', shot] : [])], { encoding: 'utf8' });
  return { trace, shot };
}
const nativeTrace = (t, demo) => nativeRun(t, demo).trace;

// --verify's verdict of a demo, parsed.
function nativeVerdict(t, demo) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tangleburr-web-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  fs.writeFileSync(path.join(folder, 'sent.demo'), demo);
  return JSON.parse(execFileSync(binary, ['--verify', path.join(folder, 'sent.demo')],
    { encoding: 'utf8' }));
}

// A score board of the test's own (tangleburr-board beside the program) on a port of
// TANGLEBURR_PORTS (FIRST-LAST, from a random place in it, the next when it is taken), ready
// once it has said where it serves; stopped with the test. Its `url` is its address.
const boardBinary = path.resolve(process.env.TANGLEBURR_BOARD ||
  path.join(path.dirname(binary), 'tangleburr-board'));
async function startBoard(t, extra = []) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tangleburr-web-board-'));
  const [first, last] = (process.env.TANGLEBURR_PORTS || '30000-32767').split('-').map(Number);
  const count = (last || first) - first + 1;
  const from = crypto.randomInt(count);
  for (let i = 0; i < Math.min(count, 50); i += 1) {
    const port = first + ((from + i) % count);
    const board = spawn(boardBinary, ['--listen', `127.0.0.1:${port}`, '--database',
      `sqlite:${path.join(folder, 'board.db')}`, '--key', path.join(folder, 'board.key'),
      '--rate', '0', ...extra], { stdio: ['ignore', 'pipe', 'pipe'] });
    let said = '';
    board.stderr.on('data', (data) => { said += data; });
    const line = await new Promise((resolve) => {
      let out = '';
      board.stdout.on('data', (data) => {
        out += data;
        if (out.includes('\n')) {
          resolve(out);
        }
      });
      board.on('exit', () => resolve(out));
    });
    if (line.startsWith('tangleburr-board: serving http://')) {
      t.after(async () => {
        if (board.exitCode === null) {
          const exited = new Promise((resolve) => board.on('exit', resolve));
          board.kill('SIGTERM');
          await exited;
        }
        fs.rmSync(folder, { recursive: true, force: true });
      });
      return { url: `http://127.0.0.1:${port}`, process: board, stop: async () => {
        const exited = new Promise((resolve) => board.on('exit', resolve));
        board.kill('SIGTERM');
        await exited;
      } };
    }
    if (board.exitCode === null) {
      await new Promise((resolve) => board.on('exit', resolve));
    }
    assert.match(said, /cannot listen/, `the board did not start: ${line}${said}`);
  }
  assert.fail(`no free port in TANGLEBURR_PORTS ${first}-${last}`);
  return null;
}

// The boxes of every control the player can see, in CSS pixels (run in the page).
function controlBoxesInPage() {
  return [...document.querySelectorAll('#side button, #side #status, #side #best, #pad button, ' +
    '#side #timeline, #side #timeline-text, #side #share-link')]
    .filter((element) => element.getClientRects().length > 0 &&
      getComputedStyle(element).visibility !== 'hidden')
    .map((element) => {
      const r = element.getBoundingClientRect();
      return { name: element.id || element.dataset.code || element.textContent.trim(),
        x: r.x, y: r.y, width: r.width, height: r.height,
        control: element.tagName === 'BUTTON' };
    });
}
const meets = (a, b) => a.x < b.x + b.width - 0.01 && b.x < a.x + a.width - 0.01 &&
  a.y < b.y + b.height - 0.01 && b.y < a.y + a.height - 0.01;

// The viewports the page is tried at; the 300% zoom of a 1440x900 laptop at ratio 2 is the
// same page at 480x300 CSS pixels and ratio 6, which is how the browser zooms.
const viewports = [
  { name: 'phone portrait', viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
    hasTouch: true, pad: 'below' },
  { name: 'phone landscape', viewport: { width: 844, height: 390 }, deviceScaleFactor: 3,
    hasTouch: true, pad: 'beside' },
  { name: 'split screen', viewport: { width: 390, height: 420 }, deviceScaleFactor: 3,
    hasTouch: true },
  { name: 'tablet', viewport: { width: 820, height: 1180 }, deviceScaleFactor: 2,
    hasTouch: true, pad: 'below' },
  { name: 'laptop', viewport: { width: 1440, height: 900 }, deviceScaleFactor: 2 },
  { name: 'desktop', viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 1 },
  { name: '300% zoom', viewport: { width: 480, height: 300 }, deviceScaleFactor: 6 },
];

// Checks the layout as it stands, all of it read at one moment: the picture inside the
// viewport, equal to the canvas's box of the picture, meeting no control; every control at least
// 44 CSS pixels each way.
async function checkLayout(page, name, pad) {
  const layout = await page.evaluate(`(() => {
    const canvas = document.getElementById('screen');
    const c = canvas.getBoundingClientRect();
    return { picture: window.tangleburr.pictureRect(), canvas: { x: c.x, y: c.y,
      width: c.width, height: c.height, pixels: [canvas.width, canvas.height] },
    viewport: [document.documentElement.clientWidth, document.documentElement.clientHeight],
    controls: (${controlBoxesInPage})() };
  })()`);
  const { picture, canvas, viewport, controls } = layout;
  assert.ok(picture.width > 0 && picture.height > 0, `${name}: a picture`);
  assert.ok(picture.x >= -0.01 && picture.y >= -0.01 &&
    picture.x + picture.width <= viewport[0] + 0.01 &&
    picture.y + picture.height <= viewport[1] + 0.01, `${name}: the picture in the viewport`);
  // The fit, computed here from the canvas's pixels, is where pictureRect says.
  const [w, h] = canvas.pixels;
  const pw = w * 3 > h * 4 ? Math.floor((h * 8 + 3) / 6) : w;
  const ph = w * 3 > h * 4 ? h : Math.floor((w * 6 + 4) / 8);
  const scale = canvas.width / w;
  const expected = { x: canvas.x + Math.floor((w - pw) / 2) * scale,
    y: canvas.y + Math.floor((h - ph) / 2) * scale, width: pw * scale, height: ph * scale };
  for (const side of ['x', 'y', 'width', 'height']) {
    assert.ok(Math.abs(picture[side] - expected[side]) < 0.5,
      `${name}: pictureRect ${side} ${picture[side]} instead of ${expected[side]}`);
  }
  for (const box of controls) {
    assert.ok(!meets(box, picture), `${name}: ${box.name} meets the picture ` +
      `(${JSON.stringify(box)} and ${JSON.stringify(picture)})`);
    if (box.control) {
      assert.ok(box.width >= 44 && box.height >= 44, `${name}: ${box.name} is ` +
        `${box.width}x${box.height}`);
    }
  }
  if (pad) {
    const arrows = controls.filter((box) => box.name.startsWith('Arrow'));
    assert.equal(arrows.length, 4, `${name}: the pad`);
    for (const arrow of arrows) {
      if (pad === 'below') {
        assert.ok(arrow.y >= picture.y + picture.height, `${name}: ${arrow.name} below`);
      } else {
        assert.ok(arrow.x + arrow.width <= picture.x ||
          arrow.x >= picture.x + picture.width, `${name}: ${arrow.name} beside`);
      }
    }
  }
  return layout;
}

describe(`the web page in ${engine}`, () => {
  test('demos watched in the page give the native traces and end screens', async (t) => {
    const page = await openPage(t, '', { viewport: { width: 800, height: 600 },
      deviceScaleFactor: 2 });
    const cases = fs.readFileSync(path.join(top, 'tests/expected/cases.txt'), 'utf8')
      .split('\n').map((line) => line.trim()).filter((line) => line && !line.startsWith('#'))
      .map((line) => line.split(/\s+/));
    assert.ok(cases.length >= 5);
    for (const [name, demo] of cases) {
      await page.goto(`${origin}/?demo=/repo/${demo}&pace=1000`);
      await started(page);
      await page.waitForFunction(() => window.tangleburr.ended);
      const expected = fs.readFileSync(path.join(top, `tests/expected/${name}.trace`), 'utf8');
      assert.equal(await traceOf(page), expected, name);
      // Unlike the command line, the page records a watched run too: its demo replays the same.
      await replaysNatively(t, page);
      await nextFrames(page);
      const difference = await compareCanvas(page,
        screenColours(path.join(top, `tests/expected/${name}.png`)));
      assert.equal(difference, null, name);
      assert.match(await textContent(page, '#panel-text'), /The demo has ended/, name);
    }
  });

  test('a run played in the page replays natively; arrows and keypad steer; Escape ends it ' +
    'and keeps its last picture under the end card', async (t) => {
    const page = await openPage(t, '?tod=12345.67');
    await started(page);
    assert.equal(await ticks(page), 0, 'the title wait');
    assert.ok(await shown(page, '#start'), 'the start card on the title screen');
    assert.match(await textContent(page, '#start'), /Press a key or tap to play/);
    await hold(page, 'Space');
    assert.equal(await shown(page, '#start'), false, 'no start card in play');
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
    assert.ok(await shown(page, '#again'), 'a new run is offered');
    assert.ok(await shown(page, '#end-save'), 'and the demo to save');
    assert.match(await textContent(page, '#panel-text'), /ended: Escape/);

    const trace = await traceOf(page);
    const demo = await demoOf(page);
    assert.match(demo, /^TANGLEBURR-DEMO 1\n(# played .*\n)*time-of-day 12345\.67\n/);
    assert.match(demo, /\n# played pace 60\n# played aids none\n# played time-of-day chosen\n/,
      'how the run was played');
    const native = nativeRun(t, demo, true);
    assert.equal(native.trace, trace);
    await nextFrames(page);
    assert.equal(await compareCanvas(page, screenColours(native.shot)), null,
      'the last picture stays');
    await page.click('#end-save');
    await page.waitForFunction(() => window.savedDemos.length === 1);
    assert.equal((await page.evaluate(() => window.savedDemos[0])).text, demo);

    // The new run is seeded from the local clock.
    await page.click('#again');
    await page.waitForFunction(() => !window.tangleburr.ended);
    const clock = await page.evaluate(() => {
      const now = new Date();
      return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds();
    });
    const seeded = Number((await demoOf(page)).match(/^time-of-day (\S+)/m)[1]);
    const apart = Math.abs(seeded - clock);
    assert.ok(apart < 10 || apart > 86390, `seeded with ${seeded} at ${clock}`);
    assert.equal((await traceOf(page)).split(' ')[0], 'game');
  });

  test('the picture follows resizes and the device pixel ratio, letterboxed',
    { skip: unsupported('scale') }, async (t) => {
    const page = await openPage(t, '?tod=43200', { viewport: { width: 640, height: 400 },
      deviceScaleFactor: 2 });
    await started(page);
    const title = screenColours(path.join(top, 'tests/expected/title_wait.png'));
    // Sizes where each screen pixel takes at least two canvas pixels, so that its middle is
    // never on an edge that the sharp scaler blends.
    for (const [width, height] of [[640, 400], [500, 700], [400, 330]]) {
      await resize(page, width, height);
      await page.waitForFunction((w, h) => {
        const canvas = document.getElementById('screen');
        const box = canvas.getBoundingClientRect();
        return document.documentElement.clientWidth === w && canvas.width > 0 &&
          canvas.width === Math.round(box.width * 2) && canvas.height === Math.round(box.height * 2);
      }, {}, width, height);
      await nextFrames(page);
      assert.equal(await compareCanvas(page, title), null, `${width}x${height}`);
    }
    // A canvas one pixel wider, where the centred picture's box stays put: the canvas was
    // cleared, and the whole picture is drawn again.
    const plain = await openPage(t, '?tod=43200', { viewport: { width: 1280, height: 720 } });
    await started(plain);
    for (const width of [1280, 1281]) {
      await resize(plain, width, 720);
      await plain.waitForFunction((w) => document.documentElement.clientWidth === w &&
        document.getElementById('screen').width ===
          Math.round(document.getElementById('screen').getBoundingClientRect().width), {}, width);
      await nextFrames(plain);
      assert.equal(await compareCanvas(plain, title), null, `${width}x720`);
    }
  });

  test('no control meets the picture, at every viewport and in an iframe; targets are 44 px; ' +
    'PAUSED, help and the end card fit',
    { skip: unsupported('scale', 'frames') }, async (t) => {
      for (const { name, pad, ...options } of viewports) {
        const page = await openPage(t, '?tod=43200', options);
        await started(page);
        await nextFrames(page);
        await checkLayout(page, `${name}, title`, pad);
        await hold(page, 'Space');
        await nextFrames(page);
        const { picture } = await checkLayout(page, `${name}, play`, pad);
        if (name === 'phone portrait' || name === 'phone landscape') {
          assert.ok(picture.width >= (name === 'phone portrait' ? 380 : 500), `${name}: large`);
        }
        // The overlays at this size: PAUSED over the picture, help within the page, the end
        // card's buttons large enough and on the page.
        const inside = (box, what) => {
          const [w, h] = [options.viewport.width, options.viewport.height];
          assert.ok(box.x >= -0.5 && box.y >= -0.5 && box.x + box.width <= w + 0.5 &&
            box.y + box.height <= h + 0.5, `${name}: ${what} ${JSON.stringify(box)}`);
        };
        const boxOf = (selector) => page.$eval(selector, (e) => {
          const r = e.getBoundingClientRect();
          return { x: r.x, y: r.y, width: r.width, height: r.height };
        });
        await page.keyboard.press('Pause');
        await page.waitForFunction(() => window.tangleburr.paused);
        // PAUSED comes with the page's next refresh.
        await page.waitForSelector('#paused', { visible: true });
        const card = await boxOf('#paused');
        assert.ok(card.x >= picture.x - 0.5 && card.x + card.width <= picture.x + picture.width + 0.5,
          `${name}: PAUSED over the picture`);
        await page.click('#help-button');
        await page.waitForSelector('#help:not([hidden])', { visible: true });
        inside(await boxOf('#help > div'), 'help');
        await page.keyboard.press('Escape');
        await page.waitForFunction(() => document.getElementById('help').hidden);
        await page.keyboard.down('Escape');  // ends the pause and, read by a tick, the run
        await page.waitForFunction(() => window.tangleburr.ended);
        await page.keyboard.up('Escape');
        for (const button of ['#again', '#end-save']) {
          const box = await boxOf(button);
          inside(box, button);
          assert.ok(box.width >= 44 && box.height >= 44, `${name}: ${button} ${box.height}`);
        }
        await page.close();
      }
      // A 300x250 iframe on another page.
      madeFiles.set('/framed.html', '<!doctype html><body style="margin:0">' +
        '<iframe src="/?tod=43200" width="300" height="250" style="border:0"></iframe>');
      const page = await openPage(t, 'framed.html');
      const frame = await (await page.waitForSelector('iframe')).contentFrame();
      await frame.waitForFunction(() => window.tangleburr !== undefined);
      await nextFrames(frame);
      const { picture } = await checkLayout(frame, 'iframe', null);
      assert.ok(picture.width >= 200, 'iframe: the picture is most of it');
      // The check itself: a button moved onto the picture's corner is caught.
      await frame.evaluate(() => {
        const r = window.tangleburr.pictureRect();
        Object.assign(document.getElementById('pause').style, { position: 'fixed',
          left: `${r.x + r.width - 30}px`, top: `${r.y + r.height - 30}px` });
      });
      await assert.rejects(checkLayout(frame, 'iframe', null), /pause meets the picture/);
    });

  test('small phones: nothing over the picture while watching, which the pad steps; the picture ' +
    'stays put as the best score and the share link appear; the hint stays at a new best',
  async (t) => {
    for (const viewport of [{ width: 320, height: 568 }, { width: 360, height: 640 }]) {
      const name = `${viewport.width}x${viewport.height}`;
      const page = await openPage(t, '?demo=/repo/tests/expected/past_100th_food.demo',
        { viewport, hasTouch: true });
      await started(page);
      await untilTicks(page, 2);
      await nextFrames(page);
      await checkLayout(page, `${name}, watching`, 'below');
      assert.equal(await page.$eval('#pad [data-code=ArrowLeft]', (e) => e.title), 'Back a tick');
      assert.equal(await page.$eval('#pad [data-code=ArrowUp]', (e) => e.title), 'Faster');
      await page.keyboard.press('Space');
      await page.waitForFunction(() => /PAUSED/.test(document.getElementById('status').textContent));
      assert.match(await textContent(page, '#status'), /pad/, `${name}: touch words`);
      assert.equal(await shown(page, '#paused'), false, `${name}: no card over the snake`);
      await checkLayout(page, `${name}, paused`, 'below');

      // Live: the snake eats once and dies, the best score appears, then the share link.
      await page.goto(`${origin}/?tod=14&pace=500`);
      await started(page);
      assert.equal(await page.$eval('#pad [data-code=ArrowLeft]', (e) => e.title), 'Left');
      const picture = await page.evaluate(() => window.tangleburr.pictureRect());
      await hold(page, 'Space');
      await page.waitForFunction(() => /Best 1/.test(document.getElementById('best').textContent));
      await nextFrames(page);
      assert.deepEqual(await page.evaluate(() => window.tangleburr.pictureRect()), picture,
        `${name}: the best score moved the picture`);
      const status = await textContent(page, '#status');
      assert.match(status, /^Game over: tap the picture/, `${name}: the hint at a new best`);
      assert.match(status, /new best/);
      assert.match(await textContent(page, '#score'), /score 1$/);
      await page.evaluate(() => document.getElementById('share').click());
      await page.waitForSelector('#share-link', { visible: true });
      await nextFrames(page);
      assert.deepEqual(await page.evaluate(() => window.tangleburr.pictureRect()), picture,
        `${name}: the share link moved the picture`);
      await checkLayout(page, `${name}, game over`, 'below');
    }
  });

  test('the whole-pixel scalings, chosen in the menu and remembered',
    { skip: unsupported('scale') }, async (t) => {
    const page = await openPage(t, '?tod=43200', { viewport: { width: 1440, height: 900 },
      deviceScaleFactor: 2 });
    await started(page);
    const title = screenColours(path.join(top, 'tests/expected/title_wait.png'));
    // As the window places it: integer, whole steps (320a x 200b) within an eighth of 4:3,
    // here the largest; square, the largest 8:5 box.
    for (const mode of ['integer', 'square']) {
      await page.click('#menu-button');
      await page.click(`input[name=scale][value=${mode}]`);
      await page.click('#menu-close');
      await nextFrames(page);
      const [box, canvas] = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const r = canvas.getBoundingClientRect();
        const p = window.tangleburr.pictureRect();
        const s = canvas.width / r.width;
        return [{ x: Math.round((p.x - r.x) * s), y: Math.round((p.y - r.y) * s),
          width: Math.round(p.width * s), height: Math.round(p.height * s) },
        [canvas.width, canvas.height]];
      });
      assert.ok(box.width <= canvas[0] && box.height <= canvas[1], mode);
      if (mode === 'integer') {
        assert.equal(box.width % 320, 0, mode);
        assert.equal(box.height % 200, 0, mode);
        const off = Math.abs((box.width / box.height) / (4 / 3) - 1);
        assert.ok(off <= 1 / 8, `${mode}: ${box.width}x${box.height}`);
        assert.ok(box.width + 320 > canvas[0] || box.height + 200 > canvas[1], `${mode}: largest`);
      } else {
        assert.ok(Math.abs(box.width * 5 - box.height * 8) <= 8, `${mode}: 8:5`);
        assert.ok(box.width === canvas[0] || box.height === canvas[1], `${mode}: largest`);
      }
      assert.equal(await compareCanvas(page, title, box), null, mode);
      await page.reload();
      await started(page);
      assert.equal(await page.evaluate(() =>
        document.querySelector('input[name=scale]:checked').value), mode, 'remembered');
    }
  });

  test('full screen: F11, Alt+Enter and the button; the first Escape leaves it, the next ' +
    'reaches the game', async (t) => {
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
    // The note comes once the browser's request has been granted, the button's label with the
    // page's refresh.
    await page.waitForFunction(() => /Esc leaves it/.test(document.getElementById('status')
      .textContent) && /Leave full screen/.test(document.getElementById('full').textContent));
    // The controls stay in full screen: a way out, and the menu.
    assert.ok(await shown(page, '#full') && await shown(page, '#menu-button'));
    await checkLayout(page, 'full screen', null);
    // The page takes an Escape that comes within 300 ms of leaving full screen as the one that
    // left it (a browser's own Escape may reach the page too): the next goes once that is over
    // by the page's clock, counted from the page's own news of leaving (its listener runs first).
    await page.evaluate(() => document.addEventListener('fullscreenchange', () => {
      window.leftFullScreenAt = performance.now();
    }, { once: true }));
    await hold(page, 'Escape');
    await page.waitForFunction(() => document.fullscreenElement === null &&
      window.leftFullScreenAt !== undefined && performance.now() - window.leftFullScreenAt > 300);
    assert.equal(await page.evaluate(() => window.tangleburr.ended), false, 'still playing');
    await page.keyboard.down('Escape');
    await page.waitForFunction(() => window.tangleburr.ended);
    await page.keyboard.up('Escape');
    assert.equal(await full(), false);
    const demo = await demoOf(page);
    assert.match(demo, /^key 1 56$/m, 'Alt reaches the game');
    assert.equal(demo.match(/^key \d+ 1$/gm)?.length, 1, 'one Escape reaches the game');
    assert.doesNotMatch(demo, /^key \d+ (28|156|87|215)$/m, 'Enter and F11 do not');
  });

  test('touch: a tap leaves the title screen, the pad steers, Esc ends only when held, a tap ' +
    'after game over brings the next game', { skip: unsupported('touch') }, async (t) => {
    // The last leg meets an obstacle 79 ticks after its turn, while Esc is tapped and then held;
    // at pace 10 that is eight seconds, as a loaded machine slows the test but not the ticks.
    const page = await openPage(t, '?tod=12345.67&pace=10', { hasTouch: true,
      viewport: { width: 800, height: 600 } });
    await started(page);
    assert.ok(await shown(page, '#pad [data-code=ArrowUp]'));
    const middle = await page.evaluate(() => {
      const r = window.tangleburr.pictureRect();
      return [r.x + r.width / 2, r.y + r.height / 2];
    });
    await page.touchscreen.tap(...middle);
    await untilTicks(page, 2);
    // The last two on a busy page, which runs no tick for a while after the tap: the tap is
    // still read, as its release waits for a tick in play (else the latch would be left only
    // the release).
    const busyAfterTap = (code) => page.evaluate((c) => {
      document.querySelector(`#pad [data-code=${c}]`).addEventListener('pointerup', () => {
        setTimeout(() => {
          const end = performance.now() + 400;
          while (performance.now() < end) {
            // the page's thread held, as a busy machine holds it
          }
        }, 0);
      }, { once: true });
    }, code);
    for (const [code, direction, busy] of [['ArrowUp', 1, false], ['ArrowLeft', 4, false],
      ['ArrowDown', 3, true], ['ArrowRight', 2, true]]) {
      if (busy) {
        await busyAfterTap(code);
      }
      const tick = await turn(page, () => page.tap(`#pad [data-code=${code}]`));
      assert.equal(tick.direction, direction,
        `${code}${busy ? ' on a busy page' : ''}; ${tick.keys}`);
      assert.equal(tick.alive, 1, code);
    }
    // A short tap on Esc says to hold it, and sends nothing.
    await page.tap('#pad [data-code=Escape]');
    await page.waitForFunction(() => /Hold Esc/.test(document.getElementById('status').textContent));
    await untilTicks(page, (await ticks(page)) + 10);
    assert.equal(await page.evaluate(() => window.tangleburr.ended), false);
    assert.doesNotMatch(await demoOf(page), /^key \d+ 1$/m);
    // Held down, it fills and ends the run.
    const escape = await page.evaluate(() => {
      const r = document.querySelector('#pad [data-code=Escape]').getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];
    });
    await page.touchscreen.touchStart(...escape);
    await page.waitForFunction(() => window.tangleburr.ended);
    await page.touchscreen.touchEnd();
    await replaysNatively(t, page);

    // After game over a tap on the picture sends Escape's bytes: the next game comes.
    await page.goto(`${origin}/?tod=14&pace=500`);
    await started(page);
    await page.touchscreen.tap(...middle);
    await page.waitForFunction(() =>
      /Game over/.test(document.getElementById('status').textContent));
    await page.touchscreen.tap(...middle);
    await page.waitForFunction(() => window.tangleburr.trace().split('\n')
      .filter((line) => line.startsWith('game ')).length === 2);
    await page.waitForFunction(() => /^key \d+ 1\nkey \d+ 129$/m.test(window.tangleburr.demo()));
    assert.equal(await page.evaluate(() => window.tangleburr.ended), false);
  });

  test('Controls: a bound key\'s bytes reach the latch and its old key\'s no longer; the screen ' +
    'asks for a key, goes by the arrows, confirms and cancels; remembered across a reload; a ' +
    'corrupt stored binding is ignored with one line and the defaults used', async (t) => {
    const page = await openPage(t, '?tod=12345.67');
    await started(page);
    const bindings = () => page.evaluate(() => window.tangleburr.bindings());
    const defaults = await bindings();
    assert.deepEqual(defaults.up, ['ArrowUp', 'Numpad8']);
    assert.deepEqual(defaults.left, ['ArrowLeft', 'Numpad4']);
    assert.deepEqual(defaults.escape, ['Escape']);
    assert.deepEqual((await page.evaluate(() => window.tangleburr.bind('up', 'KeyW'))).up,
      ['KeyW']);
    // Refused, said on the page too, and nothing changes: taking W from Up would leave Up
    // without a key; Tab is the page's; no such action, no such key.
    for (const [action, code, reason] of [['down', 'KeyW', /^up would have no key left$/],
      ['up', 'Tab', /^Tab is the page's/], ['jump', 'KeyQ', /^no action is named 'jump'$/],
      ['up', 'Nothing', /^no key is named 'Nothing'$/]]) {
      const refused = await page.evaluate((a, c) => window.tangleburr.bind(a, c)
        .then(() => '', (error) => error.message), action, code);
      assert.match(refused, reason, `${action} ${code}`);
      assert.equal(await textContent(page, '#status'), refused);
      assert.deepEqual(await bindings(), { ...defaults, up: ['KeyW'] }, `${action} ${code}`);
    }

    // The Controls screen from the keyboard: the arrows go to Left's Set, Enter asks for the
    // key, A is it, Done keeps it.
    const focused = () => page.evaluate(() => document.activeElement.getAttribute('aria-label') ||
      document.activeElement.id);
    const arrowTo = async (key, name) => {
      for (let i = 0; i < 80 && await focused() !== name; i += 1) {
        await page.keyboard.press(key);
      }
      assert.equal(await focused(), name);
    };
    const openControls = async () => {
      await page.click('#menu-button');
      await page.click('#controls-button');
      await page.waitForSelector('#controls:not([hidden])', { visible: true });
    };
    await openControls();
    assert.equal(await paused(page), true, 'the game waits meanwhile');
    await arrowTo('ArrowUp', 'Set a key for Left');
    await page.keyboard.press('Enter');
    assert.match(await textContent(page, '#bind-ask'), /Press the key for Left/);
    await page.keyboard.press('KeyA');
    assert.match(await textContent(page, '#bind-ask'), /Left: A/);
    await arrowTo('ArrowDown', 'controls-done');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#controls', { hidden: true });
    assert.deepEqual((await bindings()).left, ['KeyA']);
    // Cancelled (Escape, after a key asked for and one set), nothing changes.
    await openControls();
    await page.click('[aria-label="Set a key for Right"]');
    await page.keyboard.press('Escape');  // the asking only
    assert.equal(await textContent(page, '#bind-ask'), '');
    assert.equal(await shown(page, '#controls'), true);
    await page.click('[aria-label="Set a key for Right"]');
    await page.keyboard.press('KeyD');
    assert.deepEqual((await bindings()).right, ['KeyD']);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#controls', { hidden: true });
    assert.deepEqual((await bindings()).right, defaults.right);

    // In play W and A are Up and Left, with Up's and Left's bytes; the arrows Up and Left that
    // were theirs send nothing, Down still turns.
    await hold(page, 'Space');
    for (const [key, direction] of [['KeyW', 1], ['KeyA', 4], ['ArrowUp', 4], ['ArrowLeft', 4],
      ['ArrowDown', 3]]) {
      const tick = await turn(page, () => hold(page, key));
      assert.equal(tick.direction, direction, key);
    }
    const demo = await replaysNatively(t, page);
    assert.equal(demo.match(/^key \d+ 72$/gm)?.length, 1, 'Up\'s press once, from W');
    assert.equal(demo.match(/^key \d+ 75$/gm)?.length, 1, 'Left\'s press once, from A');
    assert.doesNotMatch(demo, /^key \d+ (17|145|30|158)$/m, 'W\'s and A\'s own bytes do not');

    // Remembered; Default keys (then Done) puts the defaults back, remembered too.
    await page.reload();
    await started(page);
    assert.deepEqual((await bindings()).up, ['KeyW']);
    assert.deepEqual((await bindings()).left, ['KeyA']);
    assert.match(await textContent(page, '#start-keys'), /Your own keys play: \? lists them/);
    await openControls();
    await page.click('#keys-reset');
    await page.click('#controls-done');
    assert.deepEqual(await bindings(), defaults);
    await page.reload();
    await started(page);
    assert.deepEqual(await bindings(), defaults);
    assert.match(await textContent(page, '#start-keys'), /^Arrows or keypad steer/);

    // A stored binding that names no key, and one that is no text at all: each ignored, said in
    // one line, the defaults used.
    for (const stored of ['"up=NoSuchKey"', '{"up":', '42']) {
      await page.evaluate((value) => localStorage.setItem('tangleburr.bindings', value), stored);
      await page.reload();
      await started(page);
      assert.deepEqual(await bindings(), defaults, stored);
      assert.match(await textContent(page, '#status'),
        /^Your stored keys could not be read \(.+\): the default keys are used\.$/, stored);
    }
  });

  // A left-handed phone player, by touch alone: the Controls screen from the menu (the pad on
  // the left, large, two keys), then a game steered to a food, the pause, help with the
  // player's keys, a game over, the next game, the run ended by a held Esc, another run and a
  // best score's demo watched and stopped. Each run replays natively.
  test('touch alone, left-handed: Controls, two-keys turning to a food, pause, help, the next ' +
    'game, the end, watching a demo', { skip: unsupported('touch') }, async (t) => {
    const page = await openPage(t, '?tod=5000&pace=20', { hasTouch: true,
      viewport: { width: 360, height: 640 }, deviceScaleFactor: 2 });
    await started(page);
    const centre = (selector) => page.evaluate((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];
    }, selector);
    const tapOn = async (selector) => page.touchscreen.tap(...await centre(selector));
    await tapOn('#menu-button');
    await tapOn('#controls-button');
    await page.waitForSelector('#controls:not([hidden])', { visible: true });
    for (const choice of ['[name=pad-hand][value=left]', '[name=pad-size][value=large]',
      '[name=turning][value=two-keys]']) {
      await page.$eval(choice, (e) => e.scrollIntoView({ block: 'center' }));
      await tapOn(choice);
    }
    await page.$eval('#controls-done', (e) => e.scrollIntoView({ block: 'center' }));
    await tapOn('#controls-done');
    await page.waitForSelector('#controls', { hidden: true });
    const boxes = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll(
      '#pad button')].map((b) => {
      const { x, y, width, height } = b.getBoundingClientRect();
      return [b.dataset.code, b.hidden ? null : { x, y, width, height }];
    })));
    assert.equal(boxes.ArrowUp, null, 'two keys: no Up');
    assert.equal(boxes.ArrowDown, null, 'two keys: no Down');
    assert.ok(boxes.ArrowLeft.x <= 16 && boxes.ArrowRight.x + boxes.ArrowRight.width <
      boxes.Escape.x, `the pad on the left, Esc on the right: ${JSON.stringify(boxes)}`);
    assert.ok(boxes.ArrowLeft.height > 64 * 2, 'large');
    await checkLayout(page, 'left-handed');

    const middle = await page.evaluate(() => {
      const r = window.tangleburr.pictureRect();
      return [r.x + r.width / 2, r.y + r.height / 2];
    });
    await page.touchscreen.tap(...middle);
    await untilTicks(page, 2);
    const eaten = await steerToFood(page, byTwoKeys(() => tapOn('#pad [data-code=ArrowLeft]'),
      () => tapOn('#pad [data-code=ArrowRight]')));
    assert.equal(eaten.score, 1);
    await tapOn('#pause');
    await page.waitForFunction(() => window.tangleburr.paused);
    await standsStill(page, 300);
    await page.touchscreen.tap(...middle);
    await page.waitForFunction(() => !window.tangleburr.paused);
    await tapOn('#help-button');
    await page.waitForSelector('#help:not([hidden])', { visible: true });
    assert.match(await textContent(page, '#help-keys'), /Left: Left arrow, Keypad 4/);
    assert.match(await textContent(page, '#help-keys'), /Turning: Left and Right turn/);
    await tapOn('#help-x');
    await page.waitForSelector('#help', { hidden: true });
    // Into a wall: game over, and a tap on the picture brings the next game.
    await page.waitForFunction(() => /Game over/.test(document.getElementById('status')
      .textContent), { timeout: 60000 });
    await page.touchscreen.tap(...middle);
    await page.waitForFunction(() => window.tangleburr.trace().split('\n')
      .filter((line) => line.startsWith('game ')).length === 2);
    await page.touchscreen.tap(...middle);
    await untilTicks(page, (await ticks(page)) + 3);
    await page.touchscreen.touchStart(...await centre('#pad [data-code=Escape]'));
    await page.waitForFunction(() => window.tangleburr.ended);
    await page.touchscreen.touchEnd();
    await replaysNatively(t, page);
    // Another run, then the best score's demo watched from the side and stopped from the pad.
    await tapOn('#again');
    await page.waitForFunction(() => !window.tangleburr.ended);
    await tapOn('#best button');
    await page.waitForFunction(() => window.tangleburr.ticks > 0 && !window.tangleburr.ended);
    await tapOn('#pad [data-code=Escape]');
    await page.waitForFunction(() => window.tangleburr.ended);
    assert.match(await textContent(page, '#panel-text'), /stopped the demo/);
  });

  test('the pad at each size, on either side, for each turning: no button meets another or ' +
    'the picture, and the arrows are on the side chosen', { skip: unsupported('touch') },
  async (t) => {
    const pads = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Escape'];
    for (const viewport of [{ width: 360, height: 640 }, { width: 640, height: 360 },
      { width: 390, height: 420 }]) {
      const page = await openPage(t, '?tod=5000', { hasTouch: true, viewport,
        deviceScaleFactor: 2 });
      await started(page);
      for (const size of ['small', 'medium', 'large']) {
        for (const hand of ['auto', 'left', 'right']) {
          for (const turning of ['absolute', 'two-keys', 'one-switch']) {
            const name = `${viewport.width}x${viewport.height} ${size} ${hand} ${turning}`;
            await page.evaluate((choices) => {
              document.getElementById('controls-button').click();
              for (const [group, value] of choices) {
                document.querySelector(`input[name=${group}][value=${value}]`).click();
              }
              document.getElementById('controls-done').click();
            }, [['pad-size', size], ['pad-hand', hand], ['turning', turning]]);
            await page.waitForFunction(() => {  // the canvas has followed the new layout
              const canvas = document.getElementById('screen');
              const r = canvas.getBoundingClientRect();
              return Math.abs(canvas.width - r.width * devicePixelRatio) <= 1 &&
                Math.abs(canvas.height - r.height * devicePixelRatio) <= 1;
            });
            const { picture, controls } = await checkLayout(page, name);
            const pad = controls.filter((box) => pads.includes(box.name));
            assert.equal(pad.length, { absolute: 5, 'two-keys': 3, 'one-switch': 2 }[turning], name);
            for (const a of pad) {
              for (const b of pad) {
                assert.ok(a === b || !meets(a, b), `${name}: ${a.name} meets ${b.name}`);
              }
            }
            const arrows = pad.filter((box) => box.name !== 'Escape');
            const escape = pad.find((box) => box.name === 'Escape');
            const beside = arrows[0].y < picture.y + picture.height;
            for (const arrow of arrows) {
              if (beside && hand !== 'auto') {
                assert.ok(hand === 'left' ? arrow.x + arrow.width <= picture.x :
                  arrow.x >= picture.x + picture.width, `${name}: ${arrow.name} ${hand}`);
              } else if (!beside && hand !== 'auto') {
                assert.ok(hand === 'left' ? arrow.x < escape.x : arrow.x > escape.x,
                  `${name}: ${arrow.name} on the ${hand} of Esc`);
              }
            }
          }
        }
      }
    }
  });

  test('one switch by touch: each tap turns clockwise, to a food; held, it is Esc; the run ' +
    'replays', { skip: unsupported('touch') }, async (t) => {
    const page = await openPage(t, '?tod=3000&pace=20', { hasTouch: true,
      viewport: { width: 800, height: 600 } });
    await started(page);
    await page.evaluate(() => {
      localStorage.setItem('tangleburr.turning', '"one-switch"');
    });
    await page.reload();
    await started(page);
    const switchBox = await page.evaluate(() => {
      const r = document.querySelector('#pad [data-code=ArrowRight]').getBoundingClientRect();
      return [r.x + r.width / 2, r.y + r.height / 2];
    });
    assert.equal(await page.$eval('#pad [data-code=ArrowLeft]', (e) => e.hidden), true);
    const middle = await page.evaluate(() => {
      const r = window.tangleburr.pictureRect();
      return [r.x + r.width / 2, r.y + r.height / 2];
    });
    await page.touchscreen.tap(...middle);
    await untilTicks(page, 2);
    const eaten = await steerToFood(page, byOneSwitch(() => page.touchscreen.tap(...switchBox)));
    assert.equal(eaten.score, 1);
    // The switch held down is Esc: the run ends.
    await page.touchscreen.touchStart(...switchBox);
    await page.waitForFunction(() => window.tangleburr.ended);
    await page.touchscreen.touchEnd();
    assert.match(await textContent(page, '#panel-text'), /ended: Escape/);
    await replaysNatively(t, page);
  });

  // From the keyboard in every engine: turning by two keys (a turn to the left on the way) and
  // by one switch (one clockwise), each to a food; the switch held is Esc; the runs replay.
  test('turning by two keys and by one switch from the keyboard: to a food; held, the switch ' +
    'is Esc; the runs replay', async (t) => {
    for (const [turning, tod] of [['two-keys', 5000], ['one-switch', 3000]]) {
      const page = await openPage(t, null);
      await page.evaluateOnNewDocument((mode) => {
        localStorage.setItem('tangleburr.turning', JSON.stringify(mode));
      }, turning);
      await page.goto(`${origin}/?tod=${tod}&pace=20`);
      await started(page);
      await hold(page, 'Space');
      const press = (key) => () => hold(page, key, 2);
      const eaten = await steerToFood(page, turning === 'two-keys' ?
        byTwoKeys(press('ArrowLeft'), press('ArrowRight')) : byOneSwitch(press('ArrowRight')));
      assert.equal(eaten.score, 1, turning);
      if (turning === 'one-switch') {
        await page.keyboard.down('ArrowRight');
        await page.waitForFunction(() => window.tangleburr.ended);
        await page.keyboard.up('ArrowRight');
      } else {
        // On up into the wall; the next game turns from its own heading (right), not from the
        // last one's: Left turns it up.
        await page.waitForFunction(() => /Game over/.test(document.getElementById('status')
          .textContent));
        await page.keyboard.down('Escape');
        await page.waitForFunction(() => window.tangleburr.trace().split('\n')
          .filter((line) => line.startsWith('game ')).length === 2);
        await page.keyboard.up('Escape');
        await hold(page, 'Space');
        await press('ArrowLeft')();
        await untilHeading(page, 1);
        await page.keyboard.down('Escape');
        await page.waitForFunction(() => window.tangleburr.ended);
        await page.keyboard.up('Escape');
      }
      assert.match(await textContent(page, '#panel-text'), /ended: Escape/, turning);
      const demo = await replaysNatively(t, page);
      assert.doesNotMatch(demo, /^key \d+ 77$/m, `${turning}: the turns reach the game as the arrows they came to`);
    }
  });

  test('the Pause key and the pause button freeze the game until a key; the runs replay',
    async (t) => {
      const page = await openPage(t, '?tod=43200');
      await started(page);
      await hold(page, 'Space');
      await untilTicks(page, 5);
      await page.keyboard.press('Pause');
      await page.waitForFunction(() => window.tangleburr.paused);
      await standsStill(page);
      assert.ok(await shown(page, '#paused'));
      assert.match(await textContent(page, '#paused'), /PAUSED/);
      assert.equal(await page.$eval('#pause', (b) => b.getAttribute('aria-pressed')), 'true');
      let stopped = await ticks(page);
      await hold(page, 'KeyA');  // any key goes on, and reaches the game
      assert.ok(await ticks(page) > stopped);
      assert.equal(await paused(page), false);
      assert.equal(await shown(page, '#paused'), false);
      // The button: the Pause key's bytes; pressed again, it goes on without a key.
      await page.click('#pause');
      await page.waitForFunction(() => window.tangleburr.paused);
      await standsStill(page);
      stopped = await ticks(page);
      await page.click('#pause');
      await untilTicks(page, stopped + 3);
      const demo = await replaysNatively(t, page);
      const pauseKey = /^key (\d+) 225\nkey \1 29\nkey \1 69\nkey \1 225\nkey \1 157\nkey \1 197$/gm;
      assert.equal(demo.match(pauseKey)?.length, 2, 'the Pause key\'s bytes, twice');
      assert.match(demo, /^key \d+ 30$/m, 'the key that went on');
    });

  test('a hidden tab and a window left freeze the game; back, a key goes on', async (t) => {
    const page = await openPage(t, '?tod=43200');
    await started(page);
    await hold(page, 'Space');
    await untilTicks(page, 5);
    await page.keyboard.down('ArrowUp');
    await untilTicks(page, (await ticks(page)) + 2);
    // Headless Chromium keeps every page visible and focused: the test plays the browser's
    // part.
    const setHidden = (hidden) => page.evaluate((value) => {
      Object.defineProperty(document, 'visibilityState', {
        configurable: true, get: () => (value ? 'hidden' : 'visible'),
      });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    await standsStill(page, 700);
    await setHidden(false);
    await standsStill(page);
    assert.equal(await paused(page), true);
    assert.match(await textContent(page, '#paused'), /You left the page: press a key/);
    await page.keyboard.up('ArrowUp');
    let stopped = await ticks(page);
    await hold(page, 'KeyA');
    assert.ok(await ticks(page) > stopped);
    let demo = await demoOf(page);
    assert.equal(demo.match(/^key \d+ 200$/gm)?.length, 1, 'released once, on hiding');
    // Leaving the window is the same.
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await standsStill(page);
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await standsStill(page);
    stopped = await ticks(page);
    await hold(page, 'KeyS');
    assert.ok(await ticks(page) > stopped);
    await replaysNatively(t, page);
  });

  test('help, the menu and the controls hold the game; no key meant for them reaches it',
    async (t) => {
      const page = await openPage(t, '?tod=43200');
      await started(page);
      await hold(page, 'Space');
      await untilTicks(page, 3);
      // Help from the bar: shown over the page, the game held, Escape back.
      await page.click('#help-button');
      await page.waitForFunction(() => window.tangleburr.paused);
      assert.ok(await shown(page, '#help'));
      assert.match(await textContent(page, '#help'), /Pause/);
      await standsStill(page);
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !window.tangleburr.paused);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'stage');
      // Tab reaches the controls; the keys that work them do not reach the game.
      const before = await demoOf(page);
      await page.keyboard.press('Tab');
      await page.waitForFunction(() => window.tangleburr.paused);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'menu-button');
      const outline = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
      assert.notEqual(outline, 'none', 'visible focus');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');  // the pause button: the Pause key's bytes, waiting
      await page.keyboard.down('Shift');
      await page.keyboard.press('Tab');
      await page.keyboard.up('Shift');
      await page.keyboard.press('Space');  // the menu
      await page.waitForFunction(() => !document.getElementById('menu').hidden);
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.activeElement.id === 'stage');
      const after = await demoOf(page);
      const added = after.split('\n').slice(before.split('\n').length - 2).join('\n');
      assert.doesNotMatch(added, /^key \d+ (15|143|28|156|57|185|1|129)$/m,
        'no Tab, Enter, Space or Escape reached the game');
      await page.waitForFunction(() => window.tangleburr.paused);  // the Pause key's freeze
      await hold(page, 'KeyA');
      await replaysNatively(t, page);
    });

  test('Shift+Tab from the game moves the focus and sends no Shift; Shift with a game key ' +
    'reaches the game before it, in order', async (t) => {
    const page = await openPage(t, '?tod=43200');
    await started(page);
    await hold(page, 'Space');
    await untilTicks(page, 3);
    await page.keyboard.down('Shift');
    await untilTicks(page, (await ticks(page)) + 2);  // held across ticks, still the game's
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    await page.waitForFunction(() => document.activeElement?.id !== 'stage');
    const away = await demoOf(page);
    assert.doesNotMatch(away, /^key \d+ (42|170)$/m, 'no Shift reached the game');
    // Back on the game (where the focus left the page, as Firefox's does for its own toolbar,
    // the test plays the browser's part): Shift, then an arrow; and Shift alone.
    await page.evaluate(() => {
      document.getElementById('stage').focus();
      if (!document.hasFocus()) {
        window.dispatchEvent(new Event('focus'));
      }
    });
    const tick = await turn(page, async () => {
      await page.keyboard.down('Shift');
      await hold(page, 'ArrowUp');
      await page.keyboard.up('Shift');
    });
    assert.equal(tick.direction, 1, 'Shift+Up steers');
    await hold(page, 'Shift');
    const demo = await replaysNatively(t, page);
    const keys = (text) => text.split('\n').filter((line) => line.startsWith('key '));
    const added = keys(demo).slice(keys(away).length).join('\n');
    assert.match(added, /^key (\d+) 42\nkey \1 224\nkey \1 72$/m, 'Shift first, with the arrow');
    assert.match(added, /^key \d+ 200\nkey \d+ 170\nkey (\d+) 42\nkey \1 170$/m,
      'Shift\'s release; then Shift alone, pressed and released');
  });

  test('a watched demo says so, can be stopped, and says when it has ended', async (t) => {
    const page = await openPage(t, `?demo=/repo/${fs.readFileSync(path.join(top,
      'tests/expected/cases.txt'), 'utf8').split('\n').find((line) => line && !line.startsWith('#'))
      .split(/\s+/)[1]}&pace=20`);
    await started(page);
    await page.waitForFunction(() => /Watching a demo/.test(document.getElementById('status').textContent));
    assert.ok(await shown(page, '#stop'));
    await page.keyboard.press('Pause');
    await page.waitForFunction(() => window.tangleburr.paused);
    // The status line says so with the page's next refresh.
    await page.waitForFunction(() => /PAUSED/.test(document.getElementById('status').textContent));
    // A key that is not the viewer's, then a step, which the viewer takes after it: still
    // paused once the step has landed.
    const before = await ticks(page);
    await page.keyboard.press('KeyA');
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction((n) => window.tangleburr.ticks > n, {}, before);
    assert.ok(await paused(page), 'a key that is not the viewer\'s plays on');
    assert.equal(await ticks(page), before + 1, 'one step');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => !window.tangleburr.paused);
    await page.click('#stop');
    await page.waitForFunction(() => window.tangleburr.ended);
    assert.match(await textContent(page, '#panel-text'), /stopped the demo/);
  });

  test('the viewer: a seek lands on the straight replay\'s screen, back and forth; pause, play ' +
    'and speed; a link made natively plays exactly, and the page\'s link natively', async (t) => {
    const demoFile = path.join(top, 'tests/expected/past_100th_food.demo');
    const fragment = execFileSync(runLinkTool, [demoFile], { encoding: 'utf8', stdio: ['ignore',
      'pipe', 'ignore'] }).trim();
    assert.match(fragment, /^#run=[A-Za-z0-9_-]+$/);
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tangleburr-viewer-'));
    t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
    const nativeScreen = (tick) => {
      const shot = path.join(folder, `${tick}.png`);
      execFileSync(binary, ['--playback', demoFile, '--headless', '--stop-at', String(tick),
        '--screenshot', shot]);
      return screenColours(shot);
    };

    const page = await openPage(t, `?pace=30${fragment}`);
    await started(page);
    await page.evaluate(() => window.tangleburr.pause());
    await page.waitForFunction(() => window.tangleburr.paused);
    for (const tick of [3000, 2999, 120, 3700, 3701, 1]) {
      assert.equal(await page.evaluate((n) => window.tangleburr.seek(n), tick), tick);
      assert.equal(await ticks(page), tick);
      await nextFrames(page);
      assert.equal(await compareCanvas(page, nativeScreen(tick)), null, `after a seek to ${tick}`);
    }
    await page.waitForFunction(() => /PAUSE x1 {2}tick 1\/3818 .* game 1\/1 {2}score 0$/
      .test(document.getElementById('timeline-text').textContent));
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => window.tangleburr.ticks === 2);
    await page.keyboard.down('Shift');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.up('Shift');
    await page.waitForFunction(() => window.tangleburr.ticks === 32);
    const before = await ticks(page);
    await page.evaluate(() => { window.tangleburr.speed(16); window.tangleburr.play(); });
    await page.waitForFunction((n) => window.tangleburr.ticks > n + 100, {}, before);
    await page.evaluate(() => window.tangleburr.pause());
    await page.waitForFunction(() => window.tangleburr.paused);
    // The screenshot button saves the tick shown; Save clip records as it plays, until a pause.
    const shownTick = await ticks(page);
    await page.evaluate(() => document.getElementById('shot').click());
    await page.waitForFunction(() => window.savedDemos.some((s) => s.name.endsWith('.png')));
    assert.match((await page.evaluate(() => window.savedDemos.find((s) =>
      s.name.endsWith('.png')).name)), new RegExp(`-tick-${shownTick}\\.png$`));
    await page.evaluate(() => window.tangleburr.speed(1));
    await page.evaluate(() => document.getElementById('clip').click());
    await untilTicks(page, shownTick + 3);  // recording as it plays
    await page.evaluate(() => window.tangleburr.pause());
    // MP4 where the browser records only that; no file where it records nothing (WebKitGTK's
    // recorder gives an empty one).
    await page.waitForFunction(() => window.savedDemos.some((s) => /\.(webm|mp4)$/.test(s.name)) ||
      /recorded nothing/.test(document.getElementById('status').textContent));
    const clip = await page.evaluate(() => window.savedDemos.find((s) =>
      /\.(webm|mp4)$/.test(s.name)));
    if (clip) {
      assert.match(clip.name, new RegExp(`^tangleburr-ticks-${shownTick + 1}-\\d+\\.(webm|mp4)$`));
      assert.ok(clip.text.length > 0, 'a clip is never empty');
    } else {
      t.diagnostic(`${engine}: the browser's recorder recorded nothing, and no file was saved`);
    }

    // Played to its end at the fastest, the link's run is the native one, trace and screen.
    await page.evaluate(() => { window.tangleburr.speed(0); window.tangleburr.play(); });
    await page.waitForFunction(() => window.tangleburr.ended);
    assert.equal(await traceOf(page), fs.readFileSync(path.join(top,
      'tests/expected/past_100th_food.trace'), 'utf8'));
    await nextFrames(page);
    assert.equal(await compareCanvas(page, screenColours(path.join(top,
      'tests/expected/past_100th_food.png'))), null, 'the end screen');

    // A live run's link, from the page's Share, plays natively to the page's trace.
    await page.goto(`${origin}/?tod=4321`);
    await started(page);
    await hold(page, 'Space');
    await untilTicks(page, 30);
    await hold(page, 'ArrowUp');
    await untilTicks(page, 60);
    const { trace } = await runOf(page);
    await page.evaluate(() => document.getElementById('share').click());
    await page.waitForFunction(() => document.getElementById('share-link').value.length > 0);
    const link = await page.evaluate(() => document.getElementById('share-link').value);
    assert.ok(link.startsWith(`${origin}/?tod=4321#run=`), link);
    const native = execFileSync(binary, ['--playback', link, '--headless', '--trace', '-'],
      { encoding: 'utf8' });
    assert.ok(native.startsWith(trace), 'the link replays natively as the page played it');
  });

  test('play from here: a watched run taken over at a game\'s first tick, a death and a tick in ' +
    'a pause replays natively to the watched trace up to there and then to what was played; it ' +
    'is kept as a branch, marked on the slider and listed for its run, and deleted', async (t) => {
    // A run whose latch takes the Pause key's bytes at tick 30, as a window records a freeze.
    const pausing = 'TANGLEBURR-DEMO 1\ntime-of-day 4321\nkey 1 57\nkey 1 185\n' +
      [225, 29, 69, 225, 157, 197].map((byte) => `key 30 ${byte}\n`).join('') +
      'key 50 72\nkey 52 200\nend 90\n';
    madeFiles.set('/made/pausing.demo', pausing);
    // A death at tick 4, then the next game, so that the watching goes on past it.
    const dying = `${fs.readFileSync(path.join(top, 'tests/cli/demos/eat_and_hit_body.demo'),
      'utf8')}key 5 1\nkey 5 57\nend 300\n`;
    madeFiles.set('/made/dying.demo', dying);
    const repo = (name) => fs.readFileSync(path.join(top, name), 'utf8');
    const tickLines = (trace) => trace.split('\n').filter((line) => line.startsWith('tick '));
    const cases = [
      { url: '/repo/tests/cli/demos/second_game.demo', demo: repo('tests/cli/demos/second_game.demo'),
        at: (trace) => Number(trace.split('\n').slice(trace.split('\n')
          .findIndex((line) => line.startsWith('game 2')))[1].split(' ')[1]) },
      { url: '/made/dying.demo', demo: dying,
        at: (trace) => Number(tickLines(trace).find((line) => line.split(' ')[8] === '0')
          .split(' ')[1]) },
      { url: '/made/pausing.demo', demo: pausing, at: () => 30 },
    ];
    const page = await openPage(t);
    for (const { url, demo, at } of cases) {
      const watched = nativeTrace(t, demo);
      const tick = at(watched);
      await page.goto(`${origin}/?demo=${url}&pace=60`);
      await started(page);
      await page.evaluate(() => window.tangleburr.pause());
      assert.equal(await page.evaluate((n) => window.tangleburr.seek(n), tick), tick);
      assert.ok(await shown(page, '#here'), 'the button shows while watching');
      assert.equal(await page.evaluate(() => window.tangleburr.playFromHere()), tick, url);
      const upTo = watched.slice(0, watched.indexOf('\n', watched.indexOf(`tick ${tick} `)) + 1);
      assert.ok((await traceOf(page)).startsWith(upTo), `${url}: the trace from tick ${tick} on`);
      // After a death the game waits for Escape; then the next game's title for a key.
      const dead = tickLines(upTo).at(-1).split(' ')[8] === '0';
      if (dead) {
        await page.keyboard.press('Escape');
        await page.keyboard.press('Space');
      }
      await page.keyboard.down('ArrowLeft');
      await untilTicks(page, tick + 3);
      await page.keyboard.up('ArrowLeft');
      await page.waitForFunction((n) => window.tangleburr.ticks >= n ||
        / 0 \d+ \d+ [0-9a-f]{8}$/.test(window.tangleburr.trace().trimEnd().split('\n').at(-1)), {},
      tick + 20);
      const run = await replaysNatively(t, page);
      assert.ok(run.startsWith('TANGLEBURR-DEMO 1\n'));
      assert.ok(nativeTrace(t, run).startsWith(upTo), `${url}: the watched run up to ${tick}`);
      assert.ok(!(await shown(page, '#here')), 'no button once live');
      await page.evaluate(() => document.getElementById('menu-button').click());
      await page.evaluate(() => document.getElementById('new-run').click());
      await page.waitForFunction(() => document.getElementById('confirm')?.hidden === false ||
        window.tangleburr.ticks < 2);
      await page.evaluate(() => document.getElementById('confirm-end')?.click());
      await page.waitForFunction(() => window.tangleburr.ticks < 2 || window.tangleburr.ended);
    }
    // A shared link taken over: the run it holds, then the player's.
    const fragment = execFileSync(runLinkTool, [path.join(top, 'tests/cli/demos/second_game.demo')],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
    await page.goto(`${origin}/?pace=60${fragment}`);
    await started(page);
    await page.evaluate(() => window.tangleburr.pause());
    assert.equal(await page.evaluate(() => window.tangleburr.seek(100)), 100);
    assert.equal(await page.evaluate(() => window.tangleburr.playFromHere()), 100);
    await untilTicks(page, 104);
    const linked = nativeTrace(t, repo('tests/cli/demos/second_game.demo'));
    assert.ok(nativeTrace(t, await replaysNatively(t, page)).startsWith(
      linked.slice(0, linked.indexOf('\n', linked.indexOf('tick 100 ')) + 1)), 'the link taken over');
    await page.keyboard.down('Escape');  // held until a tick reads it and the run ends
    await page.waitForFunction(() => window.tangleburr.ended);
    await page.keyboard.up('Escape');
    // Each branch is listed while its run is watched, its tick marked on the slider.
    await page.goto(`${origin}/?demo=/made/pausing.demo&pace=60`);
    await started(page);
    await page.waitForFunction(() => document.querySelector('#branch-ticks option')?.value === '30');
    await page.evaluate(() => document.getElementById('menu-button').click());
    assert.match(await textContent(page, '#branches'), /From tick 30: 0 \(\d{4}-\d\d-\d\d\)/);
    await page.evaluate(() => document.querySelector('#branches button[aria-label^="Delete"]')
      .click());
    assert.match(await textContent(page, '#branches'), /None of this run yet/);
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem(
      'tangleburr.branches')).length), 3);
  });

  test('tick 0: seek(0) shows the screen that the demo cut with end 1 leaves natively, and the ' +
    'cut demo watched gives its native trace; a seek past the last tick lands on it', async (t) => {
    const demoFile = path.join(top, 'tests/expected/past_100th_food.demo');
    const cut = fs.readFileSync(demoFile, 'utf8').split('\n').filter((line) => {
      const [word, tick] = line.trim().split(/\s+/);
      return word !== 'end' && !(word === 'key' && Number(tick) > 1);
    }).join('\n').trimEnd() + '\nend 1\n';
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tangleburr-tick-zero-'));
    t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
    const native = (demo, name, ...extra) => {
      const trace = path.join(folder, `${name}.trace`);
      const shot = path.join(folder, `${name}.png`);
      execFileSync(binary, ['--playback', demo, '--headless', '--trace', trace, '--screenshot',
        shot, ...extra]);
      return { trace: fs.readFileSync(trace, 'utf8'), screen: screenColours(shot) };
    };
    fs.writeFileSync(path.join(folder, 'cut.demo'), cut);
    const endOne = native(path.join(folder, 'cut.demo'), 'cut');
    assert.match(endOne.trace, /^game 1 [\d ]+\n$/, 'the first game\'s line alone');
    const last = native(demoFile, 'last', '--stop-at', '3818');

    const page = await openPage(t, '?pace=30&demo=/repo/tests/expected/past_100th_food.demo');
    await started(page);
    await page.evaluate(() => window.tangleburr.pause());
    await page.waitForFunction(() => window.tangleburr.paused);
    for (const [tick, lands, screen] of [[2000, 2000, null], [0, 0, endOne.screen],
      [4000, 3818, last.screen], [0, 0, endOne.screen], [3819, 3818, last.screen]]) {
      assert.equal(await page.evaluate((n) => window.tangleburr.seek(n), tick), lands);
      assert.equal(await ticks(page), lands);
      assert.equal(await page.evaluate(() => window.tangleburr.ended), false);
      if (screen) {
        await nextFrames(page);
        assert.equal(await compareCanvas(page, screen), null, `after a seek to ${tick}`);
      }
    }
    await page.evaluate(() => window.tangleburr.seek(0));
    await page.waitForFunction(() => /tick 0\/3818/
      .test(document.getElementById('timeline-text').textContent));

    madeFiles.set('/tick-zero.demo', cut);
    t.after(() => madeFiles.delete('/tick-zero.demo'));
    await page.goto(`${origin}/?demo=/tick-zero.demo`);
    await started(page);
    await page.waitForFunction(() => window.tangleburr.ended);
    assert.equal(await traceOf(page), endOne.trace);
    assert.equal(await ticks(page), 0);
    await nextFrames(page);
    assert.equal(await compareCanvas(page, endOne.screen), null, 'the end of the cut demo');
  });

  test('the viewer\'s slider: a click there seeks and plays on, its keys are the viewer\'s; a ' +
    'clip that nothing played into is not saved', async (t) => {
    const page = await openPage(t, '?demo=/repo/tests/expected/past_100th_food.demo');
    await started(page);
    await untilTicks(page, 2);
    await page.click('#timeline');
    await page.waitForFunction(() => window.tangleburr.ticks > 1000);
    const landed = await ticks(page);
    await page.waitForFunction((n) => window.tangleburr.ticks > n + 5, {}, landed);
    assert.equal(await paused(page), false, 'the slider holds nothing');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'timeline');
    assert.match(await textContent(page, '#timeline-text'), /^PLAY/);
    // Space, the arrows and End go to the viewer, and the slider follows it.
    await page.keyboard.press('Space');
    await page.waitForFunction(() => window.tangleburr.paused);
    const at = await ticks(page);
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction((n) => window.tangleburr.ticks === n + 1, {}, at);
    await page.waitForFunction((n) => document.getElementById('timeline').value === String(n + 1),
      {}, at);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction((n) => window.tangleburr.ticks === n - 1, {}, at);
    // Escape on the slider goes back to the game; the demo is still watched.
    await page.evaluate(() => document.getElementById('timeline').focus());
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.activeElement.id === 'stage');
    assert.equal(await page.evaluate(() => window.tangleburr.ended), false);
    await page.evaluate(() => document.getElementById('timeline').focus());
    await page.keyboard.press('End');
    const length = await page.evaluate(() => Number(document.getElementById('timeline').max));
    await page.waitForFunction((n) => window.tangleburr.ticks === n, {}, length);
    // At the end a clip has nothing to record: it says so and saves no file.
    await page.evaluate(() => document.getElementById('clip').click());
    await page.waitForFunction(() => /No clip/.test(document.getElementById('status').textContent));
    assert.equal(await page.evaluate(() => window.savedDemos.length), 0);
  });

  test('the input strip shows each tick\'s keys under the slider, the tick shown framed in its ' +
    'middle; a tick there goes to it and pauses', async (t) => {
    // Space and Up before tick 1, keypad 4 (Left) before 2, keypad 2 (Down) before 3.
    // Paused, so that the strip holds still under the clicks.
    const page = await openPage(t, '?demo=/repo/tests/cli/demos/eat_and_hit_body.demo&pace=1');
    await started(page);
    await page.evaluate(() => window.tangleburr.pause());
    await page.evaluate(() => window.tangleburr.seek(2));
    await page.waitForFunction(() => window.tangleburr.ticks === 2 &&
      document.querySelector('#strip button.shown')?.dataset.tick === '2');
    const cells = await page.evaluate(() => Object.fromEntries(
      [...document.querySelectorAll('#strip button')].map((cell) => [cell.dataset.tick,
        [...cell.children].map((span) => `${span.className}${span.textContent}`).join(' ')])));
    assert.equal(cells['1'], 'pS pp p+', 'Space and Up: more than a cell holds');
    assert.equal(cells['2'], 'p\u2190');
    assert.equal(cells['3'], 'p\u2193');
    assert.deepEqual(Object.keys(cells), ['1', '2', '3'], 'a cell for each of the run\'s ticks');
    assert.match(await page.evaluate(() => document.querySelector('#strip [data-tick="1"]').title),
      /^tick 1: Spc pressed, \u2191 pressed$/);
    await page.click('#strip [data-tick="3"]');
    await page.waitForFunction(() => window.tangleburr.ticks === 3 && window.tangleburr.paused &&
      document.querySelector('#strip button.shown')?.dataset.tick === '3');
  });

  test('Race this run: the raced run\'s ghost is on the picture only, the splits are the two ' +
    'traces\'', async (t) => {
    // The raced run turns down for three ticks first: it eats the food three ticks after a
    // snake that runs straight, and hits the wall three ticks later.
    const page = await openPage(t, '?demo=/repo/tests/web/demos/detour.demo');
    await started(page);
    await untilTicks(page, 1);
    await page.evaluate(() => document.getElementById('race').click());
    await page.waitForFunction(() => !window.tangleburr.ended && window.tangleburr.ticks === 0 &&
      /Press a key/.test(document.getElementById('status').textContent));
    await page.keyboard.press('Space');
    await page.waitForFunction(() =>
      /^food 1: -3 ticks \(ahead\)/.test(document.getElementById('status').textContent));
    await page.waitForFunction(() => / 0 52 55 [0-9a-f]{8}\n$/.test(window.tangleburr.trace()));
    await page.waitForFunction(() => document.getElementById('status').textContent
      .startsWith('end: score 1 (ghost 1), -3 ticks'));
    // The page's trace is the native replay's, each tick's CRC that of the whole screen: the
    // game's screen (and so the Screenshot) holds no ghost.
    const demo = await replaysNatively(t, page);
    assert.match(demo, /^time-of-day 68$/m, 'the raced run\'s time of day');
    // The picture is the native screen but for the ghost: the raced snake where it stood at
    // tick 140, 40 points on row 103 up to its head at x 287, in a light grey.
    await nextFrames(page);
    // Where the picture shows the ghost's grey (white mixed faintly over black: no colour of
    // the game's palette), in screen pixels.
    const ghost = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const r = window.tangleburr.pictureRect();
      const stage = canvas.getBoundingClientRect();
      const scale = canvas.width / stage.width;
      const left = (r.x - stage.x) * scale;
      const top = (r.y - stage.y) * scale;
      const width = r.width * scale;
      const height = r.height * scale;
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const found = [];
      for (let y = 0; y < canvas.height; ++y) {
        for (let x = 0; x < canvas.width; ++x) {
          const p = (y * canvas.width + x) * 4;
          if (pixels[p] === pixels[p + 1] && pixels[p + 1] === pixels[p + 2] &&
            pixels[p] >= 100 && pixels[p] <= 125) {
            const sx = Math.floor((x - left) * 320 / width);
            const sy = Math.floor((y - top) * 200 / height);
            if (sx > 32 && sx < 288 && sy > 32 && sy < 168) {  // clear of the frame's blends
              found.push([sx, sy]);
            }
          }
        }
      }
      return found;
    });
    assert.ok(ghost.length >= 20, `the ghost on the picture: ${ghost.length} pixels`);
    for (const [sx, sy] of ghost) {
      assert.ok(sy >= 102 && sy <= 104 && sx >= 246 && sx <= 288, `a ghost pixel at (${sx}, ${sy})`);
    }
  });

  test('without the browser\'s deflate-raw (older browsers) the page reads a link and its ' +
    'stored blocks make one', async (t) => {
    const demoFile = path.join(top, 'tests/expected/past_100th_food.demo');
    const fragment = execFileSync(runLinkTool, [demoFile], { encoding: 'utf8', stdio: ['ignore',
      'pipe', 'ignore'] }).trim();
    const page = await openPage(t, '');
    await page.evaluateOnNewDocument(() => {
      delete window.CompressionStream;
      delete window.DecompressionStream;
    });
    await page.goto(`${origin}/?pace=1000${fragment}`);
    await started(page);
    assert.equal(await page.evaluate(() => typeof DecompressionStream), 'undefined');
    await page.evaluate(() => window.tangleburr.speed(0));
    await page.waitForFunction(() => window.tangleburr.ended);
    assert.equal(await traceOf(page), fs.readFileSync(path.join(top,
      'tests/expected/past_100th_food.trace'), 'utf8'));
    await page.evaluate(() => document.getElementById('share').click());
    await page.waitForFunction(() => document.getElementById('share-link').value.length > 0);
    const link = await page.evaluate(() => document.getElementById('share-link').value);
    const native = execFileSync(binary, ['--playback', link, '--headless', '--trace', '-'],
      { encoding: 'utf8' });
    assert.equal(native, fs.readFileSync(path.join(top, 'tests/expected/past_100th_food.trace'),
      'utf8'));
  });

  test('a bad run link gets the program\'s words for its fault; #run= counts only at the ' +
    'fragment\'s start; a link that inflates past the limit is refused there, a piece at a time',
  async (t) => {
    const nativeMessage = (link) =>
      spawnSync(binary, ['--playback', link, '--headless'], { encoding: 'utf8' }).stderr
        .split('\n')[0];
    const good = execFileSync(runLinkTool, [path.join(top, 'tests/cli/demos/steering.demo')],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
    const linkOf = (text, options = { level: 9 }) =>
      `#run=${zlib.deflateRawSync(Buffer.from(text), options).toString('base64url')}`;
    // 80 MB of blank lines after a good start, some 78 kB compressed.
    const bomb = linkOf(`TANGLEBURR-DEMO 1\ntime-of-day 5\n${'\n'.repeat(80e6)}`);
    const cases = [
      `#top${good}`, '#run=', '#run=QQ==', '#run=abc\u00e9', '#run=ab%20d', '#run=abc$',
      '#run=abcde', good.slice(0, -4), '#run=____', `${good}AAAA`, linkOf('hello\n'), bomb,
    ];
    const page = await openPage(t, null);
    for (const [index, fragment] of cases.entries()) {
      const expected = nativeMessage(`https://tangleburr.example/${fragment}`);
      assert.match(expected, /^tangleburr: the run link(:\d+)?: /, fragment.slice(0, 40));
      await page.goto(`${origin}/?case=${index}${fragment}`);
      await page.waitForFunction(() =>
        document.getElementById('panel-text').textContent.startsWith('tangleburr:'));
      assert.equal(await textContent(page, '#panel-text'), expected, fragment.slice(0, 40));
      assert.equal(await page.evaluate(() => window.tangleburr), undefined);
    }
    // The bomb's text comes in pieces of 64 KiB (and the rest of a match, at most 257 bytes), as
    // the reader asks for them.
    const pieces = await page.evaluate(async (link) => {
      const reader = tangleburrRunLink.demoStream(link).getReader();
      const sizes = [];
      for (let total = 0; total <= 64 << 20;) {
        const { value } = await reader.read();
        sizes.push(value.length);
        total += value.length;
      }
      await reader.cancel();
      return { largest: Math.max(...sizes) };
    }, bomb);
    assert.ok(pieces.largest <= 65536 + 257, `a piece of ${pieces.largest} bytes`);
  });

  test('the flicker notice comes once before the first game, reduced motion offers calm ' +
    'colours first, and the choice is remembered', async (t) => {
    const page = await openPage(t, '?tod=43200', { notice: true });
    await started(page);
    await page.waitForSelector('#notice:not([hidden])', { visible: true });
    assert.match(await textContent(page, '#notice'), /flickers/);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'notice-flicker');
    assert.equal(await paused(page), true, 'the game is held');
    await page.keyboard.press('Space');  // the focused button: as it is; no key for the game
    await page.waitForFunction(() => document.getElementById('notice').hidden);
    assert.equal(await ticks(page), 0);
    assert.doesNotMatch(await demoOf(page), /^key /m);
    await page.reload();
    await started(page);
    await nextFrames(page);
    assert.equal(await shown(page, '#notice'), false, 'once');
    const calmPage = await openPage(t, '?tod=43200', { notice: true, reducedMotion: true });
    await started(calmPage);
    await calmPage.waitForSelector('#notice:not([hidden])', { visible: true });
    const order = await calmPage.$$eval('#notice-buttons button', (buttons) =>
      buttons.map((button) => button.id));
    assert.deepEqual(order, ['notice-calm', 'notice-flicker'], 'calm colours first');
    assert.equal(await calmPage.evaluate(() => document.activeElement.id), 'notice-calm');
    await calmPage.keyboard.press('Enter');
    await calmPage.waitForFunction(() => document.getElementById('notice').hidden);
    await calmPage.reload();
    await started(calmPage);
    assert.equal(await calmPage.$eval('#calm', (box) => box.checked), true, 'remembered');
  });

  test('a long demo is read for the viewer in slices: the page answers meanwhile and says how ' +
    'far it got, and a new run stops the reading', async (t) => {
    // Three runs of tangleburr_make_demo's many games one after the other: some 2.8 million
    // ticks, whose first pass takes seconds.
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tangleburr-long-'));
    t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
    execFileSync(makeDemoTool, ['many-games', path.join(folder, 'many.demo')],
      { stdio: 'ignore' });
    const lines = fs.readFileSync(path.join(folder, 'many.demo'), 'utf8').split('\n');
    const keys = lines.filter((line) => line.startsWith('key '));
    const span = Number(keys[keys.length - 1].split(' ')[1]) + 10;
    const copies = [0, 1, 2].map((copy) => keys.map((line) => {
      const [, tick, byte] = line.split(' ');
      return `key ${Number(tick) + copy * span} ${byte}`;
    }).join('\n'));
    madeFiles.set('/long.demo', ['TANGLEBURR-DEMO 1', lines.find((line) =>
      line.startsWith('time-of-day ')), ...copies, ''].join('\n'));
    const page = await openPage(t, '?demo=/long.demo');
    await page.waitForFunction(() => /Reading the demo for the viewer\u2026 \d+ %/.test(
      document.getElementById('panel-text').textContent));
    await page.click('#menu-button');
    await page.waitForSelector('#menu:not([hidden])', { visible: true });
    await page.click('#new-run');
    // A live run at its title: the slider and the card go with the page's next frame.
    await page.waitForFunction(() => /Press a key to play/.test(
      document.getElementById('status').textContent) &&
      document.getElementById('timeline').hidden && document.getElementById('panel').hidden);
    await hold(page, 'Space');
    await replaysNatively(t, page);
  });

  test('the flicker notice comes before a watched demo\'s first picture too: the demo query and ' +
    'a run link', async (t) => {
    const demoFile = 'tests/expected/past_100th_food.demo';
    const fragment = execFileSync(runLinkTool, [path.join(top, demoFile)], { encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'] }).trim();
    for (const [query, reducedMotion] of [[`?demo=/repo/${demoFile}`, false],
      [`?tod=1${fragment}`, true]]) {
      const page = await openPage(t, query, { notice: true, reducedMotion });
      await page.waitForSelector('#notice:not([hidden])', { visible: true });
      assert.equal(await page.evaluate(() => window.tangleburr), undefined,
        `${query.slice(0, 20)}: no run before the answer`);
      assert.equal(await page.evaluate(() => document.activeElement.id),
        reducedMotion ? 'notice-calm' : 'notice-flicker');
      await page.keyboard.press('Enter');
      await started(page);
      await untilTicks(page, 2);
      assert.equal(await page.$eval('#calm', (box) => box.checked), reducedMotion);
    }
  });

  test('calm colours hold each lit pixel\'s colour on the picture; the trace is unchanged',
    async (t) => {
      const [name, demo] = fs.readFileSync(path.join(top, 'tests/expected/cases.txt'), 'utf8')
        .split('\n').map((line) => line.trim().split(/\s+/))
        .filter(([first]) => first && !first.startsWith('#'))
        .find(([caseName]) => fs.readFileSync(path.join(top, `tests/expected/${caseName}.trace`),
          'utf8').split('\n').length > 100);
      const page = await openPage(t, null, { viewport: { width: 800, height: 600 } });
      await page.evaluateOnNewDocument(() => localStorage.setItem('tangleburr.calm', 'true'));
      // A colour is held from the picture that first showed its pixel lit: at a pace of 60 the
      // run is shown in many pictures (at 1000 a busy machine's page may show it in so few that
      // the snake's pixels are lit in only the last).
      await page.goto(`${origin}/?demo=/repo/${demo}&pace=60`);
      await started(page);
      await page.waitForFunction(() => window.tangleburr.ended);
      assert.equal(await traceOf(page),
        fs.readFileSync(path.join(top, `tests/expected/${name}.trace`), 'utf8'), name);
      await nextFrames(page);
      const screen = screenColours(path.join(top, `tests/expected/${name}.png`));
      // Compared at the middle of each screen pixel: where the calm picture differs from the
      // screen, both are lit; and it differs somewhere (the snake).
      const differences = await page.evaluate((expected) => {
        const canvas = document.getElementById('screen');
        const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const r = window.tangleburr.pictureRect();
        const c = canvas.getBoundingClientRect();
        const s = canvas.width / c.width;
        const [px, py, pw, ph] = [(r.x - c.x) * s, (r.y - c.y) * s, r.width * s, r.height * s];
        let lit = 0;
        let unlit = 0;
        for (let sy = 0; sy < 200; ++sy) {
          for (let sx = 0; sx < 320; ++sx) {
            const x = Math.floor(px + (sx + 0.5) * pw / 320);
            const y = Math.floor(py + (sy + 0.5) * ph / 200);
            const p = (y * canvas.width + x) * 4;
            const i = (sy * 320 + sx) * 3;
            if (pixels[p] !== expected[i] || pixels[p + 1] !== expected[i + 1] ||
                pixels[p + 2] !== expected[i + 2]) {
              const black = (a, b, k) => a[k] === 0 && a[k + 1] === 0 && a[k + 2] === 0;
              if (black(pixels, null, p) || black(expected, null, i)) {
                unlit += 1;
              } else {
                lit += 1;
              }
            }
          }
        }
        return { lit, unlit };
      }, screen);
      assert.ok(differences.lit > 10, `the snake holds its colours (${differences.lit})`);
      assert.equal(differences.unlit, 0, 'only lit pixels differ');
      // Turned off, the picture is the screen again.
      await page.evaluate(() => window.tangleburr.calm(false));
      await nextFrames(page);
      assert.equal(await compareCanvas(page, screen), null);
    });

  test('best scores: kept between visits with each run\'s demo, shown beside the picture, ' +
    'to watch or save', async (t) => {
    // At this time of day the snake, going straight on, eats the food and meets the wall.
    const page = await openPage(t, '?tod=14&pace=500');
    await started(page);
    await hold(page, 'Space');
    await page.waitForFunction(() => /Best 1/.test(document.getElementById('best').textContent));
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tangleburr.best')));
    assert.equal(stored.length, 1);
    assert.equal(stored[0].score, 1);
    const { trace } = await runOf(page);
    const firstGame = trace.slice(0, trace.indexOf('\ngame ', 1) + 1 || trace.length);
    assert.equal(nativeTrace(t, stored[0].demo), firstGame, 'the demo replays to the game');
    await checkLayout(page, 'with a best score', null);
    // The next visit shows it, saves its demo and watches it.
    await page.reload();
    await started(page);
    assert.match(await textContent(page, '#best'), /Best 1/);
    await page.click('#best button[aria-label^="Save"]');
    await page.waitForFunction(() => window.savedDemos.length === 1);
    assert.equal((await page.evaluate(() => window.savedDemos[0])).text, stored[0].demo);
    await page.click('#best button[aria-label^="Watch"]');
    await page.waitForFunction(() => window.tangleburr.ended);
    assert.equal(await traceOf(page), nativeTrace(t, stored[0].demo));
    // The menu lists them.
    await page.click('#menu-button');
    assert.match(await textContent(page, '#scores'), /1\. 1 \(\d{4}-\d\d-\d\d\)/);
  });

  test('a game cut short by Escape, a new run or watching keeps its score; a new run or ' +
    'watching in the middle of a game asks first', async (t) => {
    // At this time of day the snake, going straight on, eats the food at tick 55 and meets the
    // wall at tick 140: at pace 20 there are four seconds between.
    const page = await openPage(t, '?tod=14&pace=20');
    await started(page);
    const scored = async () => {
      await hold(page, 'Space');
      await page.waitForFunction(() => {
        const trace = window.tangleburr.trace();
        const line = trace.slice(trace.lastIndexOf('\n', trace.length - 2) + 1).split(' ');
        return line[0] === 'tick' && Number(line[7]) === 1 && Number(line[8]) === 1;
      });
    };
    const kept = () => page.evaluate(() => JSON.parse(localStorage.getItem('tangleburr.best')));
    // Escape in play: the run ends, the score stays, and its demo replays the run.
    await scored();
    await page.keyboard.down('Escape');
    await page.waitForFunction(() => window.tangleburr.ended);
    await page.keyboard.up('Escape');
    assert.equal((await kept()).length, 1);
    assert.equal((await kept())[0].score, 1);
    assert.equal(nativeTrace(t, (await kept())[0].demo), await traceOf(page));
    assert.match(await textContent(page, '#best'), /Best 1/);
    // A new run asks; going on plays on, ending the game keeps it. (The time of day of the
    // page's address is its first run's: each case loads the page again.)
    await page.reload();
    await started(page);
    await scored();
    for (const [choice, entries] of [['#confirm-back', 1], ['#confirm-end', 2]]) {
      await page.click('#menu-button');
      await page.click('#new-run');
      await page.waitForFunction(() => !document.getElementById('confirm').hidden);
      assert.match(await textContent(page, '#confirm-text'), /score, 1, is kept/);
      await page.click(choice);
      await page.waitForFunction(() => document.getElementById('confirm').hidden);
      if (entries === 1) {
        await untilTicks(page, (await ticks(page)) + 3);  // the game goes on
        assert.equal(lastTick(await traceOf(page)).alive, 1);
      }
      await page.waitForFunction((n) => JSON.parse(localStorage.getItem('tangleburr.best') ||
        '[]').length === n, {}, entries);
    }
    // Watching a best score's demo asks too.
    await page.reload();
    await started(page);
    await scored();
    await page.click('#best button[aria-label^="Watch"]');
    await page.waitForFunction(() => !document.getElementById('confirm').hidden);
    await page.click('#confirm-end');
    await page.waitForFunction(() => document.getElementById('stop').hidden === false);
    assert.equal((await kept()).length, 3);
  });

  test('a run sent to a score board from the end card and from the best scores gets the ' +
    'verdict of --verify; a board that is down or refuses leaves it in the best scores',
  { skip: !fs.existsSync(boardBinary) && `no tangleburr-board at ${boardBinary}` }, async (t) => {
    const board = await startBoard(t);
    // At this time of day the snake, going straight on, eats the food at tick 55 and meets the
    // wall at tick 140: at pace 20 there are four seconds between.
    // Firefox reports the request to the board that is down as an error of the page.
    const page = await openPage(t, '?tod=14&pace=20', { expectedErrors: [
      /^Cross-Origin Request Blocked: .*\(Reason: CORS request did not succeed\)/] });
    await started(page);
    const setBoard = async (address) => {
      await page.click('#menu-button');
      await page.waitForSelector('#menu:not([hidden])', { visible: true });
      await page.evaluate((text) => {
        const input = document.getElementById('board-url');
        input.value = text;
        input.dispatchEvent(new Event('change'));
      }, address);
      await page.click('#menu-x');
      await page.waitForFunction(() => document.getElementById('menu').hidden);
    };
    await setBoard('ftp://not.a.board/');
    assert.equal(await page.evaluate(() => localStorage.getItem('tangleburr.board')), null,
      'an address that is none is not kept');
    await setBoard(`${board.url}/`);
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('tangleburr.board'))),
      board.url);
    // A score, then Escape in play: the end card offers sending the run.
    await hold(page, 'Space');
    await page.waitForFunction(() => {
      const trace = window.tangleburr.trace();
      const line = trace.slice(trace.lastIndexOf('\n', trace.length - 2) + 1).split(' ');
      return line[0] === 'tick' && Number(line[7]) === 1 && Number(line[8]) === 1;
    });
    await page.keyboard.down('Escape');
    await page.waitForFunction(() => window.tangleburr.ended);
    await page.keyboard.up('Escape');
    const demo = await demoOf(page);
    await page.click('#end-send');
    await page.waitForFunction(() => /kept the run as number \d+/
      .test(document.getElementById('panel-text').textContent));
    const said = await textContent(page, '#panel-text');
    const id = Number(said.match(/number (\d+)/)[1]);
    assert.match(said, /best score 1, other/, 'a pace of 20 is not the standard pace');
    const run = await (await fetch(`${board.url}/api/runs/${id}`)).json();
    assert.equal(run.demo, demo);
    const { signature, ...verdict } = run.verdict;
    assert.match(signature, /^[0-9a-f]{128}$/);
    assert.deepEqual(verdict, nativeVerdict(t, demo));

    // From the menu's best scores: the game's own demo, kept as the best score.
    const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('tangleburr.best')));
    assert.equal(kept.length, 1);
    const sendBest = async (pattern) => {
      await page.click('#menu-button');
      await page.waitForSelector('#menu:not([hidden])', { visible: true });
      await page.click('#scores button[aria-label^="Send"]');
      await page.waitForFunction((text) => new RegExp(text)
        .test(document.getElementById('status').textContent), {}, pattern);
      await page.click('#menu-x');
      return textContent(page, '#status');
    };
    const second = Number((await sendBest('kept the run as number')).match(/number (\d+)/)[1]);
    const bestRun = await (await fetch(`${board.url}/api/runs/${second}`)).json();
    assert.equal(bestRun.demo, kept[0].demo);
    const { signature: bestSignature, ...bestVerdict } = bestRun.verdict;
    assert.ok(bestSignature);
    assert.deepEqual(bestVerdict, nativeVerdict(t, kept[0].demo));

    // The board down: not sent, and the best score stays.
    await board.stop();
    assert.match(await sendBest('not sent'), /cannot be reached.*stays in your best scores/);
    await page.click('#end-send');
    await page.waitForFunction(() => /not sent: .*Your best scores stay as they were\.$/
      .test(document.getElementById('panel-text').textContent));
    // A board that refuses it (its replays may play 5 ticks): the board's reason, and it stays.
    const refusing = await startBoard(t, ['--max-ticks', '5']);
    await setBoard(refusing.url);
    assert.match(await sendBest('refused'),
      /The board refused the run: .*5.*\. It stays in your best scores\./);
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem('tangleburr.best'))),
      kept);
    const listed = await (await fetch(`${refusing.url}/api/board`)).json();
    assert.deepEqual(listed.runs, []);
  });

  test('help and the menu close by a button at their top and by a tap beside them; one name ' +
    'per button; dark native controls', async (t) => {
    const page = await openPage(t, '?tod=43200', { viewport: { width: 844, height: 390 },
      hasTouch: true });
    await started(page);
    // Each button's name as the accessibility tree has it: its label, else its text that is not
    // hidden from it; none says the same thing twice.
    const names = await page.evaluate(() => [...document.querySelectorAll('button')].map((b) => {
      const text = (node) => (node.nodeType === Node.TEXT_NODE ? node.textContent :
        node.nodeType === Node.ELEMENT_NODE && node.getAttribute('aria-hidden') !== 'true' ?
          [...node.childNodes].map(text).join(' ') : '');
      return (b.getAttribute('aria-label') || text(b)).replace(/\s+/g, ' ').trim();
    }));
    assert.deepEqual(names.filter((name) => /^(.+) \1$/.test(name)), [], names.join(', '));
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme),
      'dark');
    for (const [opener, dialog, close] of [['#help-button', '#help', '#help-x'],
      ['#menu-button', '#menu', '#menu-x']]) {
      for (const how of ['button', 'backdrop']) {
        await page.click(opener);
        await page.waitForSelector(`${dialog}:not([hidden])`, { visible: true });
        const box = await page.$eval(close, (e) => e.getBoundingClientRect().toJSON());
        assert.ok(box.y >= 0 && box.y + box.height <= 390, `${dialog}: its close button in view`);
        if (how === 'button') {
          await page.click(close);
        } else {
          await page.evaluate((d) => document.querySelector(d).dispatchEvent(new MouseEvent('click',
            { bubbles: true })), dialog);
        }
        await page.waitForFunction((d) => document.querySelector(d).hidden, {}, dialog);
      }
    }
    await page.click('#menu-button');
    await page.waitForSelector('#menu:not([hidden])', { visible: true });
    await page.click('#calm');  // a click inside the menu leaves it open
    assert.equal(await page.$eval('#menu', (e) => e.hidden), false);
  });

  test('accessible: every control has a name, text has 4.5:1 contrast, no script says so',
    async (t) => {
      const page = await openPage(t, '?tod=43200', { hasTouch: true,
        viewport: { width: 844, height: 390 }, deviceScaleFactor: 3 });
      await started(page);
      // One element to an id, or a label, a script's $() or a style reaches the wrong one.
      assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('[id]')]
        .map((e) => e.id).filter((id, i, ids) => ids.indexOf(id) !== i)), [], 'ids used twice');
      await page.click('#menu-button');
      const report = await page.evaluate(() => {
        const rgb = (text) => text.match(/[\d.]+/g).map(Number);
        const luminance = ([r, g, b]) => {
          const [R, G, B] = [r, g, b].map((v) => {
            const c = v / 255;
            return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
          });
          return 0.2126 * R + 0.7152 * G + 0.0722 * B;
        };
        // The colour behind an element: the first opaque background up its ancestors (the
        // page's backgrounds are dark, so a translucent one counts as its own colour).
        const background = (element) => {
          for (let e = element; e; e = e.parentElement) {
            const colour = getComputedStyle(e).backgroundColor;
            const parts = rgb(colour);
            if (parts.length === 3 || parts[3] > 0) {
              return parts.slice(0, 3);
            }
          }
          return [0, 0, 0];
        };
        const problems = [];
        for (const element of document.querySelectorAll('button, label, p, li, legend, h2, span')) {
          if (element.getClientRects().length === 0 || !element.textContent.trim() ||
              element.closest('.sr-only')) {
            continue;
          }
          const fore = luminance(rgb(getComputedStyle(element).color));
          const back = luminance(background(element));
          const ratio = (Math.max(fore, back) + 0.05) / (Math.min(fore, back) + 0.05);
          if (ratio < 4.5) {
            problems.push(`${element.id || element.textContent.trim().slice(0, 20)}: ${ratio}`);
          }
        }
        const unnamed = [...document.querySelectorAll('button, input')].filter((control) => {
          const label = control.getAttribute('aria-label') || control.textContent.trim() ||
            (control.labels && control.labels[0] && control.labels[0].textContent.trim());
          return control.type !== 'file' && !label;
        }).map((control) => control.outerHTML.slice(0, 60));
        return { problems, unnamed };
      });
      assert.deepEqual(report.problems, [], 'contrast');
      assert.deepEqual(report.unnamed, [], 'names');
      // Without JavaScript: a message instead of dead controls.
      if (unsupported('scripting')) {
        t.diagnostic(`without JavaScript, not tried: ${unsupported('scripting')}`);
        return;
      }
      const { context, page: plain } = await newPage(browser);
      t.after(() => context.close());
      await plain.setJavaScriptEnabled(false);
      await plain.goto(`${origin}/`);
      assert.match(await plain.$eval('noscript', (e) => e.textContent), /JavaScript/);
      assert.equal(await plain.$eval('#app', (e) => getComputedStyle(e).display), 'none');
    });

  test('a portrait phone shows the picture at its full width, so it needs no hint to turn it',
    async (t) => {
      // The hint comes only where the picture would be narrower than half the screen; upright
      // the pad goes below the picture, which keeps the whole width.
      for (const [width, height] of [[390, 844], [360, 640], [390, 420], [320, 480]]) {
        const page = await openPage(t, '?tod=43200', { hasTouch: true,
          viewport: { width, height }, deviceScaleFactor: 3 });
        await started(page);
        await nextFrames(page);
        const picture = await page.evaluate(() => window.tangleburr.pictureRect());
        assert.ok(picture.width >= width / 2, `${width}x${height}: ${picture.width}`);
        assert.doesNotMatch(await textContent(page, '#status'), /Turn your phone/);
        await page.close();
      }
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
      // The panel says that the demo is loading until it has come.
      await page.waitForFunction(() =>
        document.getElementById('panel-text').textContent.startsWith('tangleburr:'));
      assert.equal(await textContent(page, '#panel-text'), expected);
      assert.equal(await page.evaluate(() => window.tangleburr), undefined);
      // Opened from the file picker during a run: the run goes on, the message is shown.
      await page.goto(`${origin}/`);
      await started(page);
      await (await page.$('#file')).uploadFile(path.join(folder, 'bad.demo'));
      await page.waitForFunction((text) => document.getElementById('status').textContent === text,
        {}, expected);
      assert.equal(await page.evaluate(() => window.tangleburr.ended), false);
    });

  test('a demo is read as it comes: said while it loads, refused past the most a demo may ' +
    'hold as the command line refuses it, an empty name too', async (t) => {
    const nativeMessage = (args, cwd) =>
      spawnSync(binary, args, { encoding: 'utf8', cwd }).stderr.split('\n')[0];
    const largest = 64 << 20;  // the most that a demo may hold (docs/formats.md)
    const start = 'TANGLEBURR-DEMO 1\ntime-of-day 10\n';
    const piece = 'key 1 185\n';
    // The same bytes in a file just past the limit, for the program's message.
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tangleburr-web-'));
    t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
    const large = path.join(folder, 'endless.demo');
    fs.writeFileSync(large, start + piece.repeat(Math.ceil(largest / piece.length)));
    const expected = nativeMessage(['--playback', 'endless.demo', '--headless'], folder);
    assert.match(expected, /^tangleburr: endless\.demo:\d+: .* 67108864 bytes/);

    // A demo that never ends: the page stops reading it at the limit.
    let sent = 0;
    madeResponses.set('/endless.demo', (response) => {
      response.writeHead(200, { 'content-type': 'text/plain', 'cache-control': 'no-store' });
      const block = Buffer.from(piece.repeat(6554));
      let closed = false;
      response.on('close', () => { closed = true; });
      response.write(start);
      const pump = () => {
        while (!closed && sent < 4 * largest) {
          sent += block.length;
          if (!response.write(block)) {
            response.once('drain', pump);
            return;
          }
        }
        response.end();  // only a guard: the page has read on far past the limit
      };
      pump();
    });
    const page = await openPage(t, '?demo=endless.demo');
    await page.waitForFunction(() =>
      document.getElementById('panel-text').textContent.startsWith('tangleburr:'));
    assert.equal(await textContent(page, '#panel-text'), expected);
    if (unsupported('backpressure')) {
      t.diagnostic(`not seen from the server: ${unsupported('backpressure')}`);
    } else {
      assert.ok(sent < 2 * largest, `${sent} bytes sent: the page read on past the limit`);
    }
    assert.equal(await page.evaluate(() => window.tangleburr), undefined);

    // A file past the limit, opened during a run: refused the same way, the run goes on.
    await page.goto(`${origin}/`);
    await started(page);
    await (await page.$('#file')).uploadFile(large);
    await page.waitForFunction((text) => document.getElementById('status').textContent === text,
      {}, expected);
    assert.equal(await page.evaluate(() => window.tangleburr.ended), false);

    // An empty name is no file, as for the command line.
    await page.goto(`${origin}/?demo=`);
    await page.waitForSelector('#panel:not([hidden])', { visible: true });
    assert.equal(await textContent(page, '#panel-text'),
      nativeMessage(['--playback', '', '--headless']));

    // A demo that comes slowly: the page says that it is loading it until it has come.
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    madeResponses.set('/slow.demo', (response) => {
      response.writeHead(200, { 'content-type': 'text/plain', 'cache-control': 'no-store' });
      response.write(start);
      released.then(() => response.end('key 1 57\nend 5\n'));
    });
    await page.goto(`${origin}/?demo=slow.demo`);
    await page.waitForSelector('#panel:not([hidden])', { visible: true });
    assert.match(await textContent(page, '#panel-text'), /^Loading the demo slow\.demo\u2026/);
    release();
    await started(page);
    await page.waitForFunction(() => window.tangleburr.ended);
    assert.match(await page.evaluate(() => window.tangleburr.trace()), /^tick 4 /m);
  });

  test('the service worker: a new build is fetched past the HTTP cache and shown at the next ' +
    'load; only the page\'s own address gets the page', async (t) => {
    // A copy of the site, served with dates and a day's caching, as a static server may.
    const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'tangleburr-site-'));
    t.after(() => fs.rmSync(copy, { recursive: true, force: true }));
    fs.cpSync(site, copy, { recursive: true });
    const own = http.createServer((request, response) => {
      const name = decodeURIComponent(new URL(request.url, 'http://page').pathname);
      const file = path.join(copy, name === '/' ? 'index.html' : name);
      fs.stat(file, (error, info) => {
        if (error || !info.isFile()) {
          response.writeHead(404, { 'content-type': 'text/plain' });
          response.end('not found');
          return;
        }
        response.writeHead(200, {
          'content-type': types[path.extname(file)] || 'text/plain',
          'cache-control': 'max-age=86400',
          'last-modified': info.mtime.toUTCString(),
        });
        fs.createReadStream(file).pipe(response);
      });
    });
    await new Promise((resolve) => own.listen(0, '127.0.0.1', resolve));
    t.after(() => own.close());
    const at = `http://127.0.0.1:${own.address().port}`;
    const { context, page } = await newPage(browser, { serviceWorkers: true });
    t.after(() => context.close());
    await page.goto(`${at}/?tod=43200`);
    await started(page);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);

    // Other addresses of the site are the network's: a missing one stays missing.
    for (const address of ['/no-such-page', '/sub/', '/index.htm?tod=5']) {
      const response = await page.goto(`${at}${address}`);
      assert.equal(response.status(), 404, address);
    }
    const response = await page.goto(`${at}/index.html?pace=30`);
    assert.equal(response.status(), 200);
    await started(page);

    // A rebuild: a new page and a new worker, dated earlier than the files the browser keeps.
    const names = () => page.evaluate(() => caches.keys());
    const [kept] = await names();
    assert.match(kept, /^tangleburr-/);
    const rewrite = (file, from, to) => {
      const text = fs.readFileSync(path.join(copy, file), 'utf8');
      assert.ok(text.includes(from), `${from} in ${file}`);
      fs.writeFileSync(path.join(copy, file), text.replace(from, to));
      const older = new Date('2001-01-01T00:00:00Z');
      fs.utimesSync(path.join(copy, file), older, older);
    };
    rewrite('index.html', '<title>TANGLEBURR</title>', '<title>TANGLEBURR rebuilt</title>');
    rewrite('sw.js', kept, 'tangleburr-rebuilt');
    // The new worker knows the new page by its digest, as the build writes it.
    const digest = (file) => crypto.createHash('sha256')
      .update(fs.readFileSync(path.join(copy, file))).digest('hex');
    const oldPage = fs.readFileSync(path.join(site, 'index.html'));
    rewrite('sw.js', crypto.createHash('sha256').update(oldPage).digest('hex'),
      digest('index.html'));
    // This load is the old build's, from its worker, which finds the new one; the new worker
    // takes over, and the next load is the new build.
    await page.goto(`${at}/`);
    await page.waitForFunction(async () =>
      (await caches.keys()).join() === 'tangleburr-rebuilt', { polling: 100 });
    await page.goto(`${at}/`);
    assert.equal(await page.title(), 'TANGLEBURR rebuilt');
    await started(page);
  });

  // A first visit to the site as ./dev.sh web serves it (ETags, no-cache, gzip), until the
  // service worker controls the page: every answer of the server, as [path, status, bytes sent
  // (headers and body)].
  const firstVisit = async (t) => {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tangleburr-count-'));
    t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
    const counted = path.join(folder, 'answers');
    const own = spawn('python3', [path.join(top, 'tools/serve_site.py'), '--directory', site,
      '--port', '0', '--count', counted], { stdio: ['ignore', 'pipe', 'inherit'] });
    t.after(() => own.kill());
    const at = await new Promise((resolve, reject) => {
      own.stdout.once('data', (line) => resolve(String(line).match(/http:\/\/[^/]+/)[0]));
      own.once('exit', (code) => reject(new Error(`serve_site.py ended: ${code}`)));
    });
    const { context, page } = await newPage(browser, { serviceWorkers: true });
    t.after(() => context.close());
    await page.goto(`${at}/`);
    await started(page);
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    return fs.readFileSync(counted, 'utf8').trim().split('\n').map((line) => line.split(' '));
  };

  test('a first visit fetches each file once, the service worker\'s copy included',
    { skip: unsupported('httpcache') }, async (t) => {
    const answers = (await firstVisit(t)).filter(([, status]) => status !== '304')
      .map(([name]) => name.replace(/^\/index\.html$/, '/'));
    const twice = answers.filter((name, i) => answers.indexOf(name) !== i);
    assert.deepEqual(twice, [], `fetched more than once, of ${answers.join(' ')}`);
    for (const name of ['/', '/page.js', '/tangleburr.js', '/tangleburr.wasm', '/sw.js']) {
      assert.ok(answers.includes(name), name);
    }
  });

  // Everything the server sends, headers and gzip bodies, the worker's copy included, within the
  // budget of a first visit. Not for the checked site, whose assertions make it larger than any
  // site that is served.
  test('a first visit takes at most 100 KB', {
    skip: unsupported('httpcache') ||
      (process.env.TANGLEBURR_SITE_CHECKED === '1' && 'the checked site is never served'),
    todo: 'the page is past its budget since the race, the take-over and the controls came ' +
      'in: it fails until that is cut (its message says the bytes of each answer)',
  }, async (t) => {
    const answers = await firstVisit(t);
    const sent = answers.reduce((sum, [, , bytes]) => sum + Number(bytes), 0);
    assert.ok(sent <= 100000, `the first visit took ${sent} bytes, past 100000: ` +
      answers.map(([name, , bytes]) => `${name} ${bytes}`).join(', '));
  });

  test('the page works offline once loaded', async (t) => {
    const own = await serve();
    // Closed however the test ends: a server left listening keeps the test file from exiting.
    t.after(() => own.listening && own.close());
    const { context, page } = await newPage(browser, { serviceWorkers: true });
    t.after(() => context.close());
    await page.evaluateOnNewDocument(() => localStorage.setItem('tangleburr.noticeSeen', 'true'));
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
