// The three browser engines the page is tried in, behind one small page object: goto,
// evaluate(fn, ...args) (fn runs in the page; its value, or its promise's, comes back), waitFor,
// keyDown and keyUp by KeyboardEvent.code, close. Only browsers of the machine are driven, never
// one downloaded:
//   chromium  the machine's Chromium through puppeteer-core (CDP), headless;
//   firefox   Firefox ESR through puppeteer-core over WebDriver BiDi, headless;
//   webkit    WebKitGTK's MiniBrowser through WebKitWebDriver (a W3C WebDriver server, driven by
//             plain HTTP with fetch) in a private Xvfb, since it needs an X display.
//
// Environment: TANGLEBURR_CHROMIUM, TANGLEBURR_FIREFOX, TANGLEBURR_WEBKIT_DRIVER and
// TANGLEBURR_MINIBROWSER name the programs where they are not in the usual places.

import { spawn } from 'node:child_process';
import net from 'node:net';

import puppeteer from 'puppeteer-core';

import { launch as launchChromium } from './driver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A page driven by puppeteer-core (Chromium, Firefox).
class PuppeteerPage {
  constructor(context, page, keyNames) {
    this.context = context;
    this.page = page;
    this.keyNames = keyNames;
  }

  goto(url) {
    return this.page.goto(url);
  }

  evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  async waitFor(fn, args = [], timeout = 30000) {
    await this.page.waitForFunction(fn, { timeout, polling: 50 }, ...args);
  }

  keyDown(code) {
    return this.page.keyboard.down(this.keyNames[code] || code);
  }

  keyUp(code) {
    return this.page.keyboard.up(this.keyNames[code] || code);
  }

  close() {
    return this.context.close();
  }
}

async function startPuppeteer(name) {
  let browser;
  if (name === 'chromium') {
    browser = await launchChromium();
  } else {
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.TANGLEBURR_FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      defaultViewport: null,
    });
  }
  return {
    name,
    async newPage({ width = 1024, height = 768 } = {}) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport({ width, height, deviceScaleFactor: 1 });
      // Over WebDriver BiDi the space bar is its character; the browser gives it its code.
      return new PuppeteerPage(context, page, name === 'firefox' ? { Space: ' ' } : {});
    },
    close: () => browser.close(),
  };
}

// WebDriver's key values for the codes the tests press (the W3C WebDriver key table).
const webDriverKeys = {
  Space: ' ', Escape: '\uE00C', Enter: '\uE007', Tab: '\uE004', Pause: '\uE00B',
  ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
  Numpad2: '\uE01C', Numpad4: '\uE01E', Numpad6: '\uE020', Numpad8: '\uE022',
  KeyA: 'a', KeyS: 's',
};

// A page in a WebDriver session (WebKit).
class WebDriverPage {
  constructor(call, id) {
    this.call = call;
    this.id = id;
  }

  async goto(url) {
    await this.call('POST', `/session/${this.id}/url`, { url });
  }

  async evaluate(fn, ...args) {
    const script = 'const done = arguments[arguments.length - 1];' +
      `Promise.resolve().then(() => (${fn}).apply(null, arguments[0]))` +
      '.then((value) => done({ value: value === undefined ? null : value }),' +
      ' (error) => done({ error: String(error && error.stack || error) }));';
    const result = await this.call('POST', `/session/${this.id}/execute/async`,
      { script, args: [args] });
    if (result.error) {
      throw new Error(`in the page: ${result.error}`);
    }
    return result.value;
  }

  async waitFor(fn, args = [], timeout = 30000) {
    const until = Date.now() + timeout;
    for (;;) {
      if (await this.evaluate(fn, ...args)) {
        return;
      }
      if (Date.now() > until) {
        throw new Error(`waiting for ${fn} timed out`);
      }
      await sleep(50);
    }
  }

  key(code, type) {
    const value = webDriverKeys[code];
    if (value === undefined) {
      throw new Error(`no WebDriver key for ${code}`);
    }
    return this.call('POST', `/session/${this.id}/actions`,
      { actions: [{ type: 'key', id: 'keyboard', actions: [{ type, value }] }] });
  }

  keyDown(code) {
    return this.key(code, 'keyDown');
  }

  keyUp(code) {
    return this.key(code, 'keyUp');
  }

  async close() {
    await this.call('DELETE', `/session/${this.id}`).catch(() => {});
  }
}

const freePort = () => new Promise((resolve, reject) => {
  const probe = net.createServer();
  probe.once('error', reject);
  probe.listen(0, '127.0.0.1', () => {
    const { port } = probe.address();
    probe.close(() => resolve(port));
  });
});

async function startWebKit() {
  // Xvfb picks a free display itself and says which on descriptor 3.
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten',
    'tcp'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) {
        resolve(`:${text.trim()}`);
      }
    });
    xvfb.once('exit', () => reject(new Error('Xvfb did not start')));
  });
  const port = await freePort();
  const env = { ...process.env, DISPLAY: display };
  delete env.WAYLAND_DISPLAY;
  const driver = spawn(process.env.TANGLEBURR_WEBKIT_DRIVER || 'WebKitWebDriver',
    [`--port=${port}`], { env, stdio: 'ignore' });
  const stop = () => {
    driver.kill();
    xvfb.kill();
  };
  const call = async (method, path, body) => {
    const response = await fetch(`http://127.0.0.1:${port}${path}`, {
      method, headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) {
      throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(answer.value).slice(0, 300)}`);
    }
    return answer.value;
  };
  // The server answers once it is up.
  for (let tries = 0; ; ++tries) {
    try {
      await call('GET', '/status');
      break;
    } catch (error) {
      if (tries > 100) {
        stop();
        throw error;
      }
      await sleep(100);
    }
  }
  const binary = process.env.TANGLEBURR_MINIBROWSER ||
    '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
  return {
    name: 'webkit',
    async newPage({ width = 1024, height = 768 } = {}) {
      const session = await call('POST', '/session', { capabilities: { alwaysMatch: {
        'webkitgtk:browserOptions': { binary, args: ['--automation'] } } } });
      const page = new WebDriverPage(call, session.sessionId);
      await call('POST', `/session/${page.id}/window/rect`, { width, height }).catch(() => {});
      return page;
    },
    close: async () => stop(),
  };
}

export function startEngine(name) {
  if (name === 'webkit') {
    return startWebKit();
  }
  if (name === 'chromium' || name === 'firefox') {
    return startPuppeteer(name);
  }
  throw new Error(`no engine ${name}: chromium, firefox or webkit`);
}
