// A small W3C WebDriver client for WebKitGTK's WebDriver server (WebKitWebDriver), over plain
// HTTP with fetch: a browser whose contexts are WebDriver sessions, each a MiniBrowser of its own
// in a private Xvfb, and pages that answer the part of puppeteer's Page that driver.mjs promises.
//
// Classic WebDriver runs no script before a page's own, which the tests need (to keep the
// service worker away, to answer the flicker notice, to catch the page's errors): each page's
// session goes through an HTTP proxy of its own here, which puts those scripts at the top of
// every HTML document it passes on and hears the page's errors.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

// How long a wait may last before it counts as hung. Every wait is for a state, never for a
// time: the guard only has to outlast the slowest engine on a machine loaded with other runs.
export const hangGuard = 1000 * (Number(process.env.TANGLEBURR_HANG_SECONDS) || 120);

// The WebDriver key value of each key code the tests press (the W3C WebDriver keys table), or
// undefined. Enter is the main one (U+E006); U+E007 is the keypad's.
const special = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE006', NumpadEnter: '\uE007',
  Shift: '\uE008', ShiftLeft: '\uE008', Control: '\uE009', ControlLeft: '\uE009',
  Alt: '\uE00A', AltLeft: '\uE00A', Pause: '\uE00B', Escape: '\uE00C', Space: ' ',
  PageUp: '\uE00E', PageDown: '\uE00F', End: '\uE010', Home: '\uE011', ArrowLeft: '\uE012',
  ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015', Insert: '\uE016',
  Delete: '\uE017', NumpadMultiply: '\uE024', NumpadAdd: '\uE025', NumpadSubtract: '\uE027',
  NumpadDecimal: '\uE028', NumpadDivide: '\uE029', Meta: '\uE03D', MetaLeft: '\uE03D',
  ShiftRight: '\uE050', ControlRight: '\uE051', AltRight: '\uE052', MetaRight: '\uE053',
};
export function webDriverKey(code) {
  if (code in special) {
    return special[code];
  }
  let match = /^Numpad([0-9])$/.exec(code);
  if (match) {
    return String.fromCharCode(0xE01A + Number(match[1]));
  }
  match = /^F([0-9]|1[0-2])$/.exec(code);
  if (match) {
    return String.fromCharCode(0xE030 + Number(match[1]));
  }
  match = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(code);
  if (match) {
    return (match[1] || match[2]).toLowerCase();
  }
  return undefined;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The TCP port that process `pid` listens on, or null while it listens on none: its sockets
// (/proc/PID/fd) found among the listening ones of /proc/net/tcp and tcp6.
function listeningPort(pid) {
  const inodes = new Set();
  try {
    for (const fd of fs.readdirSync(`/proc/${pid}/fd`)) {
      try {
        const inode = /^socket:\[(\d+)\]$/.exec(fs.readlinkSync(`/proc/${pid}/fd/${fd}`));
        if (inode) {
          inodes.add(inode[1]);
        }
      } catch {
        // closed meanwhile
      }
    }
  } catch {
    return null;  // the process is gone
  }
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    let lines = [];
    try {
      lines = fs.readFileSync(table, 'utf8').split('\n').slice(1);
    } catch {
      continue;
    }
    for (const line of lines) {
      const fields = line.trim().split(/\s+/);
      if (fields.length > 9 && fields[3] === '0A' && inodes.has(fields[9])) {
        return parseInt(fields[1].split(':')[1], 16);
      }
    }
  }
  return null;
}

// The X displays that tests may take: TANGLEBURR_DISPLAYS, FIRST-LAST or one number, else
// 1000-1999, far from the :0 to :99 that desktops and xvfb-run take (as tests/live/live_x11.py
// reads it).
export function displayRange(text = process.env.TANGLEBURR_DISPLAYS || '') {
  if (!text.trim()) {
    return [1000, 1999];
  }
  const match = /^\s*(\d+)(?:-(\d+))?\s*$/.exec(text);
  const [first, last] = match ? [Number(match[1]), Number(match[2] ?? match[1])] : [];
  if (!match || first > last || last > 65535) {
    throw new Error(`TANGLEBURR_DISPLAYS=${text}: not FIRST-LAST within 0-65535`);
  }
  return [first, last];
}

// Xvfb on display `number`, ready; or an error, `taken` when another server has the display (its
// lock file, or its socket, perhaps an abstract one from another root's /tmp).
function startXvfbOn(number) {
  const xvfb = spawn('Xvfb', [`:${number}`, '-displayfd', '3', '-screen', '0', '1920x1200x24',
    '-nolisten', 'tcp', '-noreset'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let errors = '';
  xvfb.stderr.on('data', (data) => {
    errors += data;
  });
  return new Promise((resolve, reject) => {
    let said = '';
    xvfb.stdio[3].on('data', (data) => {
      said += data;
      if (said.includes('\n')) {
        resolve({ process: xvfb, display: `:${number}` });
      }
    });
    xvfb.on('error', (error) => reject(new Error(`Xvfb: ${error.message}`)));
    xvfb.on('close', (status) => {
      const error = new Error(`Xvfb :${number} ended (${status}): ${errors.trim()}`);
      error.taken = /already active|already running|listening sockets/.test(errors);
      reject(error);
    });
  });
}

// A private X server on a free display of displayRange(), from a random place in it: Xvfb takes
// a display by its lock file (/tmp/.X<n>-lock, made atomically), and one that another server took
// first, even at the same moment, is passed over for the next. Ended with the browser.
// Without a window manager the keyboard's focus follows X's pointer, which starts in the middle
// of the screen: there, inside a window of the default 1280x720, so that the page has the focus.
// A window larger than the screen (a high pixel ratio) is fine: the tests read the page, not X.
async function startXvfb() {
  const [first, last] = displayRange();
  const count = last - first + 1;
  const start = Math.floor(Math.random() * count);
  let said = 'every display was taken';
  for (let step = 0; step < count; ++step) {
    const number = first + (start + step) % count;
    if (fs.existsSync(`/tmp/.X${number}-lock`) || fs.existsSync(`/tmp/.X11-unix/X${number}`)) {
      continue;
    }
    try {
      return await startXvfbOn(number);
    } catch (error) {
      if (!error.taken) {
        throw error;
      }
      said = error.message;
    }
  }
  throw new Error(`no free X display in ${first}-${last} (TANGLEBURR_DISPLAYS): ${said}`);
}

class WebDriverError extends Error {
  constructor(command, value) {
    super(`WebDriver ${command}: ${value.error}: ${value.message}`);
    this.name = value.error === 'timeout' ? 'TimeoutError' : 'WebDriverError';
    this.error = value.error;
  }
}

// Sends one command to a WebDriver server and gives its value.
async function command(server, method, where, body) {
  const response = await fetch(`${server}${where}`, {
    method,
    headers: { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const { value } = await response.json();
  if (!response.ok) {
    throw new WebDriverError(`${method} ${where.replace(/^\/session\/[^/]+/, '')}`, value);
  }
  return value;
}

// The scripts to run before the page's own, and the hook that sends the page's errors back.
function preamble(scripts) {
  const errors = `(() => {
    const send = (message) => navigator.sendBeacon('/__driver/error', String(message));
    addEventListener('error', (event) => send(event.message));
    addEventListener('unhandledrejection', (event) => send(event.reason?.message ?? event.reason));
  })();`;
  return `<script>${[errors, ...scripts].join('\n').replace(/<\/script/gi, '<\\/script')}</script>`;
}

// An HTTP proxy for one page (the session's proxy, so that each page keeps its address and
// origin): passes every request on and every answer back, with the page's scripts put first in
// each HTML document; when the server is gone, the connection is dropped as the server's would
// be. It hears the page's errors at /__driver/error on any origin.
function startProxy(page) {
  const server = http.createServer((request, response) => {
    const target = new URL(request.url, 'http://unknown');
    if (target.pathname === '/__driver/error' && request.method === 'POST') {
      let text = '';
      request.on('data', (data) => {
        text += data;
      });
      request.on('end', () => {
        response.writeHead(204);
        response.end();
        page.emit('pageerror', new Error(text));
      });
      return;
    }
    const navigation = page.navigation;
    const loading = navigation !== null && navigation.status === null &&
      request.url === navigation.url;
    const headers = { ...request.headers, host: target.host, 'accept-encoding': 'identity' };
    delete headers['proxy-connection'];
    const forwarded = http.request({
      host: target.hostname, port: target.port || 80, path: target.pathname + target.search,
      method: request.method, headers,
    }, (answer) => {
      if (loading) {
        navigation.status = answer.statusCode;
      }
      const answerHeaders = { ...answer.headers };
      if (!/^text\/html/.test(answerHeaders['content-type'] || '')) {
        response.writeHead(answer.statusCode, answerHeaders);
        answer.pipe(response);
        return;
      }
      const parts = [];
      answer.on('data', (data) => parts.push(data));
      answer.on('end', () => {
        const html = Buffer.concat(parts).toString('utf8');
        const scripts = preamble(page.preloads);
        const head = /<head[^>]*>/i.exec(html);
        const body = head ? html.slice(0, head.index + head[0].length) + scripts +
          html.slice(head.index + head[0].length) : scripts + html;
        delete answerHeaders['content-length'];
        delete answerHeaders['transfer-encoding'];
        response.writeHead(answer.statusCode, answerHeaders);
        response.end(body);
      });
    });
    forwarded.on('error', () => response.destroy());
    request.pipe(forwarded);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// Media features as the page's script sees them through matchMedia, for an engine whose
// automation cannot emulate them: [{ name, value }], as puppeteer's emulateMediaFeatures takes
// them. Run before the page's own script; style sheets still see the real ones.
export function emulateMediaFeatures(features) {
  const real = window.matchMedia.bind(window);
  window.matchMedia = (query) => {
    for (const { name, value } of features) {
      const match = new RegExp(`^\\(\\s*${name}\\s*:\\s*([^)]*?)\\s*\\)$`).exec(query.trim());
      if (match) {
        const none = () => {};
        return { media: query, matches: match[1] === value, onchange: null,
          addEventListener: none, removeEventListener: none, addListener: none,
          removeListener: none, dispatchEvent: () => false };
      }
    }
    return real(query);
  };
}

// A touch screen as the page's script sees it (touch points, a coarse pointer without hover),
// for an engine whose automation has none. Run before the page's own script.
export function emulateTouchScreen() {
  Object.defineProperty(Navigator.prototype, 'maxTouchPoints', { configurable: true,
    get: () => 5 });
}
export const touchScreenFeatures = [{ name: 'pointer', value: 'coarse' },
  { name: 'any-pointer', value: 'coarse' }, { name: 'hover', value: 'none' },
  { name: 'any-hover', value: 'none' }];

// A function and its arguments (or an expression) as the body of a WebDriver script, whose
// value is awaited and sent in an array, empty for undefined (which WebDriver would send as null).
const call = (fn, args) => ({
  script: `return Promise.resolve(${typeof fn === 'function' ? `(${fn}).apply(null, arguments)` :
    `(0, eval)(${JSON.stringify(fn)})`}).then((value) => (value === undefined ? [] : [value]));`,
  args,
});

class Keyboard {
  constructor(page) {
    this.page = page;
  }

  perform(actions) {
    return this.page.command('POST', '/actions',
      { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  value(code) {
    const value = webDriverKey(code);
    if (value === undefined) {
      throw new Error(`no WebDriver key for the code ${code}`);
    }
    return value;
  }

  down(code) {
    return this.perform([{ type: 'keyDown', value: this.value(code) }]);
  }

  up(code) {
    return this.perform([{ type: 'keyUp', value: this.value(code) }]);
  }

  press(code) {
    const value = this.value(code);
    return this.perform([{ type: 'keyDown', value }, { type: 'keyUp', value }]);
  }
}

const elementKey = 'element-6066-11e4-a52e-4f735466cecf';

class Element {
  constructor(page, id, selector) {
    this.page = page;
    this.id = id;
    this.selector = selector;
  }

  click() {
    return this.page.command('POST', `/element/${this.id}/click`, {});
  }

  // Picks `file` in a file input.
  uploadFile(file) {
    return this.page.command('POST', `/element/${this.id}/value`, { text: file });
  }

  // The frame of an iframe element: its commands run in the frame's document.
  async contentFrame() {
    return new Frame(this.page, { [elementKey]: this.id });
  }

  isVisible() {
    return this.page.evaluate((s) => {
      const element = document.querySelector(s);
      const box = element?.getBoundingClientRect();
      return Boolean(box && box.width > 0 && box.height > 0 &&
        !['hidden', 'collapse'].includes(getComputedStyle(element).visibility));
    }, this.selector);
  }
}


class Page {
  constructor(server) {
    this.server = server;
    this.session = null;
    this.proxy = null;
    this.preloads = [];
    this.listeners = new Map();
    this.keyboard = new Keyboard(this);
    this.size = null;
    this.navigation = null;  // the address being loaded, and its status once the proxy saw it
  }

  // A session, a MiniBrowser whose every request goes through this page's proxy; with
  // JavaScript off for the pages' own scripts unless `scripts` (WebDriver's still run).
  async start(scripts = true) {
    this.proxy ??= await startProxy(this);
    this.scripts = scripts;
    const created = await command(this.server, 'POST', '/session', {
      capabilities: { alwaysMatch: {
        'webkitgtk:browserOptions': {
          args: ['--automation', ...(scripts ? [] : ['--enable-javascript=false'])],
        },
        proxy: { proxyType: 'manual', httpProxy: `127.0.0.1:${this.proxy.address().port}`,
          noProxy: [] },
      } },
    });
    this.session = created.sessionId;
    return this;
  }

  command(method, where, body) {
    return command(this.server, method, `/session/${this.session}${where}`, body);
  }

  on(event, listener) {
    this.listeners.set(event, [...(this.listeners.get(event) || []), listener]);
    return this;
  }

  emit(event, value) {
    for (const listener of this.listeners.get(event) || []) {
      listener(value);
    }
  }

  async evaluateOnNewDocument(fn, ...args) {
    this.preloads.push(`(${fn}).apply(null, ${JSON.stringify(args)});`);
  }

  // Loads `url`; the answer's status as puppeteer's response gives it. WebDriver gives none: it
  // is the status the proxy saw for the address, or when the load did not reach the network
  // (the service worker answered it), that of the same address fetched by the page, which the
  // worker answers alike.
  async load(url, how) {
    this.navigation = { url: url.replace(/#.*/, ''), status: null };
    await how();
    let status = this.navigation.status;
    if (status === null) {
      status = await this.evaluate(() => fetch(location.href).then((answer) => answer.status));
    }
    return { status: () => status, ok: () => status >= 200 && status < 300 };
  }

  goto(url) {
    return this.load(url, () => this.command('POST', '/url', { url }));
  }

  async reload() {
    return this.load(await this.evaluate(() => location.href),
      () => this.command('POST', '/refresh', {}));
  }

  title() {
    return this.evaluate(() => document.title);
  }

  async evaluate(fn, ...args) {
    try {
      const [value] = await this.command('POST', '/execute/sync', call(fn, args));
      return value;
    } catch (error) {
      if (error.error === 'javascript error') {
        throw new Error(`in the page: ${error.message}`);
      }
      throw error;
    }
  }

  async waitForFunction(fn, { timeout = hangGuard, polling = 50 } = {}, ...args) {
    const end = Date.now() + timeout;
    for (;;) {
      const value = await this.evaluate(fn, ...args);
      if (value) {
        return value;
      }
      if (Date.now() > end) {
        const error = new Error(`Waiting failed: ${timeout}ms exceeded`);
        error.name = 'TimeoutError';
        throw error;
      }
      await sleep(typeof polling === 'number' ? polling : 50);
    }
  }

  async $(selector) {
    const found = await this.command('POST', '/elements',
      { using: 'css selector', value: selector });
    return found.length === 0 ? null : new Element(this, found[0][elementKey], selector);
  }

  async $eval(selector, fn, ...args) {
    return this.evaluate((s, source, ...rest) => {
      const element = document.querySelector(s);
      if (element === null) {
        throw new Error(`no element matches ${s}`);
      }
      return (0, eval)(`(${source})`)(element, ...rest);
    }, selector, fn.toString(), ...args);
  }

  async $$eval(selector, fn, ...args) {
    return this.evaluate((s, source, ...rest) =>
      (0, eval)(`(${source})`)([...document.querySelectorAll(s)], ...rest),
    selector, fn.toString(), ...args);
  }

  async waitForSelector(selector, { visible = false, timeout = hangGuard } = {}) {
    await this.waitForFunction((s, v) => {
      const element = document.querySelector(s);
      if (element === null) {
        return false;
      }
      const box = element.getBoundingClientRect();
      return !v || (box.width > 0 && box.height > 0 &&
        !['hidden', 'collapse'].includes(getComputedStyle(element).visibility));
    }, { timeout }, selector, visible);
    return this.$(selector);
  }

  async click(selector) {
    const element = await this.$(selector);
    if (element === null) {
      throw new Error(`no element matches ${selector}`);
    }
    await element.click();
  }

  // The window sized so that the page's viewport is `width` x `height` CSS pixels; the device
  // pixel ratio and touch stay as the engine has them.
  // The window says its new size at once, the page a moment later: each try waits until the
  // page's size has moved wherever the window's did (read by the driver's scripts, which run
  // where the page's own are turned off) before it corrects by what is still missing.
  async setViewport(viewport) {
    this.size = { ...viewport };
    let { width, height } = viewport;
    for (let tries = 0; tries < 3; ++tries) {
      const window = await this.command('GET', '/window/rect');
      const inner = await this.evaluate(() => [innerWidth, innerHeight]);
      const rect = await this.command('POST', '/window/rect', { width, height });
      const [w, h] = await this.waitForFunction((moved, was) => {
        const now = [innerWidth, innerHeight];
        return now.every((size, i) => !moved[i] || size !== was[i]) && now;
      }, {}, [rect.width !== window.width, rect.height !== window.height], inner);
      if (w === viewport.width && h === viewport.height) {
        return;
      }
      width += viewport.width - w;
      height += viewport.height - h;
    }
    throw new Error(`the page's viewport is not ${viewport.width}x${viewport.height}`);
  }

  viewport() {
    return this.size;
  }

  // JavaScript on or off, in a new session (the page starts blank again, at its size).
  async setJavaScriptEnabled(enabled) {
    if (enabled === this.scripts) {
      return;
    }
    await command(this.server, 'DELETE', `/session/${this.session}`).catch(() => {});
    await this.start(enabled);
    if (this.size !== null) {
      await this.setViewport(this.size);
    }
  }

  emulateMediaFeatures(features) {
    return this.evaluateOnNewDocument(emulateMediaFeatures, features);
  }

  async close() {
    const session = this.session;
    this.session = null;
    if (session !== null) {
      await command(this.server, 'DELETE', `/session/${session}`).catch(() => {});
    }
    if (this.proxy !== null) {
      this.proxy.closeAllConnections?.();
      this.proxy.close();
      this.proxy = null;
    }
    this.ended?.();
    this.ended = null;
  }
}

// An iframe of a page: each command switches the session into the frame and back to the top,
// so that the page's own commands are never in a frame.
class Frame {
  constructor(page, element) {
    this.page = page;
    this.element = element;
  }

  async command(method, where, body) {
    await this.page.command('POST', '/frame', { id: this.element });
    try {
      return await this.page.command(method, where, body);
    } finally {
      await this.page.command('POST', '/frame', { id: null });
    }
  }
}
for (const name of ['evaluate', 'waitForFunction', '$eval', '$$eval']) {
  Frame.prototype[name] = Page.prototype[name];
}

// A WebDriver server, ready; ended by `end()` (and when this process ends). It listens on a
// port that the system chose for it (--port=0), read from its sockets, so that no other
// process can take the port in between. Its MiniBrowser shows pages at the device pixel ratio
// `scale` (GTK's whole-step scale) and takes GTK's settings from `config`.
async function startDriver(driver, display, scale, config) {
  const child = spawn(driver, ['--port=0'], {
    env: { ...process.env, DISPLAY: display, WEBKIT_DISABLE_COMPOSITING_MODE: '1',
      GDK_SCALE: String(scale), XDG_CONFIG_HOME: config },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let said = '';
  child.stderr.on('data', (data) => {
    said += data;
  });
  const end = () => {
    child.kill();
    process.removeListener('exit', end);
  };
  process.once('exit', end);
  // Polled until it listens and says it is ready; the deadline only guards against a hang.
  const deadline = Date.now() + 30000;
  let server = null;
  for (;;) {
    let why = 'it never listened';
    if (child.exitCode === null) {
      const port = server === null ? listeningPort(child.pid) : null;
      if (port !== null) {
        server = `http://127.0.0.1:${port}`;
      }
      if (server !== null) {
        try {
          const status = await command(server, 'GET', '/status');
          if (status.ready !== false) {
            return { server, end };
          }
          why = 'it never said it was ready';
        } catch (error) {
          why = error.message;
        }
      }
    }
    if (child.exitCode !== null || Date.now() > deadline) {
      end();
      throw new Error(`${driver} did not start: ${said || why}`);
    }
    await sleep(20);
  }
}

// An X server and WebKit pages in it. WebKitWebDriver holds one session at a time: each page
// (a context's page) has a server of its own, one MiniBrowser.
// The MiniBrowser's toolbar packed tight, so that its window can be as narrow as a phone's
// (else GTK keeps it at least 447 pixels wide).
const tightToolbar = 'toolbar, headerbar, box, button, entry, image, label ' +
  '{ min-width: 0; min-height: 0; padding: 0; margin: 0; border-width: 0; }\n';

export async function launchWebKit({ driver, scratch }) {
  const xvfb = await startXvfb();
  const config = fs.mkdtempSync(path.join(scratch, 'webkit-'));
  fs.mkdirSync(path.join(config, 'gtk-3.0'));
  fs.writeFileSync(path.join(config, 'gtk-3.0', 'gtk.css'), tightToolbar);
  const endXvfb = () => {
    xvfb.process.kill();
    fs.rmSync(config, { recursive: true, force: true });
  };
  process.once('exit', endXvfb);
  const pages = new Set();
  return {
    async createBrowserContext() {
      const own = new Set();
      return {
        async newPage({ deviceScaleFactor = 1 } = {}) {
          if (!Number.isInteger(deviceScaleFactor)) {
            throw new Error(`WebKitGTK scales by whole steps, not ${deviceScaleFactor}`);
          }
          const { server, end } = await startDriver(driver, xvfb.display, deviceScaleFactor,
            config);
          const page = new Page(server);
          page.ended = end;
          try {
            await page.start();
          } catch (error) {
            page.close();
            throw error;
          }
          own.add(page);
          pages.add(page);
          return page;
        },
        async close() {
          await Promise.all([...own].map((page) => page.close()));
        },
      };
    },
    async version() {
      return 'WebKitGTK';
    },
    async close() {
      await Promise.all([...pages].map((page) => page.close()));
      endXvfb();
      process.removeListener('exit', endXvfb);
    },
  };
}
