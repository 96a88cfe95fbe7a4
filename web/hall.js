// The page and the hall of fame (zorvane-hall): Emscripten puts this after
// web/pre.js at the head of zorvane.js.
//
// Watching: ?replay=URL fetches the replay into the page's memory and the
// game plays it at its own pace, as `zorvane --replay` does in a window.
//
// Sending: a page that the hall served sends it each game played out (a
// game left with Esc or a close keeps no score, there or here). The game
// keeps each in its outbox in the player's files (IndexedDB), as the
// window's client does (platform/hall/HallWeb.cpp), and the page sends the
// outbox to the hall, oldest first. A game the hall could not take now (no
// network, 429, 5xx) waits there for the next load, the next game, or a
// retry that waits longer each time; one it refuses for good (another 4xx)
// leaves the outbox with one line on the console saying why.
//
// The hall serves the page at /play/ beside its table and answers /healthz
// with its health; a page is the hall's when its address is under /play/
// and /healthz on its own origin answers as the hall does. A page anywhere
// else (./setup.sh web serves it at /) asks nothing of its server.
(() => {
  const params = new URLSearchParams(location.search);
  // The game asks whether the page is the hall's as it starts (not when it
  // plays a replay back), and says when a game is in the outbox.
  Module.zv.hall = { start: () => false, gameKept: () => {} };

  // ---- watching a replay ----
  if (params.has('replay')) {
    const url = params.get('replay');
    const file = '/tmp/watched.zvr';
    Module.arguments.push('--replay', file);
    Module.preRun.push(() => {
      addRunDependency('replay');
      fetch(url).then((r) => {
        if (!r.ok) throw new Error(`${r.status} ${r.statusText}`);
        return r.arrayBuffer();
      }).then((bytes) => {
        FS.writeFile(file, new Uint8Array(bytes));
      }).catch((e) => {
        // The game says itself that it has no replay to play.
        console.error(`zorvane: the replay ${url} cannot be fetched: ${e.message}`);
      }).finally(() => removeRunDependency('replay'));
    });
    return;
  }

  if (!/^\/play\//.test(location.pathname)) return;
  let name = ''; // the player's name setting, for games that end with none typed
  Module.zv.hall = {
    start: (setName) => { name = setName; return true; },
    gameKept: () => { keep(); send(); },
  };

  const outbox = '/home/web_user/.local/share/zorvane/outbox';
  const keep = () => { if (Module.zv.keepFiles) Module.zv.keepFiles(); };
  // The games waiting, oldest first: a hidden one is still being written.
  function names() {
    try {
      return FS.readdir(outbox).filter((n) => n[0] !== '.' && n.endsWith('.zvr')).sort();
    } catch (e) {
      return [];
    }
  }

  // ---- sending ----
  const FirstRetryMs = 5000, LongestRetryMs = 600000;
  let retryMs = FirstRetryMs, retry = null, sending = false, again = false;
  let isHall = null; // unknown until /healthz has answered

  function later(retryAfter) {
    const asked = Number(retryAfter) * 1000;
    const wait = Math.min(LongestRetryMs, Math.max(retryMs, asked > 0 ? asked : 0));
    retryMs = Math.min(LongestRetryMs, retryMs * 2);
    clearTimeout(retry);
    retry = setTimeout(send, wait);
  }

  async function askHealth() {
    let r;
    try {
      r = await fetch('/healthz', { cache: 'no-store' });
    } catch (e) {
      return null;
    }
    try {
      const health = await r.json();
      if (typeof health.status === 'string' && typeof health.workers === 'number') return true;
    } catch (e) { /* not the hall's answer */ }
    if (r.status === 429 || r.status >= 500) return null;
    console.log('zorvane: this page\'s server is no hall of fame: its games stay in the page');
    return false;
  }

  async function reason(r) {
    try {
      const body = await r.json();
      if (typeof body.error === 'string') return body.error;
    } catch (e) { /* no reason given */ }
    return r.statusText;
  }

  async function send() {
    if (sending) {
      again = true;
      return;
    }
    sending = true;
    clearTimeout(retry);
    retry = null;
    try {
      if (isHall === null) isHall = await askHealth();
      if (isHall === null) return later(0);
      if (!isHall) return;
      for (const n of names()) {
        const path = outbox + '/' + n;
        let r;
        try {
          r = await fetch('/api/v1/games' + (name ? '?name=' + encodeURIComponent(name) : ''), {
            method: 'POST', headers: { 'Content-Type': 'application/octet-stream' },
            body: FS.readFile(path),
          });
        } catch (e) {
          return later(0);
        }
        if (r.status === 429 || r.status >= 500 || r.status < 200 || (r.status >= 300 && r.status < 400))
          return later(r.headers.get('Retry-After'));
        if (r.status >= 400)
          console.error(`zorvane: the hall refused the game ${n} (${r.status}): ${await reason(r)}`);
        FS.unlink(path);
        keep();
        retryMs = FirstRetryMs;
      }
    } finally {
      sending = false;
      if (again) {
        again = false;
        send();
      }
    }
  }

  // What waited from earlier loads goes as soon as the page has its files.
  const before = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = () => {
    if (before) before();
    send();
  };
})();
