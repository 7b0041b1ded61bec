// The headless browser that the page's tests and tools drive, through puppeteer-core: the
// browser installed on the machine (never one downloaded), a page in a context of its own, and
// the few helpers the tests share.
//
// Environment: TANGLEBURR_CHROMIUM, the browser (else chromium or google-chrome on PATH).

import fs from 'node:fs';
import path from 'node:path';

import puppeteer from 'puppeteer-core';

// The first of `names` that is an executable file on PATH.
function onPath(names) {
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

export function findChromium() {
  const found = process.env.TANGLEBURR_CHROMIUM ||
    onPath(['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']);
  if (!found) {
    throw new Error('no Chromium: install chromium or set TANGLEBURR_CHROMIUM');
  }
  return found;
}

export function launch() {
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

// A page in a browser context of its own, `viewport` CSS pixels large at `deviceScaleFactor`,
// with touch or not; the site's service worker is kept from registering unless `serviceWorkers`,
// so that every load comes from the server.
export async function newPage(browser, { viewport = { width: 1280, height: 720 },
  deviceScaleFactor = 1, hasTouch = false, serviceWorkers = false } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ ...viewport, deviceScaleFactor, hasTouch });
  if (!serviceWorkers) {
    await page.evaluateOnNewDocument(() => {
      delete Navigator.prototype.serviceWorker;
    });
  }
  return { context, page };
}

// Resizes the page, keeping its scale and touch.
export function resize(page, width, height) {
  return page.setViewport({ ...page.viewport(), width, height });
}

export const textContent = (page, selector) => page.$eval(selector, (e) => e.textContent);

export async function isVisible(page, selector) {
  const element = await page.$(selector);
  return element !== null && element.isVisible();
}

// Presses `key` with `modifier` held, as one chord.
export async function chord(page, modifier, key) {
  await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  await page.keyboard.up(modifier);
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
