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
// The table: the page fetches the hall's best ten as it loads and after
// each game it sends, and keeps them as the window's client does, in
// hall.json in the player's files, with the best rank the player's games
// were given, so that H on the title shows them (offline too).
//
// The hall serves the page at /play/ beside its table and answers /healthz
// with its health; a page is the hall's when its address is under /play/
// and /healthz on its own origin answers as the hall does. A page anywhere
// else (./setup.sh web serves it at /) asks nothing of its server.
(() => {
  const params = new URLSearchParams(location.search);
  // The game asks whether the page is the hall's as it starts (not when it
  // plays a replay back), and says when a game is in the outbox.
  Module.zv.hall = { start: () => false, gameKept: () => {}, isHall: () => false };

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
    // H waits for no answer: only a server that said it is no hall takes it away.
    isHall: () => isHall !== false,
  };

  const folder = '/home/web_user/.local/share/zorvane';
  const outbox = folder + '/outbox', tableFile = folder + '/hall.json';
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

  // ---- the table kept ----
  const TableRows = 10, KeptIds = 100;
  function readTable() {
    const none = { hall: location.origin, fetched: false, bestRank: 0, ids: [], scores: [] };
    try {
      const t = JSON.parse(FS.readFile(tableFile, { encoding: 'utf8' }));
      // Another hall's table is not this one's.
      if (t && t.hall === location.origin) {
        return Object.assign(none, t, { ids: Array.isArray(t.ids) ? t.ids : [],
                                        scores: Array.isArray(t.scores) ? t.scores : [] });
      }
    } catch (e) { /* none kept yet, or unreadable: a fresh one */ }
    return none;
  }
  // Written whole beside it and renamed, so that the game reads a whole one.
  function writeTable(t) {
    const part = folder + '/.hall.json.part';
    try {
      FS.mkdirTree(folder);
      FS.writeFile(part, JSON.stringify(t, null, 1) + '\n');
      FS.rename(part, tableFile);
      keep();
    } catch (e) {
      console.error(`zorvane: the hall's table cannot be kept: ${e.message}`);
    }
  }
  const noteRank = (t, rank) => {
    if (Number.isInteger(rank) && rank > 0 && (!t.bestRank || rank < t.bestRank)) t.bestRank = rank;
  };
  // The hall took a game: its rank then, and its id to find it in the table.
  async function noteTaken(r) {
    let body;
    try {
      body = await r.json();
    } catch (e) {
      return;
    }
    if (!body || typeof body !== 'object') return;
    const t = readTable();
    noteRank(t, body.rank);
    if (Number.isInteger(body.id) && body.id) t.ids = t.ids.concat([body.id]).slice(-KeptIds);
    writeTable(t);
  }
  // The game reads whole numbers and strings where they are looked for.
  const whole = (n) => (Number.isInteger(n) ? n : 0);
  async function fetchTable() {
    let j;
    try {
      const r = await fetch(`/api/v1/scores?limit=${TableRows}&offset=0`, { cache: 'no-store' });
      if (r.status !== 200) return; // the last table fetched stands
      j = await r.json();
    } catch (e) {
      return;
    }
    if (!j || !Array.isArray(j.scores)) return;
    const t = readTable();
    t.scores = j.scores.filter((row) => row && typeof row === 'object').slice(0, TableRows)
      .map((row) => ({ rank: whole(row.rank), id: whole(row.id), name: typeof row.name === 'string' ? row.name : '',
                       score: whole(row.score), stage: whole(row.stage) }));
    t.fetched = true;
    // A game of the player's among the best: its rank now is theirs.
    const mine = t.scores.find((s) => t.ids.includes(s.id));
    if (mine && Number.isInteger(mine.rank) && mine.rank > 0) t.bestRank = mine.rank;
    writeTable(t);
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
        if (r.status < 300) await noteTaken(r);
        retryMs = FirstRetryMs;
      }
      await fetchTable();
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
