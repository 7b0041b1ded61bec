// The page around the game: its layout (the picture fitted into the room the controls leave),
// the canvas it is shown on, the keyboard and what keeps stray keys from the game, the controls
// bar, the overlays (start, paused, the run's end), the dialogs (help, menu, the flicker
// notice), full screen, the touch pad, demos opened and saved, the best scores, and
// window.tangleburr for tests and tools. The game itself, its host and its records are in
// tangleburr.js and tangleburr.wasm, reached through the tangleburr_* functions of page.cpp; a
// run is one call to tangleburr_run, which sleeps in the game's pauses and waits while the page
// goes on.
'use strict';

(async () => {
  const $ = (id) => document.getElementById(id);
  const app = $('app');
  const stage = $('stage');
  const canvas = $('screen');
  const overlay = $('overlay');
  const side = $('side');
  const pad = $('pad');
  // Desynchronized: the canvas's frames go to the display by themselves rather than through the
  // page's layers, which a browser compositing in software otherwise redraws from the canvas at
  // every frame (a third of the page's CPU in play, in Chromium). What the canvas holds is the
  // same; a browser that has no such canvas ignores it.
  const context = canvas.getContext('2d', { alpha: false, desynchronized: true });
  const panel = $('panel');

  // Choices remembered between visits, under tangleburr.* in local storage; a browser that keeps
  // nothing just forgets them.
  const store = {
    get(name, fallback) {
      try {
        const value = localStorage.getItem(`tangleburr.${name}`);
        return value === null ? fallback : JSON.parse(value);
      } catch {
        return fallback;
      }
    },
    set(name, value) {
      try {
        localStorage.setItem(`tangleburr.${name}`, JSON.stringify(value));
        return true;
      } catch {
        return false;
      }
    },
  };

  // The score board that the player named in the menu, if any (see "The score board" below).
  const boardAddress = (text) => {
    try {
      const url = new URL(text);
      if ((url.protocol === 'http:' || url.protocol === 'https:') && !url.username &&
          !url.password && !url.search && !url.hash) {
        return url.href.replace(/\/+$/, '');
      }
    } catch {
      // not an address
    }
    return null;
  };
  let board = boardAddress(String(store.get('board', '')));
  let player = String(store.get('player', '')).slice(0, 32);
  // The card over the picture at the run's end (or instead of a run): a message, with the
  // buttons for a new run and to save the demo, or none.
  const showPanel = (text, offerRun, offerSave = offerRun) => {
    $('panel-text').textContent = text;
    $('again').hidden = !offerRun;
    $('end-save').hidden = !offerSave;
    $('end-send').hidden = !offerSave || !board;
    panel.hidden = false;
    if (offerRun && !dialogOpen()) {
      $('again').focus({ preventScroll: true });
    }
  };
  // A passing note in the status line, beside the picture, never over it.
  let noteText = '';
  let noteTimer = 0;
  const showNote = (text, seconds = 6) => {
    noteText = text;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => {
      noteText = '';
      refresh();
    }, seconds * 1000);
    refresh();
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

  // ---- Layout ----------------------------------------------------------------------------
  // Three boxes that never overlap: the stage (the canvas, with the picture fitted in it), the
  // side (the controls bar, the status line, the best score) and, on touch screens, the pad.
  // Side by side (pad | stage | side) or stacked (side / stage / pad), whichever shows the
  // larger picture; so a phone held sideways has the pad beside the picture, upright below it.
  const touch = navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
  pad.hidden = !touch;
  const gap = 6;
  const scaleModes = ['fit', 'integer', 'square'];
  let scaleMode = scaleModes.includes(store.get('scale', 'fit')) ? store.get('scale', 'fit') : 'fit';
  // The turning (absolute, two keys, one switch) and the pad's size and side, set in Controls.
  const turnings = ['absolute', 'two-keys', 'one-switch'];
  const padSizes = { small: 0.8, medium: 1, large: 1.3 };
  let turning = turnings.includes(store.get('turning')) ? store.get('turning') : 'absolute';
  let padChoice = { size: 'medium', hand: 'auto', ...store.get('pad', {}) };
  if (!(padChoice.size in padSizes) || !['auto', 'left', 'right'].includes(padChoice.hand)) {
    padChoice = { size: 'medium', hand: 'auto' };
  }

  // The picture's box in a canvas of w x h device pixels, as the desktop's window places it
  // (picture/picture.h): fit, the largest 4:3 box; integer, whole steps across and down
  // nearest 4:3; square, the largest 8:5 box (square pixels).
  const pictureBox = (mode, w, h) => {
    const placed = M._tangleburr_place_picture(page, scaleModes.indexOf(mode), w, h) >> 2;
    const [x, y, width, height] = M.HEAP32.subarray(placed, placed + 4);
    return { x, y, width, height };
  };
  // The 4:3 picture that a box of w x h CSS pixels would show, for comparing layouts.
  const fittedArea = (w, h) => (w <= 0 || h <= 0 ? 0 : Math.min(w, h * 4 / 3) * Math.min(h, w * 3 / 4));

  const probe = document.createElement('div');
  probe.style.cssText = 'position:fixed;visibility:hidden;pointer-events:none;' +
    'padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) ' +
    'env(safe-area-inset-left)';
  document.body.appendChild(probe);
  const place = (element, x, y, w, h) => {
    element.style.left = `${x}px`;
    element.style.top = `${y}px`;
    element.style.width = `${Math.max(w, 0)}px`;
    element.style.height = h === null ? 'auto' : `${Math.max(h, 0)}px`;
  };
  let padButton = 44;
  let portraitHint = false;
  let sideHeight = 0;  // of the side row, stacked
  const layout = () => {
    const style = getComputedStyle(probe);
    const inset = (side) => parseFloat(style[`padding${side}`]) || 0;
    const x0 = inset('Left');
    const y0 = inset('Top');
    const w = document.documentElement.clientWidth - x0 - inset('Right');
    const h = document.documentElement.clientHeight - y0 - inset('Bottom');
    const factor = padSizes[padChoice.size];
    padButton = touch ? Math.max(44, Math.min(64 * factor,
      Math.floor(Math.min(w, h) / 6.5 * factor))) : 0;
    const cross = touch ? 3 * padButton + 8 : 0;

    // Side by side: the side column takes what the full-height picture leaves, within limits.
    const padWidth = touch ? cross : 0;
    const sideWidth = Math.max(112, Math.min(260,
      Math.floor(w - padWidth - 2 * gap - h * 4 / 3)));
    const besideWidth = w - sideWidth - gap - (touch ? padWidth + gap : 0);
    // Stacked: the side row as high as its contents at the full width, with room kept for the
    // rows that come and go (the best score, the share link; watching, the slider and its
    // line), so that the picture does not move when one appears; unless that room would cost
    // the picture more than a tenth of its width (a short window), where the rows take it
    // when they come.
    app.dataset.layout = 'stack';
    app.classList.toggle('compact', w < 640);
    side.style.minHeight = '';
    place(side, x0, y0, w, null);
    const padHeight = touch ? cross : 0;
    const heightLeft = (above) => h - above - gap - (touch ? padHeight + gap : 0);
    const widthLeft = (above) => Math.min(w, Math.max(heightLeft(above), 0) * 4 / 3);
    const plainHeight = side.offsetHeight;
    app.classList.add('reserve');
    app.classList.toggle('reserve-viewer', running !== null && watched);
    const reservedHeight = side.offsetHeight;
    app.classList.remove('reserve', 'reserve-viewer');
    sideHeight = widthLeft(reservedHeight) >= 0.9 * widthLeft(plainHeight) ? reservedHeight :
      plainHeight;
    const stackedHeight = heightLeft(sideHeight);

    const besides = fittedArea(besideWidth, h) > fittedArea(w, stackedHeight);
    if (besides) {
      app.dataset.layout = 'side';
      app.classList.toggle('compact', sideWidth < 200);
      // The pad at the left (pad | stage | side), or for a right hand at the right
      // (side | stage | pad).
      const padRight = touch && padChoice.hand === 'right';
      const stageX = x0 + (touch ? (padRight ? sideWidth : padWidth) + gap : 0);
      place(stage, stageX, y0, besideWidth, h);
      place(side, padRight ? x0 : stageX + besideWidth + gap, y0, sideWidth, h);
      if (touch) {
        place(pad, padRight ? stageX + besideWidth + gap : x0, y0, padWidth, h);
      }
    } else {
      side.style.minHeight = `${sideHeight}px`;
      place(stage, x0, y0 + sideHeight + gap, w, stackedHeight);
      if (touch) {
        place(pad, x0, y0 + h - padHeight, w, padHeight);
      }
    }
    if (touch) {
      placePad(besides, besides ? padWidth : w, besides ? h : padHeight);
    }
    const stageWidth = besides ? besideWidth : w;
    const stageHeight = besides ? h : stackedHeight;
    const pictureWidth = Math.min(stageWidth, stageHeight * 4 / 3);
    portraitHint = touch && h > w && pictureWidth < w / 2;
    refresh();
  };
  // The pad's arrows as a cross, and Esc apart from them: above the cross beside the picture,
  // below it the cross at the right and Esc at the far left, or the other way round for a left
  // hand. Turning by two keys the cross's room holds two buttons, Left and Right; by one switch,
  // one: Right.
  const placePad = (besides, w, h) => {
    const b = padButton;
    const step = b + 4;
    const cross = 3 * b + 8;
    const leftHand = padChoice.hand === 'left';
    const mode = running !== null && watched ? 'absolute' : turning;  // the viewer's four
    const left = besides ? Math.floor((w - cross) / 2) : leftHand ? 8 : w - cross - 8;
    const top = besides ? Math.max(Math.floor((h - cross) / 2), b + 16) : 0;
    const half = Math.floor((cross - 4) / 2);
    const boxes = mode === 'absolute' ?
      { ArrowUp: [step, 0, b, b], ArrowLeft: [0, step, b, b], ArrowRight: [2 * step, step, b, b],
        ArrowDown: [step, 2 * step, b, b] } :
      mode === 'two-keys' ? { ArrowLeft: [0, 0, half, cross],
        ArrowRight: [cross - half, 0, half, cross] } : { ArrowRight: [0, 0, cross, cross] };
    for (const button of pad.querySelectorAll('[data-code^=Arrow]')) {
      const at = boxes[button.dataset.code];
      button.hidden = !at;
      if (at) {
        place(button, left + at[0], top + at[1], at[2], at[3]);
      }
    }
    const escape = pad.querySelector('[data-code=Escape]');
    if (besides) {
      place(escape, Math.floor((w - b) / 2), 0, b, b);
    } else {
      place(escape, leftHand ? w - b - 8 : 8, Math.max(h - b, 0), b, b);
    }
  };

  // ---- The picture -----------------------------------------------------------------------
  // The canvas covers the stage in device pixels; the module draws the picture into its box
  // with the sharp scaler and hands over the rows that changed. A frame is drawn when the game
  // may have drawn (the module says so as its run sleeps), when the canvas or the box changes
  // and when a run ends; the canvas keeps the picture in between.
  let width = 0;
  let height = 0;
  let box = { x: 0, y: 0, width: 0, height: 0 };
  let firstFrame = true;
  let framePending = false;
  const draw = () => {
    framePending = false;
    refresh();
    if (width <= 0 || height <= 0) {
      return;
    }
    const next = pictureBox(scaleMode, width, height);
    const moved = next.x !== box.x || next.y !== box.y || next.width !== box.width ||
      next.height !== box.height;
    if (moved) {
      box = next;
      context.fillStyle = '#000';
      context.fillRect(0, 0, width, height);
      placeOverlay();
    }
    // Once the canvas was cleared, the whole picture, even where its box stayed put.
    const frame = M._tangleburr_frame(page, box.x, box.y, box.width, box.height, moved ? 1 : 0);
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
  // The picture's box on the page, in CSS pixels.
  const pictureRect = () => {
    const rect = stage.getBoundingClientRect();
    const sx = width > 0 ? rect.width / width : 0;
    const sy = height > 0 ? rect.height / height : 0;
    return { x: rect.left + box.x * sx, y: rect.top + box.y * sy, width: box.width * sx,
      height: box.height * sy };
  };
  // The overlay layer lies over the picture's box.
  const placeOverlay = () => {
    const rect = pictureRect();
    const stageRect = stage.getBoundingClientRect();
    place(overlay, rect.x - stageRect.left, rect.y - stageRect.top, rect.width, rect.height);
    overlay.classList.toggle('small', rect.height < 260);
  };
  // Drawn at once, before the browser paints: a canvas resized is cleared, and left to the next
  // animation frame it would show blank for a frame (and pictureRect an empty box meanwhile).
  const resize = (w, h) => {
    if (w > 0 && h > 0 && (w !== canvas.width || h !== canvas.height)) {
      canvas.width = w;
      canvas.height = h;
      box = { x: 0, y: 0, width: 0, height: 0 };  // the canvas was cleared: draw it all
    }
    width = w;
    height = h;
    draw();
  };
  const observer = new ResizeObserver((entries) => {
    const entry = entries[entries.length - 1];
    const w = Math.round(entry.contentRect.width * devicePixelRatio);
    const h = Math.round(entry.contentRect.height * devicePixelRatio);
    // The device pixels exactly, where the browser tells them; it can be off when the page's
    // scale is emulated (developer tools), and then the CSS size times the ratio stands.
    const size = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
    if (size && Math.abs(size.inlineSize - w) <= 1 && Math.abs(size.blockSize - h) <= 1) {
      resize(size.inlineSize, size.blockSize);
    } else {
      resize(w, h);
    }
  });
  try {
    observer.observe(canvas, { box: 'device-pixel-content-box' });
  } catch {
    observer.observe(canvas);
  }
  window.addEventListener('resize', layout);
  // Stacked, the side row keeps at least its height; should its contents outgrow it all the same
  // (a row the room was not kept for, a long note that wraps), the stage moves down rather than
  // lie under them.
  new ResizeObserver(() => {
    if (app.dataset.layout === 'stack' && side.offsetHeight > sideHeight + 0.5) {
      layout();
    }
  }).observe(side);
  // A zoom changes the device pixel ratio without always resizing the canvas's CSS box.
  const watchRatio = () => {
    matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', () => {
      layout();
      watchRatio();
    }, { once: true });
  };
  watchRatio();

  // ---- What the page shows of the run's state ---------------------------------------------
  const icons = {
    pause: $('pause').querySelector('path').getAttribute('d'),
    play: 'M6 4l10 6-10 6z',
    full: $('full').querySelector('path').getAttribute('d'),
    leave: 'M4 5.4 5.4 4 10 8.6 14.6 4 16 5.4 11.4 10 16 14.6 14.6 16 10 11.4 5.4 16 4 14.6 8.6 10z',
  };
  $('start-keys').hidden = touch;
  $('start-touch').hidden = !touch;
  let running = null;
  let runNumber = 0;
  let ended = false;
  let watched = false;  // the run going on (or the last one) watches a demo
  let held = false;
  let hidden = document.visibilityState === 'hidden';
  let shown = '';
  const dialogs = ['help', 'menu', 'notice', 'confirm', 'controls'];
  const dialogOpen = () => dialogs.some((id) => !$(id).hidden);
  // The focus is on one of the page's controls rather than on the game.
  // The viewer's slider is not one of them: it is the viewer's, and the keys go on to it.
  const focusInControls = () => {
    const element = document.activeElement;
    return element !== null && element !== stage && element !== document.body &&
      element !== document.documentElement && element !== $('timeline') &&
      app.contains(element);
  };
  // The page holds the game while a dialog is open or the controls have the focus, so that no
  // key meant for them reaches it and nothing happens unseen.
  const updateHeld = () => {
    const now = running !== null && (dialogOpen() || focusInControls());
    if (now !== held) {
      held = now;
      M._tangleburr_set_page_has_keys(page, held ? 1 : 0);
      if (held) {
        M._tangleburr_release_keys(page);
      }
      wakeRun();
    }
    refresh();
  };
  const state = () => {
    const s = M._tangleburr_state(page);
    return { phase: s & 3, freeze: (s >> 2) & 3, watching: (s & 16) !== 0, end: s >> 5 };
  };
  const isPaused = () => {
    if (!running) {
      return false;
    }
    const s = state();
    if (s.watching) {
      return M._tangleburr_view_playing(page) === 0 || held || hidden;
    }
    return s.freeze !== 0 || held || hidden;
  };
  // The pad's words: the game's, and the viewer's while a demo is watched.
  const gamePad = { ArrowUp: ['\u25B2', 'Up'], ArrowLeft: ['\u25C0', 'Left'],
    ArrowRight: ['\u25B6', 'Right'], ArrowDown: ['\u25BC', 'Down'],
    Escape: ['Esc', 'Escape: hold to end the run'] };
  const turningPad = { 'two-keys': { ArrowLeft: ['\u21BA', 'Turn left'],
    ArrowRight: ['\u21BB', 'Turn right'] },
  'one-switch': { ArrowRight: ['\u21BB', 'Turn clockwise; held, Esc'] } };
  const viewerPad = { ArrowUp: ['\u00BB', 'Faster'], ArrowLeft: ['\u22121', 'Back a tick'],
    ArrowRight: ['+1', 'On a tick'], ArrowDown: ['\u00AB', 'Slower'],
    Escape: ['Stop', 'Stop watching the demo'] };
  // Brings the overlays, the status line and the buttons up to date; cheap when nothing changed.
  const refresh = () => {
    const s = running ? state() : { phase: 0, freeze: 0, watching: watched, end: 0 };
    const live = running !== null && !s.watching;
    // What the player may do now; a passing note comes after it, so that the game over's hint
    // stays in view at a new best.
    let hint = '';
    if (running && s.watching) {
      hint = !s.freeze ? 'Watching a demo' : touch ?
        'Watching a demo: PAUSED. \u25B6 plays on; the pad\'s \u25C0 \u25B6 step a tick, ' +
        '\u25B2 \u25BC change the speed.' :
        'Watching a demo: PAUSED. Space plays on; Left and Right step a tick (with Shift a ' +
        'second, with Ctrl ten).';
    } else if (running && held && !dialogOpen()) {
      hint = 'The game waits while the controls have the focus: Esc goes back to it.';
    } else if (live && s.freeze) {
      hint = 'PAUSED';
    } else if (live && s.phase === 1) {
      hint = touch ? 'Tap the picture to play' : 'Press a key to play';
    } else if (live && s.phase === 3) {
      hint = touch ? 'Game over: tap the picture for the next game.' :
        'Game over: Esc for the next game.';
    } else if (ended) {
      hint = watched ? 'The demo has ended' : 'The run has ended';
    }
    let status = !noteText ? hint : live && s.phase === 3 ? `${hint} ${noteText}` : noteText;
    // Racing a run: the split at each food and at the end comes first.
    const split = live ? M.UTF8ToString(M._tangleburr_race_split(page)) : '';
    if (split) {
      status = status ? `${split} \u00B7 ${status}` : split;
    }
    if (portraitHint) {
      status += `${status ? ' ' : ''}Turn your phone sideways for a larger picture.`;
    }
    const startShown = live && s.phase === 1 && !s.freeze && !held;
    // Watching, the viewer's pause says so beside the picture (the status line, the slider's
    // line, the pause button), never over it: the player steps to see the snake.
    const pausedShown = live && s.freeze !== 0 && !dialogOpen();
    const pausedText = s.freeze === 2 ? 'You left the page: press a key or tap to go on.' :
      (touch ? 'Tap the picture or press a key to go on.' : 'Press a key to go on.');
    const key = [status, startShown, pausedShown, pausedText, s.freeze, running !== null,
      s.watching, document.fullscreenElement !== null, turning].join('|');
    if (key === shown) {
      return;
    }
    shown = key;
    const line = $('status');
    if (line.textContent !== status) {
      line.textContent = status;
      line.title = status;
    }
    $('start').hidden = !startShown;
    $('paused').hidden = !pausedShown;
    $('paused-text').textContent = pausedText;
    const pause = $('pause');
    pause.setAttribute('aria-pressed', s.freeze ? 'true' : 'false');
    pause.querySelector('.label').textContent = s.freeze ? 'Go on' : 'Pause';
    pause.querySelector('path').setAttribute('d', s.freeze ? icons.play : icons.pause);
    pause.disabled = running === null;
    $('stop').hidden = !(running && s.watching);
    $('here').hidden = !(running && s.watching);
    if (touch && pad.dataset.words !== `${s.watching} ${turning}`) {
      // Watching, the pad is the viewer's: its arrows step and change the speed.
      pad.dataset.words = `${s.watching} ${turning}`;
      const words = s.watching ? viewerPad : { ...gamePad, ...turningPad[turning] };
      for (const [code, [glyph, name]] of Object.entries(words)) {
        const button = pad.querySelector(`[data-code=${code}]`);
        button.lastChild.textContent = glyph;
        button.setAttribute('aria-label', name);
        button.title = name;
      }
    }
    const full = document.fullscreenElement !== null;
    $('full-label').textContent = full ? 'Leave full screen' : 'Full screen';
    $('full').querySelector('path').setAttribute('d', full ? icons.leave : icons.full);
  };

  // ---- Runs --------------------------------------------------------------------------------
  // One at a time: a new one stops the one going on first.
  let lastPhase = 0;
  // The watched run was taken over (play from here): the run goes on live, as a branch of it.
  let tookOver = false;
  let followViewer = () => {};  // the slider's following, from a watched run's start (below)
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
    watched = watch;
    tookOver = false;
    lastPhase = 0;
    const current = M.ccall('tangleburr_run', 'number', ['number', 'number'],
      [page, watch ? 1 : 0], { async: true });
    running = current;
    if (watch) {
      followViewer();
    }
    M._tangleburr_set_page_has_keys(page, 0);
    held = false;
    updateHeld();
    defineInterface();
    if (!dialogOpen()) {
      stage.focus({ preventScroll: true });
    }
    let message = '';
    try {
      await current;
      message = M.UTF8ToString(M._tangleburr_message(page));
    } catch (error) {
      message = `tangleburr: ${error.message || error}`;
    }
    // A game that the run's end cut short (Escape in play, or the page's New run or Watch) keeps
    // its score among the best as one that ended by itself does. This comes before the next
    // run, which waits for this one's end, begins.
    if (!watched && !tookOver && lastPhase === 2) {
      noteGameOver();
    }
    if (tookOver) {
      keepBranch();
    }
    if (number !== runNumber) {
      return;
    }
    const how = state().end;
    running = null;
    ended = true;
    held = false;
    M._tangleburr_set_page_has_keys(page, 0);
    requestFrame();  // the run's last picture, which stays under the card
    if (!message) {
      if (tookOver) {
        message = 'The run taken over has ended; it is kept among the branches (the menu).';
      } else if (watched) {
        message = how === 2 ? 'The demo has ended.' : 'You stopped the demo.';
      } else {
        message = how === 1 ? 'The run has ended: Escape was pressed in play.' :
          'The run has ended.';
      }
    }
    showPanel(message, true);
    refresh();
  };
  $('again').addEventListener('click', () => run(false));
  // What would end a game in play (a new run, a demo watched) asks first.
  let confirmed = null;
  const endingGame = (what, then) => {
    if (!running || watched || state().phase !== 2) {
      then();
      return;
    }
    const score = M._tangleburr_score(page);
    $('confirm-text').textContent = `${what} ends the game in play` +
      (score > 0 ? `; its score, ${score}, is kept among the best scores.` : '.');
    confirmed = then;
    openDialog('confirm', $('confirm-back'));
  };
  $('confirm-end').addEventListener('click', () => {
    const then = confirmed;
    confirmed = null;
    closeDialogs();
    if (then) {
      then();
    }
  });
  $('confirm-back').addEventListener('click', () => closeDialogs());
  // Race this run: live play against the run watched last, its snake drawn as a ghost.
  $('race').addEventListener('click', () => {
    closeDialogs();
    endingGame('A race', () => {
      if (M._tangleburr_race_next(page)) {
        run(false);
      } else {
        showNote('Watch a run first (a demo, a link or a best score): Race this run races it.');
      }
    });
  });
  $('new-run').addEventListener('click', () => {
    closeDialogs();
    endingGame('A new run', () => run(false));
  });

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
      get paused() { return isPaused(); },
      pictureRect,
      calm: (on) => setCalm(Boolean(on)),
      bindings: () => bindings(),
      // As the Controls screen's Set: the code becomes the action's one key, and is remembered.
      bind: (action, code) => new Promise((resolve, reject) => {
        const refused = bind(action, code, 1);
        if (refused) {
          showNote(refused, 12);
          reject(new Error(refused));
        } else {
          store.set('bindings', bindingsText());
          showStartKeys();
          resolve(bindings());
        }
      }),
      seek: (tick) => seekTo(tick),
      pause: () => viewerPlay(false),
      play: () => viewerPlay(true),
      speed: (times) => {
        if (watchingNow()) {
          M._tangleburr_view_speed(page, Number(times));
          wakeRun();
        }
      },
      playFromHere: () => playFromHere(),
    });
  };

  // A run asleep in a wait (for a key, or for the tab to be shown) is woken when that may have
  // come, once the event's handler is done.
  const wakeRun = () => {
    const wake = M.tangleburrWake;
    if (wake) {
      queueMicrotask(wake);
    }
  };

  // ---- The score board -------------------------------------------------------------------
  // A tangleburr-board that the player names in the menu (remembered); nothing is sent anywhere
  // unless one is named. A run goes to it as its demo's text (a plain cross-origin request,
  // no credentials); what the board made of it is said in the status line and on the end card.
  // A run that was not sent, or that the board refused, stays in the best scores as it was.
  let sending = false;
  const boardInput = $('board-url');
  const playerInput = $('board-player');
  boardInput.value = board || '';
  playerInput.value = player;
  const boardChanged = () => {
    $('end-send').hidden = !board || $('end-save').hidden;
    showBest();
  };
  boardInput.addEventListener('change', () => {
    const text = boardInput.value.trim();
    const address = text ? boardAddress(text) : null;
    if (text && !address) {
      showNote('A score board\'s address begins with http:// or https:// and has no ? or #.');
      boardInput.value = board || '';
      return;
    }
    board = address;
    store.set('board', board || '');
    showNote(board ? `Runs you send go to the board at ${board}.` :
      'No score board: nothing is sent.');
    boardChanged();
  });
  playerInput.addEventListener('change', () => {
    player = playerInput.value.trim().slice(0, 32);
    playerInput.value = player;
    store.set('player', player);
  });
  // Sends a run's demo; says what came of it (and returns that). `stays` is what the message
  // adds when the run was not sent: what is kept of it on this device.
  const sendToBoard = async (demo, stays) => {
    if (!board || sending) {
      return '';
    }
    sending = true;
    showNote('Sending the run to the board\u2026', 60);
    let said;
    try {
      const answer = await fetch(`${board}/api/runs` +
        (player ? `?player=${encodeURIComponent(player)}` : ''), {
        method: 'POST', body: demo, headers: { 'Content-Type': 'text/plain' }, mode: 'cors',
        credentials: 'omit', cache: 'no-store', redirect: 'error',
      });
      let reply = {};
      try {
        reply = await answer.json();
      } catch {
        // no JSON: said by the status
      }
      if (answer.status === 201) {
        said = `The board kept the run as number ${reply.id}: best score ` +
          `${reply.verdict && reply.verdict.best}, ${reply.category}` +
          (reply.daily_refused ? ` (not in the daily table: ${reply.daily_refused})` : '') + '.';
      } else {
        said = `The board refused the run: ${String(reply.error || `it answered ${answer.status}`)
          .slice(0, 200)}.${stays}`;
      }
    } catch (error) {
      said = 'The run was not sent: the board cannot be reached (it is down, or the address is ' +
        `wrong).${stays}`;
    } finally {
      sending = false;
    }
    showNote(said, 15);
    return said;
  };
  $('end-send').addEventListener('click', async () => {
    // The run's games are among the best scores or not, as they were: nothing is taken away.
    const said = await sendToBoard(M.UTF8ToString(M._tangleburr_demo(page)),
      ' Your best scores stay as they were.');
    if (said && !panel.hidden) {
      $('panel-text').textContent = said;
    }
  });

  // The best score of each game, with the demo of its run up to that game's end, kept between
  // visits: the five best, highest first.
  const bestCount = 5;
  const largestKeptDemo = 256 * 1024;
  let best = store.get('best', []);
  if (!Array.isArray(best)) {
    best = [];
  }
  const noteGameOver = () => {
    const score = M._tangleburr_score(page);
    if (score <= 0 || (best.length === bestCount && score <= best[bestCount - 1].score)) {
      return;
    }
    let demo = M.UTF8ToString(M._tangleburr_demo(page));
    if (demo.length > largestKeptDemo) {
      demo = '';
    }
    const entry = { score, date: new Date().toISOString().slice(0, 10), demo };
    const at = best.findIndex((other) => other.score < score);
    best.splice(at < 0 ? best.length : at, 0, entry);
    best.length = Math.min(best.length, bestCount);
    if (!store.set('best', best)) {
      for (const other of best) {  // too large for the storage: keep the scores at least
        other.demo = '';
      }
      store.set('best', best);
    }
    showBest();
    if (best[0] === entry) {
      showNote(`A new best score: ${score}.`);
    }
  };
  // The runs taken over (play from here), each a branch of the run it came from (named by its
  // demo's CRC, as the program's branches list names it): where it parted, its score, its demo.
  const branchCount = 50;
  let branches = store.get('branches', []);
  if (!Array.isArray(branches)) {
    branches = [];
  }
  let watchedRun = '';
  const keepBranch = () => {
    const from = M.UTF8ToString(M._tangleburr_branch_run(page));
    if (!from) {
      return;
    }
    if (branches.length >= branchCount) {
      showNote(`The run taken over is not kept: there are ${branchCount} branches already.`);
      return;
    }
    let demo = M.UTF8ToString(M._tangleburr_demo(page));
    if (demo.length > largestKeptDemo) {
      demo = '';
    }
    branches.push({ run: from, tick: M._tangleburr_branch_tick(page),
      score: M._tangleburr_branch_score(page), date: new Date().toISOString().slice(0, 10), demo });
    if (!store.set('branches', branches)) {
      branches.pop();
      showNote('The run taken over is not kept: the browser\'s storage is full.');
    }
    showBranches();
  };
  // The branches of the run watched, on the timeline and in the menu.
  const showBranches = () => {
    const ours = branches.filter((entry) => watchedRun && entry.run === watchedRun);
    const marks = $('branch-ticks');
    marks.textContent = '';
    for (const entry of ours) {
      const option = document.createElement('option');
      option.value = String(entry.tick);
      marks.append(option);
    }
    const list = $('branches');
    list.textContent = '';
    if (ours.length === 0) {
      list.textContent = watchedRun ? 'None of this run yet: Play from here makes one.' :
        'Watch a run to see its branches; Play from here makes one.';
      return;
    }
    for (const entry of ours) {
      const row = document.createElement('div');
      row.className = 'row';
      row.style.justifyContent = 'flex-start';
      row.style.alignItems = 'center';
      const text = document.createElement('span');
      text.textContent = `From tick ${entry.tick}: ${entry.score} (${entry.date})`;
      row.append(text);
      const about = `the branch from tick ${entry.tick}`;
      if (entry.demo) {
        const watchButton = document.createElement('button');
        watchButton.textContent = 'Watch';
        watchButton.setAttribute('aria-label', `Watch ${about}`);
        watchButton.addEventListener('click', () => {
          closeDialogs();
          openDemo(new Blob([entry.demo]).stream(), `branch-${entry.tick}.demo`);
        });
        const saveButton = document.createElement('button');
        saveButton.textContent = 'Save';
        saveButton.setAttribute('aria-label', `Save ${about}`);
        saveButton.addEventListener('click', () => saveDemo(entry.demo, `branch-${entry.tick}`));
        row.append(watchButton, saveButton);
      }
      const deleteButton = document.createElement('button');
      deleteButton.textContent = 'Delete';
      deleteButton.setAttribute('aria-label', `Delete ${about}`);
      deleteButton.addEventListener('click', () => {
        branches = branches.filter((other) => other !== entry);
        store.set('branches', branches);
        showBranches();
      });
      row.append(deleteButton);
      list.append(row);
    }
  };
  const demoButtons = (entry, index, into, offerSend = false) => {
    if (!entry.demo) {
      return;
    }
    const watchButton = document.createElement('button');
    watchButton.textContent = 'Watch';
    watchButton.setAttribute('aria-label', `Watch the run that scored ${entry.score}`);
    watchButton.addEventListener('click', () => {
      closeDialogs();
      endingGame('Watching a demo', () =>
        openDemo(new Blob([entry.demo]).stream(), `best-${index + 1}.demo`));
    });
    const saveButton = document.createElement('button');
    saveButton.textContent = 'Save';
    saveButton.setAttribute('aria-label', `Save the demo of the run that scored ${entry.score}`);
    saveButton.addEventListener('click', () => saveDemo(entry.demo, `best-${entry.score}`));
    into.append(watchButton, saveButton);
    if (offerSend && board) {
      const sendButton = document.createElement('button');
      sendButton.textContent = 'Send';
      sendButton.setAttribute('aria-label', `Send the run that scored ${entry.score} to the board`);
      sendButton.addEventListener('click', () =>
        sendToBoard(entry.demo, ' It stays in your best scores.'));
      into.append(sendButton);
    }
  };
  const showBest = () => {
    const line = $('best');
    line.textContent = '';
    const list = $('scores');
    list.textContent = best.length === 0 ? 'None yet: the best score of each game is kept here.' : '';
    if (best.length > 0) {
      const label = document.createElement('span');
      label.textContent = `Best ${best[0].score}`;
      line.append(label);
      demoButtons(best[0], 0, line);
      for (const button of line.querySelectorAll('button')) {
        button.addEventListener('mousedown', (event) => event.preventDefault());
      }
    }
    best.forEach((entry, index) => {
      const row = document.createElement('div');
      row.className = 'row';
      row.style.justifyContent = 'flex-start';
      row.style.alignItems = 'center';
      const text = document.createElement('span');
      text.textContent = `${index + 1}. ${entry.score} (${entry.date})`;
      row.append(text);
      demoButtons(entry, index, row, true);
      list.append(row);
    });
    layout();
  };

  // ---- Full screen -------------------------------------------------------------------------
  // The button, Alt+Enter and F11. In full screen the first Escape leaves it, and only a
  // second one, once out, reaches the game: the page takes Escape where the browser lets it
  // lock the key, and where it does not the browser's own Escape leaves full screen.
  let leftFullScreenAt = -Infinity;
  let lastPointer = 'mouse';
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
    } catch {
      // The browser keeps Escape, and leaves full screen with it itself.
    }
    if (lastPointer === 'touch') {
      showNote('Full screen: \u2715 leaves it.');
    } else {
      showNote('Full screen: Esc leaves it.');
    }
  };
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement) {
      leftFullScreenAt = performance.now();
      if (navigator.keyboard && navigator.keyboard.unlock) {
        navigator.keyboard.unlock();
      }
    }
    layout();
  });
  $('full').addEventListener('click', toggleFullScreen);

  // ---- The keyboard ------------------------------------------------------------------------
  // By physical key: the module turns KeyboardEvent.code into set-1 bytes. Keys of the game
  // are kept from the page, except with Ctrl or Cmd, whose shortcuts stay the browser's. Tab
  // is the page's (it moves the focus to the controls; the module holds Shift back until it
  // knows it is no Shift+Tab), and while a control or a dialog has the focus no key reaches the
  // game: Escape there goes back to the game.
  let keysDue = 0;
  const key = (code, down, repeat) => {
    const action = withString(code, (name) =>
      M._tangleburr_key(page, name, down ? 1 : 0, repeat ? 1 : 0, performance.now()));
    // One switch held long is Escape: the keys say when.
    const due = M._tangleburr_key_due(page);
    clearTimeout(keysDue);
    if (due >= 0) {
      keysDue = setTimeout(() => {
        M._tangleburr_key_advance(page, performance.now());
        wakeRun();
      }, Math.max(due - performance.now(), 0) + 1);
    }
    wakeRun();
    return action;
  };
  const swallowed = new Set();  // keys whose press the page took: their release too
  const onKey = (event, down) => {
    if (event.isComposing) {
      return;
    }
    const code = event.code;
    if (!down && swallowed.delete(code)) {
      event.preventDefault();
      return;
    }
    if (dialogOpen() || focusInControls()) {
      if (down && code === 'Escape') {
        event.preventDefault();
        if (dialogOpen()) {
          closeDialogs(true);
        } else {
          stage.focus({ preventScroll: true });
        }
        swallowed.add(code);
      }
      return;
    }
    if (down && code === 'Escape' && document.activeElement === $('timeline')) {
      event.preventDefault();  // Escape on the slider goes back to the game, as on the controls
      stage.focus({ preventScroll: true });
      swallowed.add(code);
      return;
    }
    if (down && code === 'Escape' && (document.fullscreenElement ||
        performance.now() - leftFullScreenAt < 300)) {
      event.preventDefault();
      swallowed.add(code);
      if (document.fullscreenElement) {
        document.exitFullscreen().catch(() => {});
      }
      return;
    }
    const action = key(code, down, event.repeat);
    if (action === 2) {
      event.preventDefault();
      if (down) {
        toggleFullScreen();
      }
    } else if (action === 3) {
      event.preventDefault();
      stopWatching();
    } else if (action >= 4) {  // the page's host actions, by their keys
      event.preventDefault();
      if (down) {
        [() => {
          showHelpKeys();
          openDialog('help', $('help-close'));
        }, () => $('shot').click(), () => $('clip').click(), openControls,
        () => running && M._tangleburr_stop(page)][action - 4]();
        wakeRun();
      }
    } else if (action === 1 && running && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
    }
    if (down) {
      requestFrame();  // the overlays follow a press that ends a pause or a wait
    }
  };
  window.addEventListener('keydown', (event) => onKey(event, true));
  window.addEventListener('keyup', (event) => onKey(event, false));
  document.addEventListener('focusin', updateHeld);
  document.addEventListener('focusout', () => setTimeout(updateHeld, 0));

  // Losing the focus or hiding the tab releases the keys held, and in live play freezes the
  // game until the page is back and a key is pressed; a hidden tab also stops the clock.
  window.addEventListener('blur', () => {
    M._tangleburr_release_keys(page);
    M._tangleburr_set_away(page, 1);
    wakeRun();
    refresh();
  });
  window.addEventListener('focus', () => {
    if (document.visibilityState !== 'hidden') {
      M._tangleburr_set_away(page, 0);
      wakeRun();
      requestFrame();
    }
  });
  const noteVisibility = () => {
    hidden = document.visibilityState === 'hidden';
    M._tangleburr_set_hidden(page, hidden ? 1 : 0);
    if (hidden) {
      M._tangleburr_release_keys(page);
      M._tangleburr_set_away(page, 1);
    } else if (document.hasFocus() || !interfaceDefined) {
      M._tangleburr_set_away(page, 0);
    }
    wakeRun();
    requestFrame();
  };
  document.addEventListener('visibilitychange', noteVisibility);
  noteVisibility();
  // The bar's buttons take no focus from a mouse, so that the keys go on to the game after a
  // click; from the keyboard (Tab) they do.
  for (const button of document.querySelectorAll('#bar button, #pad button')) {
    button.addEventListener('mousedown', (event) => event.preventDefault());
  }
  window.addEventListener('pointerdown', (event) => {
    lastPointer = event.pointerType;
  }, { capture: true });

  // ---- Pause and the stop of a watched demo -----------------------------------------------
  const togglePause = () => {
    if (!running) {
      return;
    }
    if (state().freeze) {
      M._tangleburr_resume(page);
    } else {
      M._tangleburr_pause_key(page);
    }
    wakeRun();
    requestFrame();
  };
  $('pause').addEventListener('click', togglePause);
  const stopWatching = () => {
    if (running && state().watching) {
      M._tangleburr_stop(page);
      wakeRun();
    }
  };
  $('stop').addEventListener('click', stopWatching);
  $('here').addEventListener('click', () => {
    playFromHere().catch(() => {});
  });

  // ---- Touch -------------------------------------------------------------------------------
  // The pad's arrows, a tap on the picture (a key on the title screen, Escape's bytes after game
  // over, going on when paused), and Esc, which ends the run only when held down until it fills
  // (except after game over, where it only brings the next game). A tap is shorter than a
  // tick, so each release waits until a tick has read the press (or a moment, in a wait).
  // Whether a press made at `since`, with `ticks` done, may be let go: once a tick has read it;
  // in a wait (which reads the latch without ticks) or while the game stands, after a moment. In
  // play only a tick counts: a busy machine may run none for longer than the moment, and a
  // release before the tick would leave it nothing but the release to read.
  const pressRead = (ticks, since) => {
    if (!running || M._tangleburr_ticks(page) !== ticks) {
      return true;
    }
    const s = state();
    const ticking = s.phase === 2 && s.freeze === 0 && !held && !hidden;
    return !ticking && performance.now() - since > 250;
  };
  const tap = (code) => {
    key(code, true, false);
    const ticks = M._tangleburr_ticks(page);
    const since = performance.now();
    const check = () => {
      if (pressRead(ticks, since)) {
        key(code, false, false);
      } else {
        setTimeout(check, 5);
      }
    };
    setTimeout(check, 5);
  };
  const holdKey = (element) => {
    let pending = null;
    let code = '';
    const release = () => {
      if (pending) {
        clearTimeout(pending.timer);
        pending = null;
        key(code, false, false);
      }
    };
    element.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      release();
      code = padCode(element.dataset.code);
      key(code, true, false);
      const ticks = M._tangleburr_ticks(page);
      const since = performance.now();
      pending = { armed: false, timer: 0 };
      const check = () => {
        if (!pending) {
          return;
        }
        if (pending.armed && pressRead(ticks, since)) {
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
  const escapeHoldMs = 800;
  const escapeButton = pad.querySelector('[data-code=Escape]');
  const escapeFill = escapeButton.querySelector('.fill');
  let escapeTimer = 0;
  const escapeCancel = () => {
    clearTimeout(escapeTimer);
    escapeTimer = 0;
    escapeFill.style.transition = 'none';
    escapeFill.style.height = '0';
  };
  escapeButton.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    if (!running) {
      return;
    }
    const s = state();
    if (s.watching) {
      stopWatching();
      return;
    }
    if (s.phase === 3) {
      tap(padCode('Escape'));
      return;
    }
    escapeCancel();
    void escapeFill.offsetHeight;
    escapeFill.style.transition = `height ${escapeHoldMs}ms linear`;
    escapeFill.style.height = '100%';
    escapeTimer = setTimeout(() => {
      escapeTimer = 0;
      escapeFill.style.transition = 'none';
      escapeFill.style.height = '0';
      tap(padCode('Escape'));
    }, escapeHoldMs);
  });
  const escapeLift = () => {
    if (escapeTimer) {
      escapeCancel();
      showNote('Hold Esc down until it fills to end the run.');
    }
  };
  escapeButton.addEventListener('pointerup', escapeLift);
  escapeButton.addEventListener('pointercancel', escapeLift);
  escapeButton.addEventListener('pointerleave', escapeLift);
  escapeButton.addEventListener('contextmenu', (event) => event.preventDefault());
  // From the keyboard (Tab to the pad) the button is a plain Escape of the game's, confirmed by
  // being chosen deliberately.
  escapeButton.addEventListener('click', (event) => {
    if (event.detail === 0 && running) {
      stage.focus({ preventScroll: true });
      tap(padCode('Escape'));
    }
  });
  if (touch) {
    for (const button of pad.querySelectorAll('button:not([data-code=Escape])')) {
      holdKey(button);
    }
  }
  stage.addEventListener('pointerdown', (event) => {
    if (event.target !== canvas && !overlay.contains(event.target)) {
      return;
    }
    if (panel.contains(event.target)) {
      return;
    }
    if (event.pointerType !== 'touch') {
      stage.focus({ preventScroll: true });
      if (running && state().freeze) {
        togglePause();
      }
      return;
    }
    event.preventDefault();
    stage.focus({ preventScroll: true });
    if (!running) {
      return;
    }
    const s = state();
    if (s.freeze) {
      togglePause();
    } else if (!s.watching && s.phase === 1) {
      tap('Space');
    } else if (!s.watching && s.phase === 3) {
      tap(padCode('Escape'));
    }
  });
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  // A touch on the pad or the picture is the game's alone (no scrolling, zooming or mouse events
  // after it), said by a touchstart listener that is not passive: without one the browser may
  // take the touch as its own gesture first, and Chromium then holds the page's timers back for
  // about 100 ms after each touch, a stall of the game's ticks. The end card's buttons keep
  // their clicks.
  const ownTouch = (event) => {
    if (event.cancelable) {
      event.preventDefault();
    }
  };
  pad.addEventListener('touchstart', ownTouch, { passive: false });
  stage.addEventListener('touchstart', (event) => {
    if ((event.target === canvas || overlay.contains(event.target)) &&
        !panel.contains(event.target)) {
      ownTouch(event);
    }
  }, { passive: false });

  // ---- Dialogs: help, the menu, the flicker notice ----------------------------------------
  let focusBefore = null;
  const openDialog = (id, focus) => {
    closeDialogs(false);
    focusBefore = document.activeElement;
    $(id).hidden = false;
    (focus || $(id).querySelector('button, input')).focus({ preventScroll: true });
    updateHeld();
  };
  const closeDialogs = (restoreFocus = true) => {
    const noticeWasOpen = !$('notice').hidden;
    leaveControls(false);
    for (const id of dialogs) {
      $(id).hidden = true;
    }
    if (noticeWasOpen) {
      const waiting = noticeClosed;
      noticeClosed = [];
      waiting.forEach((resolve) => resolve());
    }
    if (restoreFocus) {
      const back = focusBefore && focusBefore !== document.body && app.contains(focusBefore) &&
        !focusBefore.closest('.dialog') ? focusBefore : stage;
      back.focus({ preventScroll: true });
    }
    focusBefore = null;
    updateHeld();
  };
  // Tab stays inside an open dialog.
  for (const id of dialogs) {
    $(id).addEventListener('keydown', (event) => {
      if (event.key !== 'Tab') {
        return;
      }
      const items = [...$(id).querySelectorAll('button:not([hidden]), input')]
        .filter((item) => item.offsetParent !== null);
      const first = items[0];
      const last = items[items.length - 1];
      if (event.shiftKey && document.activeElement === first) {
        event.preventDefault();
        last.focus();
      } else if (!event.shiftKey && document.activeElement === last) {
        event.preventDefault();
        first.focus();
      }
    });
  }
  $('help-button').addEventListener('click', () => {
    showHelpKeys();
    openDialog('help', $('help-close'));
  });
  $('menu-button').addEventListener('click', () => {
    watchedRun = watchingNow() ? M.UTF8ToString(M._tangleburr_watched_run(page)) : '';
    showBranches();
    openDialog('menu', $('new-run'));
  });
  for (const id of ['help-close', 'help-x', 'menu-close', 'menu-x']) {
    $(id).addEventListener('click', () => closeDialogs());
  }
  // A tap or click on the backdrop closes help, the menu and the question before a game ends
  // (which then goes on); the flicker notice waits for its answer.
  for (const id of ['help', 'menu', 'confirm', 'controls']) {
    $(id).addEventListener('click', (event) => {
      if (event.target === $(id)) {
        closeDialogs();
      }
    });
  }

  // ---- Controls: the player's keys, the turning, the touch pad ----------------------------
  // The bindings are the module's (what a key's bytes become, what is refused and why); the
  // page shows them, asks for keys and remembers them, in local storage as the module writes
  // them. The pad's buttons press the first key bound to their action.
  const actionNames = { up: 'Up', down: 'Down', left: 'Left', right: 'Right',
    escape: 'Esc (end a game, the next game)', start: 'Start', pause: 'Pause', help: 'Help',
    fullscreen: 'Full screen', screenshot: 'Screenshot', clip: 'Save clip', quit: 'Quit',
    controls: 'Controls' };
  // An action's keys as the player reads them; Start is any key besides its own.
  const keyList = (action, codes) => [...codes.map(keyName),
    ...(action === 'start' ? ['any key'] : [])].join(', ') || 'none';
  const actionName = (action) => actionNames[action] || action;
  const bindings = () => JSON.parse(M.UTF8ToString(M._tangleburr_bindings(page)));
  const bindingsText = () => M.UTF8ToString(M._tangleburr_bindings_text(page));
  const setBindings = (text) => withString(text, (t) =>
    M.UTF8ToString(M._tangleburr_set_bindings(page, t)));
  const bind = (action, code, replace) => withString(String(action), (a) =>
    withString(String(code), (c) => M.UTF8ToString(M._tangleburr_bind(page, a, c, replace))));
  // The start card names the keys while they are the defaults; the player's own, help lists.
  const defaultKeys = bindingsText();
  const startKeys = $('start-keys').innerHTML;
  const showStartKeys = () => {
    const own = bindingsText() !== defaultKeys || turning !== 'absolute';
    if ((own ? '' : startKeys) !== $('start-keys').dataset.shown) {
      $('start-keys').dataset.shown = own ? '' : startKeys;
      if (own) {
        $('start-keys').textContent = 'Your own keys play: ? lists them \u00B7 Tab the buttons';
      } else {
        $('start-keys').innerHTML = startKeys;
      }
    }
  };
  const setTurning = (mode) => {
    turning = mode;
    M._tangleburr_turning(page, turnings.indexOf(mode));
    for (const radio of document.querySelectorAll('input[name=turning]')) {
      radio.checked = radio.value === mode;
    }
    showStartKeys();
    layout();
  };
  // A key by the name that the player's layout prints on it, where the browser tells it.
  let layoutMap = null;
  navigator.keyboard?.getLayoutMap?.().then((map) => {
    layoutMap = map;
  }).catch(() => {});
  const keyName = (code) => {
    const printed = layoutMap?.get(code);
    return printed?.trim() ? printed.toUpperCase() : code.replace(/^(Key|Digit)/, '')
      .replace(/^Numpad/, 'Keypad ').replace(/^Arrow(.*)/, '$1 arrow').replace('Escape', 'Esc');
  };
  const padActions = { ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left',
    ArrowRight: 'right', Escape: 'escape' };
  // The key a pad button presses: its action's first (watching, the viewer takes the action's
  // bytes as its keys).
  const padCode = (slot) => bindings()[padActions[slot]]?.[0] ?? slot;
  {
    let message = '';
    try {
      const stored = JSON.parse(localStorage.getItem('tangleburr.bindings'));
      message = stored === null ? '' : typeof stored !== 'string' ? 'not a text' :
        setBindings(stored);
    } catch (error) {
      message = error instanceof SyntaxError ? 'not a text' : '';  // or no storage at all
    }
    if (message) {
      console.warn(`tangleburr: the stored keys are ignored: ${message}`);
      showNote(`Your stored keys could not be read (${message}): the default keys are used.`, 12);
    }
  }
  setTurning(turning);

  let asking = null;  // the action whose key the Controls screen waits for
  let controlsBefore = null;  // what Cancel puts back
  const ask = (text) => {
    $('bind-ask').textContent = text;
  };
  const showKeys = () => {
    const list = $('bind-keys');
    list.textContent = '';
    for (const [action, codes] of Object.entries(bindings())) {
      const row = document.createElement('div');
      const label = document.createElement('span');
      label.textContent = `${actionName(action)}: ${keyList(action, codes)}`;
      row.append(label);
      for (const [word, replace] of [['Set', 1], ['Add', 0]]) {
        const button = document.createElement('button');
        button.textContent = word;
        button.setAttribute('aria-label', `${word} a key for ${actionName(action)}`);
        button.addEventListener('click', () => {
          asking = { action, replace };
          ask(`Press the key for ${actionName(action)} (${touch ? 'a tap' : 'Esc'} cancels)`);
        });
        row.append(button);
      }
      list.append(row);
    }
  };
  const openControls = () => {
    openDialog('controls', $('controls-done'));
    controlsBefore = { keys: bindingsText(), turning, pad: { ...padChoice } };
    asking = null;
    ask('');
    showKeys();
    for (const radio of document.querySelectorAll('input[name=pad-size], input[name=pad-hand]')) {
      radio.checked = padChoice[radio.name.slice(4)] === radio.value;
    }
    $('pad-choices').hidden = !touch;
  };
  // Cancel puts everything back as it was when the screen opened; so do Escape and a tap beside.
  const leaveControls = (keep) => {
    if (controlsBefore && !keep) {
      setBindings(controlsBefore.keys);
      padChoice = controlsBefore.pad;
      setTurning(controlsBefore.turning);
    } else if (controlsBefore) {
      store.set('bindings', bindingsText());
      store.set('turning', turning);
      store.set('pad', padChoice);
    }
    controlsBefore = null;
    asking = null;
    showStartKeys();
  };
  $('controls-button').addEventListener('click', openControls);
  $('controls-done').addEventListener('click', () => {
    leaveControls(true);
    closeDialogs();
  });
  for (const id of ['controls-cancel', 'controls-x']) {
    $(id).addEventListener('click', () => closeDialogs());
  }
  $('keys-reset').addEventListener('click', () => {
    M._tangleburr_reset_bindings(page);
    showKeys();
    ask('The default keys: Done keeps them.');
  });
  for (const radio of document.querySelectorAll('input[name=turning]')) {
    radio.addEventListener('change', () => radio.checked && setTurning(radio.value));
  }
  for (const radio of document.querySelectorAll('input[name=pad-size], input[name=pad-hand]')) {
    radio.addEventListener('change', () => {
      padChoice[radio.name.slice(4)] = radio.value;
      layout();
    });
  }
  // The key pressed while the screen asks for one is bound (or refused, saying why); Escape
  // cancels the asking. Otherwise the arrows Up and Down move through the screen.
  window.addEventListener('keydown', (event) => {
    if ($('controls').hidden || event.isComposing) {
      return;
    }
    const code = event.code;
    if (asking && code !== 'Tab') {
      event.preventDefault();
      event.stopImmediatePropagation();
      swallowed.add(code);
      const { action, replace } = asking;
      asking = null;
      if (code === 'Escape') {
        ask('');
        return;
      }
      const refused = bind(action, code, replace);
      ask(refused || `${actionName(action)}: ${keyName(code)}. Done keeps it.`);
      showKeys();
    } else if (code === 'ArrowUp' || code === 'ArrowDown') {
      event.preventDefault();
      const items = [...$('controls').querySelectorAll('button, input')]
        .filter((item) => item.offsetParent !== null);
      const at = items.indexOf(document.activeElement);
      items[(at + (code === 'ArrowUp' ? items.length - 1 : 1)) % items.length].focus();
    }
  }, { capture: true });
  $('controls').addEventListener('pointerdown', () => {
    if (asking) {
      asking = null;
      ask('');
    }
  }, { capture: true });
  // Help lists the player's own keys.
  const showHelpKeys = () => {
    const list = $('help-keys');
    list.textContent = '';
    for (const [action, codes] of Object.entries(bindings())) {
      const item = document.createElement('li');
      item.textContent = `${actionName(action)}: ${keyList(action, codes)}`;
      list.append(item);
    }
    const item = document.createElement('li');
    item.textContent = turning === 'absolute' ? 'Turning: the four directions.' :
      turning === 'two-keys' ? 'Turning: Left and Right turn the snake to its left and right.' :
        'Turning: each press of Right turns the snake clockwise; held, it is Esc.';
    list.append(item);
  };

  // The picture's scaling and calm colours, remembered.
  for (const radio of document.querySelectorAll('input[name=scale]')) {
    radio.checked = radio.value === scaleMode;
    radio.addEventListener('change', () => {
      if (radio.checked) {
        scaleMode = radio.value;
        store.set('scale', scaleMode);
        requestFrame();
      }
    });
  }
  const setCalm = (on) => {
    M._tangleburr_calm(page, on ? 1 : 0);
    $('calm').checked = on;
    requestFrame();
  };
  $('calm').addEventListener('change', () => {
    store.set('calm', $('calm').checked);
    setCalm($('calm').checked);
  });
  setCalm(store.get('calm', false) === true);

  // The flicker notice: once, before the first flickering picture (the first game played live,
  // or the first demo watched, from a link, the demo query, a file or the best scores), until it
  // is answered. A watched demo starts only once it is; a live run is held at its title while
  // the notice is open.
  const reducedMotion = matchMedia('(prefers-reduced-motion: reduce)').matches;
  const answerNotice = (calm) => {
    store.set('noticeSeen', true);
    if (calm !== null) {
      store.set('calm', calm);
      setCalm(calm);
    }
    closeDialogs();
  };
  $('notice-calm').addEventListener('click', () => answerNotice(true));
  $('notice-flicker').addEventListener('click', () => answerNotice(false));
  let noticeClosed = [];  // what waits for the notice's answer
  const showNotice = () => new Promise((resolve) => {
    if (store.get('noticeSeen', false) === true) {
      resolve();
      return;
    }
    noticeClosed.push(resolve);
    if (!$('notice').hidden) {
      return;
    }
    // With reduced motion asked for, calm colours are offered first.
    const buttons = $('notice-buttons');
    if (!reducedMotion) {
      buttons.append($('notice-calm'));
    }
    openDialog('notice', reducedMotion ? $('notice-calm') : $('notice-flicker'));
  });
  // Escape on the notice leaves things as they are and counts as an answer.
  $('notice').addEventListener('keydown', (event) => {
    if (event.code === 'Escape') {
      store.set('noticeSeen', true);
    }
  });

  // ---- Demos -------------------------------------------------------------------------------
  // Every run is recorded; a demo file is watched at the pace, from the file picker, a file
  // dropped on the page, the demo query or the best scores.
  const saveDemo = (text, name) => {
    if (!text) {
      return;
    }
    const stamp = new Date().toISOString().replace(/[-:]/g, '').replace('T', '-').slice(0, 15);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    link.download = `tangleburr-${name || stamp}.demo`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  };
  const saveRun = () => saveDemo(M.UTF8ToString(M._tangleburr_demo(page)));
  $('save').addEventListener('click', saveRun);
  $('end-save').addEventListener('click', saveRun);
  // Reads a demo from a stream of its bytes (a fetch's body, a file's) into the module a piece
  // at a time, so that the page never holds its text: the module refuses it at the first byte
  // that breaks the format or goes past the most a demo may hold, as the program does, and the
  // reading stops there. `progress` hears the bytes read so far. The command line's message, ''
  // when the demo is good, or null when another reading began meanwhile (this one is dropped).
  let demoReadings = 0;
  const readDemo = async (name, stream, progress = () => {}) => {
    const reading = ++demoReadings;
    const begun = withString(name, (text) =>
      M.UTF8ToString(M._tangleburr_demo_begin(page, text)));
    if (begun) {
      return begun;
    }
    if (!stream) {  // no body at all: an empty file
      return M.UTF8ToString(M._tangleburr_demo_end(page));
    }
    const reader = stream.getReader();
    let read = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (reading !== demoReadings) {
          reader.cancel().catch(() => {});
          return null;
        }
        if (done) {
          return M.UTF8ToString(M._tangleburr_demo_end(page));
        }
        const message = withBytes(value, (pointer) =>
          M.UTF8ToString(M._tangleburr_demo_feed(page, pointer, value.length)));
        if (message) {
          reader.cancel().catch(() => {});
          return message;
        }
        read += value.length;
        progress(read);
      }
    } catch (error) {
      if (reading !== demoReadings) {
        return null;
      }
      return error instanceof tangleburrRunLink.Fault ? `tangleburr: ${error.message}` :
        `tangleburr: ${name}: cannot read: ${error.message || error}`;
    }
  };
  // Watches a demo read from `stream`; false, with the command line's message shown, when it
  // is bad.
  const openDemo = async (stream, name, progress) => {
    const message = await readDemo(name, stream, progress);
    const reading = demoReadings;
    if (message === null) {
      return false;
    }
    if (message) {
      if (running) {
        showNote(message, 12);
      } else {
        showPanel(message, interfaceDefined);
      }
      return false;
    }
    await showNotice();
    if (reading !== demoReadings) {
      return false;  // another demo was opened meanwhile
    }
    run(true);
    return true;
  };
  const openFile = (file) => endingGame('Watching a demo', () =>
    openDemo(file.stream(), file.name));
  $('open').addEventListener('click', () => $('file').click());
  $('file').addEventListener('change', () => {
    const file = $('file').files[0];
    $('file').value = '';
    closeDialogs();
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

  // Game over in live play notes the score among the best.
  // The score of the game in play, for screen readers: a live region that says each new one.
  let spokenScore = '';
  const followPhase = () => {
    if (running && !watched) {
      const phase = state().phase;
      if (phase === 3 && lastPhase !== 3 && !tookOver) {
        noteGameOver();
      }
      lastPhase = phase;
      const score = M._tangleburr_score(page);
      const words = phase === 2 ? `Score ${score}` : phase === 3 ? `Game over, score ${score}` : '';
      if (words !== spokenScore) {
        spokenScore = words;
        $('score').textContent = words;
      }
    }
  };
  const frameDue = M.tangleburrFrameDue;
  M.tangleburrFrameDue = () => {
    followPhase();
    frameDue();
  };

  // ---- The viewer: seek, pause, play, speed, the timeline ---------------------------------
  // While a demo is watched the run is the viewer's (viewer/viewer.h): these hand it the
  // page's requests, which it takes at its next wake.
  const watchingNow = () => running !== null && watched;
  // The run went on live from the tick shown (the button, P, or playFromHere()).
  const noticeTakeOver = () => {
    if (running !== null && watched && !state().watching) {
      watched = false;
      tookOver = true;
      panel.hidden = true;
      if (!dialogOpen()) {
        stage.focus({ preventScroll: true });
      }
      refresh();
    }
    return tookOver;
  };
  // Play from here: a promise that holds once the run goes on live from the tick shown.
  const playFromHere = () => new Promise((resolve, reject) => {
    if (!watchingNow()) {
      reject(new Error('no demo is being watched'));
      return;
    }
    M._tangleburr_view_play_from_here(page);
    wakeRun();
    const since = performance.now();
    const look = () => {
      if (noticeTakeOver()) {
        resolve(M._tangleburr_view_tick(page));
      } else if (!watchingNow()) {
        reject(new Error('the watching ended'));
      } else if (performance.now() - since > 20000) {
        reject(new Error('the run was not taken over'));
      } else {
        setTimeout(look, 4);
      }
    };
    setTimeout(look, 0);
  });
  const viewerPlay = (on) => {
    if (watchingNow()) {
      M._tangleburr_view_play(page, on ? 1 : 0);
      wakeRun();
    }
  };
  // A promise that holds once the viewer shows the state after `tick` (ticks === tick), or the
  // run's end past it; asked during a long demo's first pass, it is taken once the pass is done.
  const seekTo = (tick) => new Promise((resolve, reject) => {
    const target = Math.floor(Number(tick));
    if (!watchingNow() || !(target >= 0)) {
      reject(new Error(watchingNow() ? `no tick ${tick}` : 'no demo is being watched'));
      return;
    }
    M._tangleburr_view_seek(page, target);
    wakeRun();
    let since = performance.now();
    const look = () => {
      const landing = Math.min(target, M._tangleburr_view_length(page));
      if (!watchingNow()) {
        reject(new Error('the watching ended'));
      } else if (M._tangleburr_view_first_pass(page) >= 0) {
        since = performance.now();
        setTimeout(look, 4);
      } else if (M._tangleburr_ticks(page) === landing) {
        resolve(landing);
      } else if (performance.now() - since > 20000) {
        reject(new Error(`the seek to ${tick} did not land`));
      } else {
        setTimeout(look, 4);
      }
    };
    setTimeout(look, 0);
  });
  const timeline = $('timeline');
  const timelineText = $('timeline-text');
  // The input strip: the watched run's keys as they reached the game, a cell a tick, the tick
  // shown in the middle; a cell goes to its tick and pauses there.
  const strip = $('strip');
  let stripShown = '';
  const keyNames = { p: 'pressed', r: 'released', e: 'pressed' };
  const followStrip = () => {
    const tick = M._tangleburr_ticks(page);
    const length = M._tangleburr_view_length(page);
    const cells = Math.max(1, Math.floor((strip.clientWidth + 2) / 46));  // 44 px and a gap
    let first = Math.max(1, tick - Math.floor(cells / 2));
    if (length >= cells && first + cells - 1 > length) {
      first = length - cells + 1;
    }
    const last = Math.min(length, first + cells - 1);
    const key = `${first}|${last}|${tick}`;
    if (key === stripShown) {
      return;
    }
    stripShown = key;
    const text = M.UTF8ToString(M._tangleburr_view_keys(page, first, cells));
    const byTick = new Map();
    for (const line of text.split('\n')) {
      const [at, ...events] = line.split(' ');
      if (at) {
        byTick.set(Number(at), events.map((event) => [event[0], event.slice(2)]));
      }
    }
    const made = [];
    for (let t = first; t <= last; ++t) {
      const cell = document.createElement('button');
      cell.tabIndex = -1;
      cell.dataset.tick = String(t);
      cell.classList.toggle('played', t <= tick);
      cell.classList.toggle('shown', t === tick);
      const events = byTick.get(t) || [];
      const glyphs = events.flatMap(([kind, label]) => Array.from(label, (g) => [kind, g]));
      if (glyphs.length > 3) {
        glyphs.splice(2, glyphs.length - 2, ['p', '+']);
      }
      for (const [kind, glyph] of glyphs) {
        const span = document.createElement('span');
        span.className = kind;
        span.textContent = glyph;
        cell.append(span);
      }
      cell.title = `tick ${t}` + (events.length ? ': ' +
        events.map(([kind, label]) => `${label} ${keyNames[kind] || ''}`).join(', ') : '');
      cell.setAttribute('aria-label', cell.title);
      made.push(cell);
    }
    strip.replaceChildren(...made);
  };
  strip.addEventListener('click', (event) => {
    const cell = event.target.closest('button');
    if (cell && watchingNow()) {
      M._tangleburr_view_play(page, 0);
      seekTo(Number(cell.dataset.tick)).catch(() => {});
    }
  });
  let sliding = false;  // a pointer drags the slider
  // A long demo's first pass goes on in slices (web_host.cpp), while this says how far it got.
  let passShown = false;
  const followFirstPass = () => {
    const done = watchingNow() ? M._tangleburr_view_first_pass(page) : -1;
    if (done >= 0) {
      passShown = true;
      showPanel(`Reading the demo for the viewer\u2026 ${(done / 10).toFixed(0)} %`, false);
    } else if (passShown) {
      passShown = false;
      if (running) {
        panel.hidden = true;
      }
    }
  };
  // Once a frame while a demo is watched, and once more after, to hide the slider; outside that
  // nothing asks the browser for frames, so a still picture (the title, a pause) costs none.
  let following = false;
  const followTimeline = () => {
    followFirstPass();
    noticeTakeOver();
    const shown = watchingNow();
    if (timeline.hidden === shown) {
      timeline.hidden = !shown;
      timelineText.hidden = !shown;
      strip.hidden = !shown;
      if (shown && branches.length > 0) {  // where the run's branches part, on the slider
        watchedRun = M.UTF8ToString(M._tangleburr_watched_run(page));
        showBranches();
      }
      layout();  // watching keeps room for the slider's rows
    }
    if (shown) {
      followStrip();
    }
    if (shown) {
      // The viewer's status line beside the slider.
      const status = M.UTF8ToString(M._tangleburr_view_status(page));
      if (timelineText.textContent !== status) {
        timelineText.textContent = status;
        timeline.setAttribute('aria-valuetext', status);
      }
      // How the demo says its run was played: pace, aids, where its time of day came from.
      const played = M.UTF8ToString(M._tangleburr_view_played(page)).split('\n')
        .map((line) => line.replace(/ {2,}/, ': ')).join(' \u00b7 ');
      if (timelineText.dataset.played !== played) {
        timelineText.dataset.played = played;
      }
      if (!sliding) {
        timeline.max = String(M._tangleburr_view_length(page));
        timeline.value = String(M._tangleburr_ticks(page));
      }
    }
    following = shown || passShown;
    if (following) {
      requestAnimationFrame(followTimeline);
    }
  };
  followViewer = () => {
    if (!following) {
      following = true;
      requestAnimationFrame(followTimeline);
    }
  };
  // The slider follows the viewer except while a pointer drags it; its keys are the viewer's
  // (onKey), so it never moves by itself from them.
  timeline.addEventListener('pointerdown', () => {
    sliding = true;
  });
  for (const type of ['pointerup', 'pointercancel']) {
    window.addEventListener(type, () => {
      sliding = false;
    });
  }
  timeline.addEventListener('input', () => {
    seekTo(Number(timeline.value)).catch(() => {});
  });

  // ---- Shared run links (run_link.js) -------------------------------------------------------
  const longestLink = 8000;
  // The page's Share: the run's link, copied where the browser lets it and shown; a run whose
  // link is longer than 8,000 characters is offered as a file instead.
  $('share').addEventListener('click', async () => {
    closeDialogs();
    const text = M.UTF8ToString(M._tangleburr_demo(page));
    const link = await tangleburrRunLink.make(text,
      `${location.origin}${location.pathname}${location.search}`);
    shareLink = link;
    if (link.length > longestLink) {
      showNote(`This run's link would be ${link.length} characters long, more than ` +
        `${longestLink}: it is saved as a demo file instead.`, 12);
      saveDemo(text);
      return;
    }
    let copied = false;
    try {
      await navigator.clipboard.writeText(link);
      copied = true;
    } catch (error) {
      copied = false;
    }
    $('share-link').value = link;
    $('share-link').hidden = false;
    showNote(copied ? 'The link to this run is copied.' : 'The link to this run is below.');
  });
  let shareLink = '';
  // The page's Save clip, while a demo is watched: the browser's own recorder (WebM, or MP4
  // where the browser records only that, as Safari) takes the canvas as it plays on from the
  // tick shown, for ten seconds or until the viewer pauses or the demo ends. (The program's
  // --clip makes the exact, lossless WebP.)
  $('clip').addEventListener('click', () => {
    closeDialogs();
    const format = typeof MediaRecorder === 'function' && canvas.captureStream &&
      [['video/webm', 'webm'], ['video/mp4', 'mp4']]
        .find(([type]) => MediaRecorder.isTypeSupported(type));
    if (!watchingNow() || !format) {
      showNote('A clip is made while a demo is watched, where the browser records a canvas.');
      return;
    }
    const [type, extension] = format;
    const first = M._tangleburr_ticks(page) + 1;
    const recorder = new MediaRecorder(canvas.captureStream(60), { mimeType: type });
    const pieces = [];
    recorder.ondataavailable = (event) => pieces.push(event.data);
    recorder.onstop = () => {
      const last = M._tangleburr_ticks(page);
      const size = pieces.reduce((sum, piece) => sum + piece.size, 0);
      if (last < first || size === 0) {
        showNote(last < first ? 'No clip was saved: the viewer did not play.' :
          'No clip was saved: the browser recorded nothing.');
        return;
      }
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob(pieces, { type }));
      link.download = `tangleburr-ticks-${first}-${last}.${extension}`;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    };
    recorder.start();
    viewerPlay(true);
    const since = performance.now();
    const watch = () => {
      if (!watchingNow() || isPaused() || performance.now() - since > 10000) {
        recorder.stop();
      } else {
        setTimeout(watch, 50);
      }
    };
    setTimeout(watch, 100);
    showNote('Recording a clip of the next ten seconds (pause to end it).');
  });

  // The page's screenshot: the game's own screen as a PNG, as the program's --screenshot has
  // it, without anything the page draws over it.
  $('shot').addEventListener('click', () => {
    closeDialogs();
    const pointer = M._tangleburr_screen(page);
    if (!pointer) {
      return;
    }
    const canvas = document.createElement('canvas');
    canvas.width = 320;
    canvas.height = 200;
    const context = canvas.getContext('2d');
    const image = context.createImageData(320, 200);
    image.data.set(M.HEAPU8.subarray(pointer, pointer + 320 * 200 * 4));
    context.putImageData(image, 0, 0);
    const stamp = new Date().toISOString().replace(/[-:]/g, '').replace('T', '-').slice(0, 15);
    canvas.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = `tangleburr-${stamp}-tick-${M._tangleburr_ticks(page)}.png`;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  });

  // ---- The first run: the demo of the query, or live play ---------------------------------
  showBest();
  layout();
  const demoUrl = query.get('demo');
  if (location.hash.includes('#run=')) {
    // Read as it inflates; a fault of the link is told in the program's words.
    let stream;
    try {
      stream = tangleburrRunLink.demoStream(location.hash);
    } catch (error) {
      showPanel(`tangleburr: ${error.message || error}`, false);
      return;
    }
    if (!await openDemo(stream, 'the run link')) {
      return;
    }
  } else if (demoUrl !== null) {
    // The demo is read as it comes; until it has, the page says that it is loading it.
    const loading = (read) => showPanel(`Loading the demo ${demoUrl}\u2026` +
      (read >= 1e6 ? ` ${(read / 1e6).toFixed(0)} MB` : ''), false);
    let body = null;
    if (demoUrl !== '') {  // no file named: the module says so, as the command line does
      loading(0);
      try {
        const response = await fetch(demoUrl);
        if (!response.ok) {
          throw new Error(`${response.status} ${response.statusText}`.trim());
        }
        body = response.body;
      } catch (error) {
        showPanel(`tangleburr: ${demoUrl}: cannot open: ${error.message || error}`, false);
        return;
      }
    }
    if (!await openDemo(body, demoUrl, loading)) {
      return;
    }
  } else {
    run(false);
    showNotice();
  }

  // Offline once loaded: the service worker keeps the site's files.
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    // Its script is never taken from the HTTP cache, so that a new build is found at once.
    const register = () => navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' })
      .catch(() => {});
    if (document.readyState === 'complete') {
      register();
    } else {
      window.addEventListener('load', register);
    }
  }
})();
