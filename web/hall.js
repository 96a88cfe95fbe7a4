// The page and the hall of fame (zorvane-hall): Emscripten puts this after
// web/pre.js at the head of zorvane.js.
//
// Watching: ?replay=URL fetches the replay into the page's memory and the
// game plays it at its own pace, as `zorvane --replay` does in a window.
//
// Sending: the game keeps every game it plays in its replays folder (in
// IndexedDB, with the player's other files). A page that the hall served
// takes each new one into its outbox beside that folder and sends the
// outbox to the hall, oldest first. A game the hall could not take now
// (no network, 429, 5xx) waits there for the next load, the next game, or
// a retry that waits longer each time; one it refuses for good (another
// 4xx) leaves the outbox with one line on the console saying why.
//
// The hall serves the page at /play/ beside its table and answers /healthz
// with its health; a page is the hall's when its address is under /play/
// and /healthz on its own origin answers as the hall does. A page anywhere
// else (./setup.sh web serves it at /) asks nothing of its server.
(() => {
  const params = new URLSearchParams(location.search);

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

  // ---- the outbox ----
  const data = '/home/web_user/.local/share/zorvane';
  const replays = data + '/replays', outbox = data + '/outbox';
  // The replays already taken into the outbox, kept beside it.
  const takenList = outbox + '/.taken';
  const replayName = /^[0-9]{8}-[0-9]{6}-[0-9]+\.zvr$/;
  const keep = () => { if (Module.zv.keepFiles) Module.zv.keepFiles(); };

  function names(folder) {
    try {
      return FS.readdir(folder).filter((n) => replayName.test(n)).sort();
    } catch (e) {
      return [];
    }
  }

  // Takes the replays kept since the last look into the outbox; true when
  // there was one. The first look only notes what is there: games played
  // before the page knew the hall are not sent.
  function take() {
    const now = names(replays);
    let taken = null;
    try {
      taken = JSON.parse(FS.readFile(takenList, { encoding: 'utf8' }));
    } catch (e) { /* none yet */ }
    const fresh = Array.isArray(taken) ? now.filter((n) => !taken.includes(n)) : [];
    if (Array.isArray(taken) && !fresh.length) return false;
    try {
      FS.mkdirTree(outbox);
      for (const n of fresh) FS.writeFile(outbox + '/' + n, FS.readFile(replays + '/' + n));
      FS.writeFile(takenList, JSON.stringify(now));
    } catch (e) {
      console.error('zorvane: a game cannot be put in the outbox for the hall: ' + e);
    }
    keep();
    return fresh.length > 0;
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
      for (const n of names(outbox)) {
        const path = outbox + '/' + n;
        let r;
        try {
          r = await fetch('/api/v1/games', {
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

  // A game ends between two looks: each new one is sent at once.
  const LookMs = 2000;
  const before = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = () => {
    if (before) before();
    take();
    send();
    setInterval(() => { if (take()) send(); }, LookMs);
  };
})();
