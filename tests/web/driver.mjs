// The browsers that the page's tests and tools drive, each the one installed on the machine
// (never one downloaded), behind one small interface: launch(engine) gives a browser, newPage() a
// page in a context of its own, and the page answers the part of puppeteer's Page that the tests
// use (goto, reload, evaluate, waitForFunction, waitForSelector, $, $eval, click, keyboard,
// evaluateOnNewDocument, on('pageerror'), close).
//
//   chromium  puppeteer-core over the DevTools protocol
//   firefox   puppeteer-core over WebDriver BiDi (Debian's firefox-esr, headless, a profile of
//             its own)
//   webkit    WebKitGTK's WebDriver server (WebKitWebDriver) and its MiniBrowser, driven over
//             plain W3C WebDriver (webdriver.mjs) in a private Xvfb
//
// Keys are named by their `code` (ArrowUp, Numpad8, Space, Escape, KeyA), as the page reads them,
// in every engine.
//
// Environment: TANGLEBURR_ENGINE, the engine (chromium unless set); TANGLEBURR_CHROMIUM, the
// Chromium (else chromium or google-chrome on PATH); TANGLEBURR_FIREFOX, the Firefox (else
// firefox-esr or firefox on PATH); TANGLEBURR_WEBKIT_DRIVER, the WebKit WebDriver server (else
// WebKitWebDriver on PATH); TANGLEBURR_SCRATCH, the folder for profiles (else the system's
// temporary folder); TANGLEBURR_AUTOMATION_LACKS, commands (comma-separated) that the driver
// answers itself as a browser without them would, to try its way round them (optionalCommands).

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import puppeteer, { ProtocolError } from 'puppeteer-core';

import { emulateMediaFeatures, emulateTouchScreen, hangGuard, launchWebKit, touchScreenFeatures,
  webDriverKey } from './webdriver.mjs';

export const engines = ['chromium', 'firefox', 'webkit'];
export const engine = process.env.TANGLEBURR_ENGINE || 'chromium';
if (!engines.includes(engine)) {
  throw new Error(`TANGLEBURR_ENGINE=${engine}: not one of ${engines.join(', ')}`);
}

// What an engine's automation cannot do, each with the reason a test that needs it is skipped;
// to these launch() adds what the browser's version turns out to lack (optionalCommands).
const gaps = {
  chromium: {},
  firefox: {
    backpressure: 'Firefox reads a response ahead of the page without bound',
  },
  webkit: {
    touch: 'WebKitGTK\'s WebDriver, built without touch interactions (as WPE\'s is), ' +
      'dispatches a touch pointer\'s actions as a mouse\'s: the page sees no touch',
    backpressure: 'WebKit reads a response ahead of the page without bound',
    httpcache: 'WebKitGTK\'s automation session keeps no HTTP cache: each fetch reaches the ' +
      'server, the page\'s and the service worker\'s alike',
  },
};

// Commands of an engine's automation that a version of the browser may lack, each tried once
// when the browser starts. One that answers "unknown command" (or "unsupported operation") is a
// gap from then on: either what sends it goes on without it (`without`: the driver answers it
// as done, and says so once), or it takes a feature away (`feature`), and the tests that need
// that feature are skipped with the reason (unsupported()).
const optionalCommands = {
  firefox: [
    // Puppeteer sends it with every viewport; no test needs a screen orientation (Firefox ESR
    // 140 has no such command).
    { command: 'emulation.setScreenOrientationOverride',
      params: (context) => ({ contexts: [context], screenOrientation: null }),
      without: 'viewports are set without a screen orientation, which no test needs' },
    { command: 'emulation.setScriptingEnabled',
      params: (context) => ({ contexts: [context], enabled: null }),
      feature: 'scripting', reason: 'cannot turn JavaScript off' },
  ],
};

const lacksCommand = (error) => error instanceof ProtocolError &&
  /unknown command|unsupported operation/.test(error.message);

// The connection of a puppeteer browser, answering for the commands it lacks: first those named
// in TANGLEBURR_AUTOMATION_LACKS, refused as a browser without them refuses them; then those
// found missing that may be left out, answered as done.
function answerForLackingCommands(connection, leftOut) {
  const pretended = new Set((process.env.TANGLEBURR_AUTOMATION_LACKS || '').split(',')
    .map((name) => name.trim()).filter(Boolean));
  const send = connection.send.bind(connection);
  connection.send = (method, ...rest) => {
    if (leftOut.has(method)) {
      return Promise.resolve({ type: 'success', id: 0, result: {} });
    }
    if (pretended.has(method)) {
      return Promise.reject(new ProtocolError(`Protocol error (${method}): unknown command ` +
        `${method} (TANGLEBURR_AUTOMATION_LACKS)`));
    }
    return send(method, ...rest);
  };
}

// Tries the engine's optional commands once, in a page of its own, and notes what is lacking.
async function findLackingCommands(name, browser) {
  const leftOut = new Set();
  answerForLackingCommands(browser.connection, leftOut);
  const context = await browser.createBrowserContext();
  try {
    const page = await context.newPage();
    const id = page.mainFrame().browsingContext.id;
    for (const optional of optionalCommands[name] || []) {
      try {
        await browser.connection.send(optional.command, optional.params(id));
      } catch (error) {
        if (!lacksCommand(error)) {
          throw error;
        }
        const lacking = `${await browser.version()} over WebDriver BiDi has no ${optional.command}`;
        if (optional.without) {
          leftOut.add(optional.command);
          noteOnce(`${name}: ${lacking}: ${optional.without}`);
        } else {
          gaps[name][optional.feature] = `${lacking}: it ${optional.reason}`;
        }
      }
    }
  } finally {
    await context.close();
  }
}

const noted = new Set();
function noteOnce(text) {
  if (!noted.has(text)) {
    noted.add(text);
    console.log(text);
  }
}

// False when the engine can do every one of `features`, else why not: as a test's `skip`, it
// skips the test with that message. The features: touch (touch input: taps and touches; a touch
// screen as the page sees it, newPage's hasTouch, every engine gives), scale (a device pixel
// ratio), frames (a test enters an iframe), scripting (JavaScript turned off), backpressure (a
// server sees that the page stopped reading a response), httpcache (the browser's HTTP cache
// keeps what the page fetched). What launch() finds lacking counts once the browser has started:
// the page's tests start it before they are defined.
export function unsupported(...features) {
  const reasons = features.map((feature) => gaps[engine][feature]).filter(Boolean);
  return reasons.length === 0 ? false : `${engine}: ${reasons.join('; ')}`;
}

// The first of `names` that is an executable file on PATH.
export function onPath(names) {
  for (const name of names) {
    for (const folder of (process.env.PATH || '').split(path.delimiter)) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

function find(variable, names, what) {
  const found = process.env[variable] || onPath(names);
  if (!found) {
    throw new Error(`no ${what}: install ${names[0]} or set ${variable}`);
  }
  return found;
}

export const findChromium = () => find('TANGLEBURR_CHROMIUM',
  ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable'], 'Chromium');

// The folder for the browsers' profiles and settings.
function scratchParent() {
  const parent = process.env.TANGLEBURR_SCRATCH || os.tmpdir();
  fs.mkdirSync(parent, { recursive: true });
  return parent;
}
// A fresh folder for a browser's profile, removed when the browser closes.
const scratchFolder = (prefix) => fs.mkdtempSync(path.join(scratchParent(), prefix));

async function launchChromium() {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  // Chromium's sandbox stays on, except as root, where Chromium cannot start with it.
  if (process.getuid?.() === 0) {
    args.push('--no-sandbox');
  }
  return puppeteer.launch({
    browser: 'chrome',
    executablePath: findChromium(),
    headless: true,
    defaultViewport: null,
    args,
  });
}

// Firefox 153's BiDi emulates no touch screen for a context (no emulation.setTouchOverride), but
// takes touch actions: a page that needs a touch screen opens in a second Firefox whose prefs
// give it one (touch points, touch events, a coarse pointer), launched the first time one asks.
const touchScreenPrefs = {
  'dom.maxtouchpoints.testing.value': 5,
  'dom.w3c_touch_events.enabled': 1,
  'ui.primaryPointerCapabilities': 1,  // coarse, no hover
  'ui.allPointerCapabilities': 1,
};

async function launchFirefox({ touch = false } = {}) {
  const profile = scratchFolder('firefox-');
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: find('TANGLEBURR_FIREFOX', ['firefox-esr', 'firefox'], 'Firefox'),
    headless: true,
    defaultViewport: null,
    userDataDir: profile,
    extraPrefsFirefox: {
      // Nothing fetched from elsewhere than the page's server.
      'app.update.enabled': false,
      'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
      // Full screen at once, without its transition.
      'full-screen-api.transition-duration.enter': '0 0',
      'full-screen-api.transition-duration.leave': '0 0',
      'full-screen-api.warning.timeout': 0,
      ...(touch ? touchScreenPrefs : {}),
    },
  });
  try {
    await findLackingCommands('firefox', browser);
  } catch (error) {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  let withTouch = null;
  if (!touch) {
    browser.withTouch = () => {
      withTouch ??= launchFirefox({ touch: true });
      return withTouch;
    };
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await Promise.all([close(), withTouch?.then((other) => other.close())]);
    } finally {
      fs.rmSync(profile, { recursive: true, force: true });
    }
  };
  return browser;
}

// The browser of `name` (the engine in TANGLEBURR_ENGINE unless given), headless.
export function launch(name = engine) {
  switch (name) {
    case 'chromium':
      return launchChromium();
    case 'firefox':
      return launchFirefox();
    case 'webkit':
      return launchWebKit({
        driver: find('TANGLEBURR_WEBKIT_DRIVER', ['WebKitWebDriver'], 'WebKitWebDriver'),
        scratch: scratchParent(),
      });
    default:
      throw new Error(`no engine ${name}`);
  }
}

// Keys by code for puppeteer's BiDi keyboard, which knows some codes (ArrowUp, KeyA) but not all
// (Space), and takes Enter for the keypad's: the WebDriver key value of each code instead.
function keysByCode(page) {
  const keyboard = page.keyboard;
  const value = (code) => webDriverKey(code) ?? code;
  Object.defineProperty(page, 'keyboard', {
    value: {
      down: (code, options) => keyboard.down(value(code), options),
      up: (code) => keyboard.up(value(code)),
      press: (code, options) => keyboard.press(value(code), options),
      type: (text, options) => keyboard.type(text, options),
      sendCharacter: (text) => keyboard.sendCharacter(text),
    },
  });
  return page;
}

// A page in a browser context of its own, `viewport` CSS pixels large at `deviceScaleFactor`,
// on a touch screen or not; the site's service worker is kept from registering unless
// `serviceWorkers`, so that every load comes from the server. The touch screen is Chromium's
// emulation, a second Firefox whose prefs give one, or in WebKit, whose automation has none,
// what the page's script is told (touch points, a coarse pointer), as with media features.
export async function newPage(browser, { viewport = { width: 1280, height: 720 },
  deviceScaleFactor = 1, hasTouch = false, serviceWorkers = false } = {}) {
  const touchBrowser = hasTouch && browser.withTouch ? await browser.withTouch() : null;
  const context = await (touchBrowser ?? browser).createBrowserContext();
  const page = await context.newPage(engine === 'webkit' ? { deviceScaleFactor } : undefined);
  page.setDefaultTimeout?.(hangGuard);
  // Touch emulated by the automation: Chromium's (a touch browser has it already).
  await page.setViewport({ ...viewport, deviceScaleFactor,
    hasTouch: hasTouch && engine === 'chromium' });
  if (!serviceWorkers) {
    await page.evaluateOnNewDocument(() => {
      delete Navigator.prototype.serviceWorker;
    });
  }
  if (hasTouch && engine === 'webkit') {
    await page.evaluateOnNewDocument(emulateTouchScreen);
    await page.evaluateOnNewDocument(emulateMediaFeatures, touchScreenFeatures);
  }
  if (engine === 'firefox') {
    keysByCode(page);
    // Puppeteer emulates media features over CDP only: for the page's script, matchMedia.
    page.emulateMediaFeatures = (features) =>
      page.evaluateOnNewDocument(emulateMediaFeatures, features);
  }
  return { context, page };
}

// Resizes the page, keeping its scale and touch.
export function resize(page, width, height) {
  return page.setViewport({ ...page.viewport(), width, height });
}

export const textContent = (page, selector) => page.$eval(selector, (e) => e.textContent);

// Whether `selector` names an element with a box that is not empty and not hidden (as
// puppeteer's isVisible).
export const isVisible = (page, selector) => page.evaluate((s) => {
  const element = document.querySelector(s);
  if (element === null) {
    return false;
  }
  const box = element.getBoundingClientRect();
  return box.width > 0 && box.height > 0 &&
    !['hidden', 'collapse'].includes(getComputedStyle(element).visibility);
}, selector);

// Presses `key` with `modifier` held, as one chord.
export async function chord(page, modifier, key) {
  await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  await page.keyboard.up(modifier);
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
