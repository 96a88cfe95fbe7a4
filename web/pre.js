// The page's side of the web host (platform/host/web/): the canvas,
// the keyboard, pointer lock, Web Audio, message boxes, the browser's turns
// and the files kept in IndexedDB. Emscripten puts this at the head of
// zorvane.js, so it sees the runtime (FS, IDBFS, HEAPU8, ...).

Module.zv = (() => {
  const params = new URLSearchParams(location.search);
  const scriptUrl = params.get('script');
  const scripted = scriptUrl !== null;
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  // The player's own files, the high-score table and the settings among
  // them: their home folder lives in IndexedDB.
  const keptFolder = '/home/web_user';
  const traceLines = [];
  let frames = 0;

  // ---- the browser's turns ----
  // A message hop, not a timer, hands the game back its turn after a short
  // sleep: timers set from timers are held to 4 ms or more once they nest,
  // while a timer set from a message fires after the 1 ms asked for. A sleep
  // of 4 ms or more ends in its timer's own task (one task, not two).
  const NestedTimerMs = 4;
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  const resume = (done) => { waiting.push(done); channel.port2.postMessage(0); };
  const sleep = (ms) => new Promise((done) => {
    if (ms <= 0) resume(done);
    else setTimeout(ms >= NestedTimerMs ? done : () => resume(done), ms);
  });

  // ---- the picture, and what fits beside it ----
  // The picture fills the page's width or its height, whichever comes
  // first, its aspect kept, at any scale; the hint and the buttons go in the
  // room left beside it (below it on a portrait screen, at its sides on a
  // wide one), over its corner when there is none.
  let image = null;
  let pictureScale = 1; // the game's pixels per CSS pixel of the picture
  function fit() {
    const w = window.innerWidth, h = window.innerHeight;
    const scale = Math.min(w / canvas.width, h / canvas.height);
    const cw = canvas.width * scale, ch = canvas.height * scale;
    const left = (w - cw) / 2, top = (h - ch) / 2;
    pictureScale = 1 / scale;
    Object.assign(canvas.style, { width: cw + 'px', height: ch + 'px', left: left + 'px',
                                  top: top + 'px' });
    placeBeside(w, h, left, top, cw, ch);
  }
  function placeBeside(w, h, left, top, cw, ch) {
    const hint = document.getElementById('hint'), controls = document.getElementById('controls');
    const px = (v) => Math.max(0, v) + 'px';
    const RoomPx = 56;
    if (top >= left) {
      // Portrait, or near enough: the band below the picture.
      const band = h - top - ch;
      Object.assign(hint.style, { left: '0', width: px(w), top: px(top + ch),
                                  height: px(band >= RoomPx ? band - RoomPx : band) });
      Object.assign(controls.style, { flexDirection: 'row', left: '0', width: px(w),
        justifyContent: 'center', top: px(band >= RoomPx ? h - RoomPx + 6 : top + 6),
        right: '', bottom: '' });
      if (band < RoomPx) Object.assign(controls.style, { left: '', right: '6px', width: '' });
    } else {
      // Wide: the hint in the left margin, the buttons in the right one.
      Object.assign(hint.style, { left: '0', width: px(left), top: '0', height: px(h) });
      Object.assign(controls.style, { flexDirection: 'column', top: '0', bottom: '0',
        justifyContent: 'center', left: px(left + cw + (left >= 68 ? (left - 56) / 2 : -62)),
        right: '', width: '' });
    }
  }
  window.addEventListener('resize', fit);

  function openWindow(title, width, height) {
    document.title = title;
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      image = null;
    }
    fit();
  }

  // When each frame was presented (the last 20000), whether a wait for the
  // vertical blank came before it, and its scene, for the page's figures;
  // and each rectangle the game sent with its time (x, y, w, h after it),
  // so that the figures can present the same changes without the game.
  const presentedAt = [], afterBlank = [], sceneOf = [], shown = [];
  let firstFrameAt = null;
  function presented(blank) {
    const now = performance.now();
    if (firstFrameAt === null) firstFrameAt = now;
    if (presentedAt.length >= 20000) {
      presentedAt.splice(0, 10000);
      afterBlank.splice(0, 10000);
      sceneOf.splice(0, 10000);
    }
    if (shown.length >= 100000) shown.splice(0, 50000);
    presentedAt.push(now);
    afterBlank.push(blank);
    sceneOf.push(scene);
  }

  // What the game changed goes to the canvas when the browser next paints
  // (requestAnimationFrame), all that changed since the last paint in one
  // rectangle: a frame drawn between two paints is never put twice over, and
  // a picture that holds still asks for no paint at all.
  const dirty = { pointer: 0, width: 0, height: 0, left: 0, top: 0, right: 0, bottom: 0 };
  let painting = false; // a paint is asked for
  function show(pointer, width, height, x, y, w, h) {
    frames++;
    shown.push(performance.now(), x, y, w, h);
    if (painting && (dirty.pointer !== pointer || dirty.width !== width || dirty.height !== height))
      paint();
    if (!painting) {
      dirty.pointer = pointer;
      dirty.width = width;
      dirty.height = height;
      dirty.left = x;
      dirty.top = y;
      dirty.right = x + w;
      dirty.bottom = y + h;
      painting = true;
      requestAnimationFrame(paint);
    } else {
      dirty.left = Math.min(dirty.left, x);
      dirty.top = Math.min(dirty.top, y);
      dirty.right = Math.max(dirty.right, x + w);
      dirty.bottom = Math.max(dirty.bottom, y + h);
    }
  }
  function paint() {
    if (!painting) return;
    painting = false;
    const d = dirty;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.pointer !== d.pointer ||
        image.width !== d.width || image.height !== d.height) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, d.pointer, d.width * d.height * 4),
                            d.width, d.height);
      image.pointer = d.pointer;
    }
    context.putImageData(image, 0, 0, d.left, d.top, d.right - d.left, d.bottom - d.top);
  }

  // ---- keyboard: the key's place, as a scan code ----
  const scanCodes = {
    Escape: 1, Minus: 12, Equal: 13, Backspace: 14, Tab: 15, BracketLeft: 26, BracketRight: 27,
    Enter: 28, ControlLeft: 29, Semicolon: 39, Quote: 40, Backquote: 41, ShiftLeft: 42,
    Backslash: 43, Comma: 51, Period: 52, Slash: 53, ShiftRight: 54, NumpadMultiply: 55,
    AltLeft: 56, Space: 57, CapsLock: 58, NumLock: 69, ScrollLock: 70, Numpad7: 71, Numpad8: 72,
    Numpad9: 73, NumpadSubtract: 74, Numpad4: 75, Numpad5: 76, Numpad6: 77, NumpadAdd: 78,
    Numpad1: 79, Numpad2: 80, Numpad3: 81, Numpad0: 82, NumpadDecimal: 83, F11: 87, F12: 88,
    NumpadEnter: 156, ControlRight: 157, NumpadDivide: 181, AltRight: 184, Home: 199,
    ArrowUp: 200, PageUp: 201, ArrowLeft: 203, ArrowRight: 205, End: 207, ArrowDown: 208,
    PageDown: 209, Insert: 210, Delete: 211, Pause: 197,
  };
  for (let i = 0; i < 10; i++) scanCodes['Digit' + ((i + 1) % 10)] = 2 + i;
  ['qwertyuiop', 'asdfghjkl', 'zxcvbnm'].forEach((row, r) => {
    for (let i = 0; i < row.length; i++) scanCodes['Key' + row[i].toUpperCase()] = [16, 30, 44][r] + i;
  });
  for (let i = 1; i <= 10; i++) scanCodes['F' + i] = 58 + i;

  // While the game has the keyboard (no message over the picture) the page
  // keeps every key that has a place above from the browser, the function
  // keys and Cmd's shortcuts aside. With Ctrl held, which fires, it keeps
  // the keys of play: steering, fire, pause, the volume, Esc and Enter
  // (else Ctrl+D bookmarks, Ctrl+P prints, Ctrl+- zooms), and the browser
  // has the rest (Ctrl+R, Ctrl+T, ...).
  const playKeys = new Set(['KeyA', 'KeyD', 'ArrowLeft', 'ArrowRight', 'Space', 'ControlLeft',
    'ControlRight', 'KeyP', 'Pause', 'KeyM', 'KeyN', 'Minus', 'Equal', 'NumpadSubtract', 'NumpadAdd',
    'Escape', 'Enter']);
  const functionKey = (code) => (code >= 59 && code <= 68) || code === 87 || code === 88;
  const gameHasKeyboard = () => document.getElementById('message').hidden;
  let escapeDownAt = -Infinity;
  function onKey(event, down) {
    const code = scanCodes[event.code];
    if (!code) return;
    // A key pressed over a message is the message's; one let go reaches the
    // game all the same, so that none stays held.
    const game = gameHasKeyboard();
    if (down && !game) return;
    if (down && code === 1) escapeDownAt = performance.now();
    Module._zv_web_key(code, down ? 1 : 0);
    if (!game || event.metaKey || functionKey(code)) return;
    if (!event.ctrlKey || playKeys.has(event.code)) event.preventDefault();
  }

  // ---- pointer lock and buttons ----
  let locked = false;
  let releasing = false; // the game let the pointer go itself
  const buttonIndex = { 0: 0, 2: 1, 1: 2, 3: 3 };
  function windowActive() { return document.hasFocus() && !document.hidden; }
  function releasePointer() {
    if (document.pointerLockElement === canvas) { releasing = true; document.exitPointerLock(); }
  }
  // Let go by the browser, not by the game nor just after an Esc the page
  // saw (which the game takes as Esc): another tab or window in front, or
  // the browser's own Esc, which it keeps from the page. The game pauses.
  const EscapeMs = 500;
  function onPointerLock() {
    const now = document.pointerLockElement === canvas;
    if (now === locked) return;
    locked = now;
    const taken = !now && !releasing && performance.now() - escapeDownAt >= EscapeMs;
    releasing = false;
    Module._zv_web_pointer(now ? 1 : 0, taken ? 1 : 0);
  }

  function wireInput() {
    window.addEventListener('keydown', (e) => onKey(e, true));
    window.addEventListener('keyup', (e) => onKey(e, false));
    canvas.addEventListener('mousedown', (e) => {
      if (document.pointerLockElement !== canvas) canvas.requestPointerLock();
      startAudio();
      if (e.button in buttonIndex) Module._zv_web_button(buttonIndex[e.button], 1);
      e.preventDefault();
    });
    document.addEventListener('mouseup', (e) => {
      if (e.button in buttonIndex) Module._zv_web_button(buttonIndex[e.button], 0);
    });
    document.addEventListener('mousemove', (e) => {
      if (locked) Module._zv_web_motion(e.movementX | 0, e.movementY | 0);
    });
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    document.addEventListener('pointerlockchange', onPointerLock);
    window.addEventListener('keydown', startAudio);
    const focus = () => Module._zv_web_focus(windowActive() ? 1 : 0);
    window.addEventListener('focus', focus);
    window.addEventListener('blur', focus);
    document.addEventListener('visibilitychange', focus);
    wireTouch();
  }

  // ---- pads: the browser's standard mapping, all pads seen as one ----
  // Our PadButton order (A B X Y Back Start LB RB Up Down Left Right) as
  // the standard mapping numbers them; the right trigger is button 7.
  const padOrder = [0, 1, 2, 3, 8, 9, 4, 5, 12, 13, 14, 15];
  function pollPads() {
    let count = 0, buttons = 0, stick = 0, trigger = 0;
    for (const pad of navigator.getGamepads ? navigator.getGamepads() : []) {
      if (!pad || !pad.connected || pad.mapping !== 'standard') continue;
      count++;
      // (Written for the terser that emcc minifies with: no ?. or ??.)
      padOrder.forEach((n, bit) => { if (pad.buttons[n] && pad.buttons[n].pressed) buttons |= 1 << bit; });
      const x = pad.axes.length ? pad.axes[0] : 0;
      if (Math.abs(x) > Math.abs(stick)) stick = x;
      if (pad.buttons[7]) trigger = Math.max(trigger, pad.buttons[7].value);
    }
    Module._zv_web_pads(count, buttons, Math.round(stick * 32767), Math.round(trigger * 32767));
  }

  // ---- touch: the mouse and the pad's name entry, by finger ----
  // Dragging anywhere steers as the mouse does: the motion in the picture's
  // own pixels, whole pixels sent and the rest carried to the next move. A
  // touch held still for HoldMs fires until it is lifted (it may steer
  // meanwhile; a second finger held fires too); a tap is a click. While a
  // name is typed, swipes drive the pad's entry: up or down steps the
  // letter, a tap takes it, a swipe left drops it; the button ends it.
  const HoldMs = 200, TapMs = 300, SlopPx = 10, StepPx = 28;
  const Pad = { A: 0, Start: 5, Up: 8, Down: 9, Left: 10, Right: 11 };
  const touches = new Map(); // the touch's identifier: where it went and what it does
  let steering = null;       // the identifier of the touch that steers
  let firingTouches = 0;
  let carryX = 0, carryY = 0;
  let scene = '-';
  const typingName = () => scene === 'entry';
  const pauseScenes = new Set(['title', 'table', 'intro', '-']);
  const touchHint = 'Tap to play: drag anywhere to steer, hold a finger still to fire; ' +
    '\u275a\u275a pauses.';
  const entryHint = 'Swipe up or down for a letter, tap to take it, swipe left to drop it; ' +
    'Done keeps the name.';

  function touchSeen() {
    if (document.body.classList.contains('touch')) return;
    document.body.classList.add('touch');
    showScene(scene);
  }
  function showScene(name) {
    scene = name;
    if (!document.body.classList.contains('touch')) return;
    document.getElementById('hint').textContent = typingName() ? entryHint : touchHint;
    const button = document.getElementById('pause');
    button.innerHTML = typingName() ? 'Done' : '&#10074;&#10074;';
    button.setAttribute('aria-label', typingName() ? 'Done' : 'Pause');
    button.disabled = pauseScenes.has(name);
  }
  function fireDown(t) {
    if (t.firing) return;
    t.firing = true;
    if (firingTouches++ === 0) Module._zv_web_button(0, 1);
  }
  function fireUp(t) {
    if (!t.firing) return;
    t.firing = false;
    if (--firingTouches === 0) Module._zv_web_button(0, 0);
  }
  const padPress = (button) => Module._zv_web_touch_pad(button);
  const ours = (e) => !e.target.closest('button') && gameHasKeyboard();

  function onTouchStart(e) {
    touchSeen();
    if (!ours(e)) return;
    e.preventDefault();
    startAudio();
    for (const c of e.changedTouches) {
      const t = { x: c.clientX, y: c.clientY, x0: c.clientX, y0: c.clientY,
                  at: performance.now(), moved: false, firing: false, travel: 0, steps: 0 };
      touches.set(c.identifier, t);
      if (steering === null) { steering = c.identifier; carryX = carryY = 0; }
      t.timer = setTimeout(() => {
        if (touches.get(c.identifier) === t && !t.moved && !typingName()) fireDown(t);
      }, HoldMs);
    }
  }
  function onTouchMove(e) {
    if (!ours(e)) return;
    e.preventDefault();
    for (const c of e.changedTouches) {
      const t = touches.get(c.identifier);
      if (!t) continue;
      const dx = c.clientX - t.x, dy = c.clientY - t.y;
      t.x = c.clientX;
      t.y = c.clientY;
      if (Math.hypot(t.x - t.x0, t.y - t.y0) > SlopPx) t.moved = true;
      if (typingName()) {
        for (t.travel += dy; Math.abs(t.travel) >= StepPx; t.steps++) {
          padPress(t.travel < 0 ? Pad.Up : Pad.Down);
          t.travel -= Math.sign(t.travel) * StepPx;
        }
      } else if (c.identifier === steering) {
        carryX += dx * pictureScale;
        carryY += dy * pictureScale;
        const mx = Math.trunc(carryX), my = Math.trunc(carryY);
        carryX -= mx;
        carryY -= my;
        if (mx || my) Module._zv_web_touch_motion(mx, my);
      }
    }
  }
  function onTouchEnd(e) {
    for (const c of e.changedTouches) {
      const t = touches.get(c.identifier);
      if (!t) continue;
      touches.delete(c.identifier);
      clearTimeout(t.timer);
      if (c.identifier === steering) {
        steering = touches.size ? touches.keys().next().value : null;
        carryX = carryY = 0;
      }
      if (t.firing) { fireUp(t); continue; }
      if (e.type === 'touchcancel' || !gameHasKeyboard()) continue;
      e.preventDefault();
      if (typingName()) {
        const dx = c.clientX - t.x0, dy = c.clientY - t.y0;
        if (t.steps) continue;
        if (Math.abs(dx) >= StepPx && Math.abs(dx) > Math.abs(dy))
          padPress(dx < 0 ? Pad.Left : Pad.Right);
        else if (Math.abs(dy) >= StepPx) padPress(dy < 0 ? Pad.Up : Pad.Down);
        else if (!t.moved) padPress(Pad.A);
      } else if (!t.moved && performance.now() - t.at < TapMs && firingTouches === 0) {
        Module._zv_web_button(0, 1);
        Module._zv_web_button(0, 0);
      }
    }
  }
  function wireTouch() {
    if (navigator.maxTouchPoints > 0) touchSeen();
    const options = { passive: false };
    document.addEventListener('touchstart', onTouchStart, options);
    document.addEventListener('touchmove', onTouchMove, options);
    document.addEventListener('touchend', onTouchEnd, options);
    document.addEventListener('touchcancel', onTouchEnd, options);
    // Nor does a double tap zoom where the browser ignores the viewport.
    document.addEventListener('dblclick', (e) => e.preventDefault());
    const button = document.getElementById('pause');
    button.addEventListener('click', () => {
      button.blur();
      if (!button.disabled) padPress(Pad.Start);
    });
  }

  // ---- sound ----
  let audio = null, mixerNode = null, blocksMixed = 0, loudest = 0, lastBlock = 0;
  function openAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    try {
      audio = new Context();
      // The mixer runs here, between the game's turns, a block at a time.
      mixerNode = audio.createScriptProcessor(2048, 0, 2);
      mixerNode.onaudioprocess = (e) => {
        blocksMixed++;
        const left = e.outputBuffer.getChannelData(0), right = e.outputBuffer.getChannelData(1);
        const n = left.length;
        const at = Module._zv_web_mix(n) >> 1;
        const mixed = HEAP16.subarray(at, at + 2 * n);
        lastBlock = 0;
        for (let i = 0; i < n; i++) {
          left[i] = mixed[2 * i] / 32768;
          right[i] = mixed[2 * i + 1] / 32768;
          lastBlock = Math.max(lastBlock, Math.abs(mixed[2 * i]), Math.abs(mixed[2 * i + 1]));
        }
        loudest = Math.max(loudest, lastBlock);
      };
      mixerNode.connect(audio.destination);
      const context = audio;
      const report = () => Module._zv_web_audio_running(context.state === 'running' ? 1 : 0);
      context.onstatechange = report;
      report();
      return audio.sampleRate;
    } catch (e) {
      console.error('zorvane: no sound: ' + e);
      audio = null;
      return 0;
    }
  }
  function closeAudio() {
    if (audio) audio.close();
    audio = mixerNode = null;
  }
  // Browsers start sound only for the player's own gesture.
  function startAudio() {
    if (audio && audio.state === 'suspended') audio.resume();
  }

  // ---- message boxes, and the end ----
  function overlay(title, text, button) {
    return new Promise((done) => {
      const box = document.getElementById('message');
      box.querySelector('h2').textContent = title;
      box.querySelector('p').textContent = text;
      const ok = box.querySelector('button');
      ok.textContent = button;
      box.hidden = false;
      ok.focus();
      ok.onclick = () => { box.hidden = true; done(); };
    });
  }
  const messageBox = (title, text) => overlay(title, text, 'OK');

  // ---- a scripted page: the script is read and run by the game itself ----
  const scriptFile = '/zorvane/script.txt';
  // A script that cannot be fetched, or that the game refuses: said on the
  // page, which offers a reload; the game never starts.
  function refuseScript(why) {
    console.error('zorvane: the script cannot be used: ' + why);
    overlay('Zorvane', 'The script cannot be used: ' + why, 'Reload').then(() => location.reload());
    return new Promise(() => {});
  }

  function trace(line) {
    console.log(line);
    traceLines.push(line);
  }

  // ---- offline: the service worker keeps the page's files ----
  function keepOffline() {
    if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return;
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('sw.js').catch((e) =>
        console.warn('zorvane: the page cannot be kept for playing offline: ' + e));
    });
  }
  keepOffline();

  // ---- start-up ----
  // The game's own command line: the page's address says how it runs.
  Module.arguments = [];
  if (scripted) {
    Module.arguments.push('--script', scriptFile);
    for (const name of ['clock', 'daytime', 'until'])
      if (params.has(name)) Module.arguments.push('--' + name, params.get(name));
  }
  if (params.has('trace')) Module.arguments.push('--trace');
  if (params.has('no-music')) Module.arguments.push('--no-music');
  if (params.has('record')) Module.arguments.push('--record', params.get('record'));

  Module.canvas = canvas;
  Module.print = (text) => console.log(text);
  Module.printErr = (text) => console.error(text);
  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    // The archive is found beside the program, as everywhere else.
    FS.mkdirTree('/zorvane');
    FS.symlink('/zorvane/zorvane', '/proc/self/exe');
    FS.mkdirTree(keptFolder);
    FS.mount(IDBFS, {}, keptFolder);
    addRunDependency('kept-files');
    FS.syncfs(true, (error) => {
      if (error) console.error('zorvane: the stored high scores cannot be read: ' + error);
      removeRunDependency('kept-files');
    });
    // The game flushes what it saves, and a flush reaches IndexedDB; what a
    // rename did after its flush goes there a little later, or as the page
    // is left.
    // A change made while a sync is under way goes in one more after it.
    let syncing = false, syncAgain = false;
    const keep = () => {
      if (syncing) {
        syncAgain = true;
        return;
      }
      syncing = true;
      FS.syncfs(false, (error) => {
        syncing = false;
        if (error) console.error('zorvane: the player\'s files cannot be kept: ' + error);
        if (syncAgain) {
          syncAgain = false;
          keep();
        }
      });
    };
    setInterval(keep, 5000);
    // ---- web/hall.js keeps its outbox at once ----
    Module.zv.keepFiles = keep;
    // ---- end of web/hall.js's hook ----
    document.addEventListener('visibilitychange', () => { if (document.hidden) keep(); });
    window.addEventListener('pagehide', keep);
    if (scripted) {
      addRunDependency('script');
      fetch(scriptUrl).then((r) => {
        if (!r.ok) throw new Error(`${scriptUrl}: ${r.status} ${r.statusText}`);
        return r.text();
      }).then((text) => {
        FS.writeFile(scriptFile, text);
        removeRunDependency('script');
      }).catch((e) => refuseScript(e.message));
    } else {
      wireInput();
    }
  });
  // main returns long after it first gave the browser its turn: Asyncify
  // tells when it finally has.
  function ended(status) {
    Module.zv.exitStatus = status;
    overlay('Zorvane', status === 0 ? 'The game has ended.' : `The game ended (status ${status}).`,
            'Play again').then(() => location.reload());
  }
  Module.postRun = Module.postRun || [];
  Module.postRun.push(() => {
    if (Asyncify.currData) Asyncify.whenDone().then(ended, (e) => Module.onAbort(e));
    else ended(EXITSTATUS || 0);
  });
  Module.onAbort = (what) => {
    overlay('Zorvane', 'The game stopped: ' + what, 'Reload').then(() => location.reload());
  };

  return {
    sleep, openWindow, show, windowActive, releasePointer, openAudio, closeAudio, messageBox,
    trace, refuseScript, pollPads, presented, showScene,
    // For tests and figures: what the page has shown so far.
    traceLines, frames: () => frames, presentedAt, afterBlank, sceneOf, shown, firstFrameAt: () => firstFrameAt,
    sound: () => ({ state: audio ? audio.state : 'none', blocksMixed, loudest, lastBlock }),
    exitStatus: null,
  };
})();
