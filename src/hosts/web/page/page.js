// The page around the game: the canvas it is shown on, the keyboard, the buttons, full screen,
// demos opened and saved, touch controls, and window.tangleburr for tests and tools. The game
// itself, its host and its records are in tangleburr.js and tangleburr.wasm, reached through the
// tangleburr_* functions of page.cpp; a run is one call to tangleburr_run, which sleeps in the
// game's pauses and waits while the page goes on.
'use strict';

(async () => {
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const panel = $('panel');
  const note = $('note');

  // What the page shows instead of the game: a message, with the button for a new run or not.
  const showPanel = (text, offerRun) => {
    $('panel-text').textContent = text;
    $('again').hidden = !offerRun;
    panel.hidden = false;
    if (offerRun) {
      $('again').focus();
    }
  };
  let noteTimer = 0;
  const showNote = (text, seconds = 6) => {
    note.textContent = text;
    note.hidden = false;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { note.hidden = true; }, seconds * 1000);
  };

  let M;
  try {
    M = await createTangleburr();
  } catch (error) {
    showPanel(`tangleburr: cannot start: ${error.message || error}`, false);
    return;
  }
  const page = M._tangleburr_page();

  // Strings into the module's memory for one call, and back out.
  const withString = (text, use) => {
    const size = M.lengthBytesUTF8(text) + 1;
    const pointer = M._malloc(size);
    M.stringToUTF8(text, pointer, size);
    try {
      return use(pointer);
    } finally {
      M._free(pointer);
    }
  };
  const withOptionalString = (text, use) => (text === null ? use(0) : withString(text, use));
  const withBytes = (bytes, use) => {
    const pointer = M._malloc(Math.max(bytes.length, 1));
    M.HEAPU8.set(bytes, pointer);
    try {
      return use(pointer);
    } finally {
      M._free(pointer);
    }
  };

  // The query: tod and pace as the command line's --time-of-day and --pace, demo a demo's URL.
  const query = new URLSearchParams(location.search);
  const settingsMessage = withOptionalString(query.get('tod'), (tod) =>
    withOptionalString(query.get('pace'), (pace) =>
      M.UTF8ToString(M._tangleburr_configure(page, tod, pace))));
  if (settingsMessage) {
    showPanel(settingsMessage, false);
    return;
  }

  // The picture: the canvas covers the viewport in device pixels; the module fits the 4:3
  // picture into it with the sharp scaler and hands over the rows that changed. A frame is drawn
  // when the game may have drawn (the module says so as its run sleeps), when the canvas changes
  // size and when a run ends; the canvas keeps the picture in between.
  let width = 0;
  let height = 0;
  let firstFrame = true;
  let framePending = false;
  const draw = () => {
    framePending = false;
    if (width <= 0 || height <= 0) {
      return;
    }
    const frame = M._tangleburr_frame(page, width, height);
    if (!frame) {
      return;
    }
    const [pixels, rowWidth, first, end, left, top] = M.HEAP32.subarray(frame >> 2, (frame >> 2) + 6);
    const rows = end - first;
    const data = new Uint8ClampedArray(M.HEAPU8.buffer, pixels, rowWidth * rows * 4);
    context.putImageData(new ImageData(data, rowWidth, rows), left, top + first);
    if (firstFrame) {
      firstFrame = false;
      performance.mark('tangleburr-first-frame');
    }
  };
  const requestFrame = () => {
    if (!framePending) {
      framePending = true;
      requestAnimationFrame(draw);
    }
  };
  M.tangleburrFrameDue = requestFrame;
  const resize = (w, h) => {
    if (w > 0 && h > 0 && (w !== canvas.width || h !== canvas.height)) {
      canvas.width = w;
      canvas.height = h;
    }
    width = w;
    height = h;
    requestFrame();
  };
  resize(Math.round(canvas.clientWidth * devicePixelRatio),
    Math.round(canvas.clientHeight * devicePixelRatio));
  const observer = new ResizeObserver((entries) => {
    const entry = entries[entries.length - 1];
    const w = Math.round(entry.contentRect.width * devicePixelRatio);
    const h = Math.round(entry.contentRect.height * devicePixelRatio);
    // The device pixels exactly, where the browser tells them; it can be off when the page's
    // scale is emulated (developer tools), and then the CSS size times the ratio stands.
    const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    if (box && Math.abs(box.inlineSize - w) <= 1 && Math.abs(box.blockSize - h) <= 1) {
      resize(box.inlineSize, box.blockSize);
    } else {
      resize(w, h);
    }
  });
  try {
    observer.observe(canvas, { box: 'device-pixel-content-box' });
  } catch {
    observer.observe(canvas);
  }

  // Runs, one at a time: a new one stops the one going on first.
  let running = null;
  let runNumber = 0;
  let ended = false;
  const run = async (watch) => {
    const number = ++runNumber;
    if (running) {
      M._tangleburr_stop(page);
      wakeRun();
      await running.catch(() => {});
    }
    if (number !== runNumber) {
      return;  // yet another run was asked for meanwhile
    }
    panel.hidden = true;
    ended = false;
    const current = M.ccall('tangleburr_run', 'number', ['number', 'number'],
      [page, watch ? 1 : 0], { async: true });
    running = current;
    defineInterface();
    let message = '';
    try {
      await current;
      message = M.UTF8ToString(M._tangleburr_message(page));
    } catch (error) {
      message = `tangleburr: ${error.message || error}`;
    }
    if (number !== runNumber) {
      return;
    }
    running = null;
    ended = true;
    requestFrame();  // the run's last picture
    showPanel(message || (watch ? 'The demo has ended: the program has ended.' :
      'The program has ended.'), true);
  };
  $('again').addEventListener('click', () => run(false));
  $('new-run').addEventListener('click', () => run(false));

  let interfaceDefined = false;
  const defineInterface = () => {
    if (interfaceDefined) {
      return;
    }
    interfaceDefined = true;
    window.tangleburr = Object.freeze({
      trace: () => M.UTF8ToString(M._tangleburr_trace(page), M._tangleburr_trace_length(page)),
      demo: () => M.UTF8ToString(M._tangleburr_demo(page)),
      get ticks() { return M._tangleburr_ticks(page); },
      get ended() { return ended; },
    });
  };

  // Full screen: the button, Alt+Enter and F11. Escape reaches the game in full screen only
  // where the browser lets the page lock it.
  const toggleFullScreen = async () => {
    if (document.fullscreenElement) {
      await document.exitFullscreen().catch(() => {});
      return;
    }
    const root = document.documentElement;
    if (!root.requestFullscreen) {
      showNote('This browser offers no full screen to pages.');
      return;
    }
    try {
      await root.requestFullscreen({ navigationUI: 'hide' });
    } catch (error) {
      showNote(`Full screen was refused: ${error.message || error}`);
      return;
    }
    try {
      await navigator.keyboard.lock(['Escape']);
      showNote('Full screen: Escape goes to the game. Hold Escape down to leave full screen.');
    } catch {
      showNote('Full screen: this browser keeps Escape to leave full screen, so there Escape ' +
        'does not reach the game. Leave with Alt+Enter or F11, or press Escape again once out.',
        10);
    }
  };
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) {
      navigator.keyboard.unlock();
    }
  });
  $('full').addEventListener('click', toggleFullScreen);

  // A run asleep in a wait (for a key, or for the tab to be shown) is woken when that may have
  // come, once the event's handler is done.
  const wakeRun = () => {
    const wake = M.tangleburrWake;
    if (wake) {
      queueMicrotask(wake);
    }
  };

  // The keyboard, by physical key: the module turns KeyboardEvent.code into set-1 bytes. Keys
  // of the game are kept from the page, except with Ctrl or Cmd, whose shortcuts stay the
  // browser's.
  const key = (code, down, repeat) => {
    const action = withString(code, (name) =>
      M._tangleburr_key(page, name, down ? 1 : 0, repeat ? 1 : 0));
    wakeRun();
    return action;
  };
  const onKey = (event, down) => {
    if (event.isComposing) {
      return;
    }
    const action = key(event.code, down, event.repeat);
    if (action === 2) {
      event.preventDefault();
      if (down) {
        toggleFullScreen();
      }
    } else if (action === 1 && running && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
    }
  };
  window.addEventListener('keydown', (event) => onKey(event, true));
  window.addEventListener('keyup', (event) => onKey(event, false));
  // Losing the focus or hiding the tab releases the keys held; a hidden tab stops the clock.
  window.addEventListener('blur', () => {
    M._tangleburr_release_keys(page);
    wakeRun();
  });
  const noteVisibility = () => {
    const hidden = document.visibilityState === 'hidden';
    M._tangleburr_set_hidden(page, hidden ? 1 : 0);
    if (hidden) {
      M._tangleburr_release_keys(page);
    }
    wakeRun();
  };
  document.addEventListener('visibilitychange', noteVisibility);
  noteVisibility();
  // The buttons take no focus, so that Space and Enter go to the game rather than to them.
  for (const button of document.querySelectorAll('#bar button, #touch button')) {
    button.addEventListener('mousedown', (event) => event.preventDefault());
  }

  // Touch: the arrows and Escape on screen, and a tap on the picture for a key (Space) on the
  // title screen. A tap is shorter than a tick, so its release waits until a tick has read the
  // press (or a moment, in a wait).
  const touchKey = (element, code) => {
    let pending = null;
    const release = () => {
      if (pending) {
        clearTimeout(pending.timer);
        pending = null;
        key(code, false, false);
      }
    };
    element.addEventListener('pointerdown', (event) => {
      if (element === canvas && event.pointerType !== 'touch') {
        return;
      }
      event.preventDefault();
      release();
      key(code, true, false);
      const ticks = M._tangleburr_ticks(page);
      const since = performance.now();
      pending = { armed: false, timer: 0 };
      const check = () => {
        if (!pending) {
          return;
        }
        if (pending.armed && (M._tangleburr_ticks(page) !== ticks ||
            performance.now() - since > 250 || !running)) {
          release();
        } else {
          pending.timer = setTimeout(check, 5);
        }
      };
      pending.timer = setTimeout(check, 5);
      const lift = () => {
        if (pending) {
          pending.armed = true;
        }
        element.removeEventListener('pointerup', lift);
        element.removeEventListener('pointercancel', lift);
      };
      element.addEventListener('pointerup', lift);
      element.addEventListener('pointercancel', lift);
    });
    element.addEventListener('contextmenu', (event) => event.preventDefault());
  };
  if (navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches) {
    $('touch').hidden = false;
    for (const button of document.querySelectorAll('#touch button')) {
      touchKey(button, button.dataset.code);
    }
    touchKey(canvas, 'Space');
  }

  // Demos: every run is recorded; a demo file is watched at the pace, from the file picker, a
  // file dropped on the page or the demo query.
  $('save').addEventListener('click', () => {
    const text = M.UTF8ToString(M._tangleburr_demo(page));
    if (!text) {
      return;
    }
    const stamp = new Date().toISOString().replace(/[-:]/g, '').replace('T', '-').slice(0, 15);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    link.download = `tangleburr-${stamp}.demo`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  });
  // Reads the demo's bytes; false, with the command line's message shown, when it is bad.
  const openDemo = (bytes, name) => {
    const message = withBytes(bytes, (pointer) => withString(name, (text) =>
      M.UTF8ToString(M._tangleburr_open_demo(page, pointer, bytes.length, text))));
    if (message) {
      if (running) {
        showNote(message, 12);
      } else {
        showPanel(message, interfaceDefined);
      }
      return false;
    }
    run(true);
    return true;
  };
  const openFile = async (file) => openDemo(new Uint8Array(await file.arrayBuffer()), file.name);
  $('open').addEventListener('click', () => $('file').click());
  $('file').addEventListener('change', () => {
    const file = $('file').files[0];
    $('file').value = '';
    if (file) {
      openFile(file);
    }
  });
  let dragDepth = 0;
  window.addEventListener('dragenter', (event) => {
    event.preventDefault();
    dragDepth += 1;
    $('drop').hidden = false;
  });
  window.addEventListener('dragleave', () => {
    dragDepth = Math.max(dragDepth - 1, 0);
    $('drop').hidden = dragDepth > 0 ? false : true;
  });
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    dragDepth = 0;
    $('drop').hidden = true;
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) {
      openFile(file);
    }
  });

  // The first run: the demo of the query, or live play.
  const demoUrl = query.get('demo');
  if (demoUrl !== null) {
    let bytes;
    try {
      const response = await fetch(demoUrl);
      if (!response.ok) {
        throw new Error(`${response.status} ${response.statusText}`.trim());
      }
      bytes = new Uint8Array(await response.arrayBuffer());
    } catch (error) {
      showPanel(`tangleburr: ${demoUrl}: cannot open: ${error.message || error}`, false);
      return;
    }
    openDemo(bytes, demoUrl);
  } else {
    run(false);
  }

  // Offline once loaded: the service worker keeps the site's files.
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    const register = () => navigator.serviceWorker.register('sw.js').catch(() => {});
    if (document.readyState === 'complete') {
      register();
    } else {
      window.addEventListener('load', register);
    }
  }
})();
