// Figures of the browser build beside the native window, in one run:
//   - the download: zorvane.wasm, zorvane.js and zorvane.data, plain and gzipped;
//   - time from the page's load to the first intro frame (three loads);
//   - CPU at the title and in play, the subjects taken in turn, ROUNDS rounds:
//       native    the SDL game under a private Xvfb (dummy audio driver),
//                 every thread of the game and of the X server;
//       headless  the page in headless Chromium (software compositing, as
//                 the browser tests run it), every process of the browser;
//       window    the page in a Chromium window on the same Xvfb (the
//                 browser's own choice of compositing without a GPU, as a
//                 player's would be on such a machine), every process of the
//                 browser and the X server;
//     in play the keyboard holds fire and sweeps the ship from side to side,
//     and only seconds in which every presented frame was a frame of play
//     count; and the interval between presented frames of play;
//   - the browser's floor, the same way headless and in a window: a page that
//     shows the same 640 x 480 canvas as the game's, scaled the same way, and
//     only runs a requestAnimationFrame loop ("rAF only"), or also puts a
//     whole new 640 x 480 picture into the canvas each time ("rAF + whole
//     put"), or uploads it as a WebGL RGB565 texture ("rAF + WebGL 565");
//   - the floor of the game's own changes ("replay", headless and in a
//     window): the rectangles the last site's headless page sent in this
//     round, from its title window to the end of its play, put again at
//     the same times from a still picture by a page with no game (each
//     rectangle when it was sent, the union since the last paint put at the
//     next requestAnimationFrame, as the page does), measured over the same
//     title window and the same seconds of play.
// Usage: node tests/web/figures.mjs SITE NATIVE_BUILD [SECONDS] [ROUNDS] [SUBJECTS]
//   SITE: the browser build (build/web), or several, comma-separated;
//   NATIVE_BUILD: a build with the
//   zorvane target (zorvane and data.lib in it); SECONDS of each window
//   (default 10); SUBJECTS, comma-separated, a part of native, headless,
//   window, small (the last site headless in a 640 x 480 window: the picture
//   unscaled), noput (the last site headless with its puts into the canvas
//   left out), replay, floor (default all).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, tempProfile } from './cdp.mjs';

// (SITE may name several builds, comma-separated: each is measured in turn
// with the others, the first gives the download and the load.)
const sites = (process.argv[2] ?? 'build/web').split(',').map((p) => path.resolve(p));
const site = sites[0];
const native = path.resolve(process.argv[3] ?? 'build');
const seconds = +(process.argv[4] ?? 10);
const rounds = +(process.argv[5] ?? 2);
const subjects = new Set((process.argv[6] ?? 'native,headless,window,small,noput,replay,floor').split(','));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorvane-figures-'));
const children = [];
process.on('exit', () => {
  for (const c of children) if (c.exitCode === null) c.kill('SIGKILL');
  fs.rmSync(work, { recursive: true, force: true });
});
for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => process.exit(1));
for (const tool of ['Xvfb', 'xdotool'])
  if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0) throw new Error(`${tool} is needed`);
for (const f of ['zorvane', 'data.lib'])
  if (!fs.existsSync(path.join(native, f))) throw new Error(`no ${f} in ${native}: build the zorvane target`);

// ---- the download ----
{
  let plain = 0, gzipped = 0;
  for (const name of ['zorvane.wasm', 'zorvane.js', 'zorvane.data']) {
    const bytes = fs.readFileSync(path.join(site, name));
    const z = zlib.gzipSync(bytes, { level: 9 }).length;
    plain += bytes.length;
    gzipped += z;
    console.log(`${name}: ${(bytes.length / 1024).toFixed(0)} KiB, gzipped ${(z / 1024).toFixed(0)} KiB`);
  }
  console.log(`download: ${(plain / 1048576).toFixed(2)} MiB, gzipped ${(gzipped / 1048576).toFixed(2)} MiB`);
}

// ---- a local server for the site, and the floor's page ----
// The floor's canvas is placed as the page places the game's (fit in
// web/pre.js) in a 1280 x 1024 window: 1280 x 960 CSS pixels, pixelated.
const floorPage = `<!doctype html><html><body style="margin:0;background:#000;overflow:hidden">
<canvas id="c" width="640" height="480" style="position:fixed;left:0;top:32px;width:1280px;
height:960px;image-rendering:pixelated"></canvas><script>
const mode = new URLSearchParams(location.search).get('mode'), c = document.getElementById('c');
const frames = [0, 1].map((k) => { const a = new Uint16Array(640 * 480);
  for (let i = 0; i < a.length; i++) a[i] = (i * 2654435761 + k * 977) >>> 16; return a; });
let draw = () => {};
if (mode === 'put') {
  const g = c.getContext('2d', { alpha: false });
  const rgba = new Uint32Array(65536);
  for (let v = 0; v < 65536; v++) {
    const r = v >> 11, gg = (v >> 5) & 63, b = v & 31;
    rgba[v] = (r << 3 | r >> 2) | (gg << 2 | gg >> 4) << 8 | (b << 3 | b >> 2) << 16 | 0xff000000;
  }
  const pictures = frames.map((f) => { const out = new Uint32Array(640 * 480);
    for (let i = 0; i < out.length; i++) out[i] = rgba[f[i]];
    return new ImageData(new Uint8ClampedArray(out.buffer), 640, 480); });
  draw = (k) => g.putImageData(pictures[k & 1], 0, 0);
} else if (mode === 'replay') {
  // The game's rectangles again, each at its time since the start, from one
  // of two still pictures in turn (the pixels differ, as the game's do).
  const g = c.getContext('2d', { alpha: false });
  const pictures = frames.map((f) => { const out = new Uint32Array(f.length);
    for (let i = 0; i < f.length; i++) out[i] = f[i] * 65537 | 0xff000000;
    return new ImageData(new Uint8ClampedArray(out.buffer), 640, 480); });
  fetch('replay.json').then((r) => r.json()).then((shows) => {
    let i = 0, k = 0, painting = false, l = 0, t = 0, r = 0, b = 0, start = 0;
    const paint = () => {
      painting = false;
      g.putImageData(pictures[k++ & 1], 0, 0, l, t, r - l, b - t);
    };
    const next = () => {
      const now = performance.now() - start;
      for (; i < shows.length && shows[i][0] <= now; i++) {
        const [, x, y, w, h] = shows[i];
        if (!painting) { [l, t, r, b] = [x, y, x + w, y + h]; painting = true; requestAnimationFrame(paint); }
        else { l = Math.min(l, x); t = Math.min(t, y); r = Math.max(r, x + w); b = Math.max(b, y + h); }
      }
      if (i < shows.length) setTimeout(next, shows[i][0] - now);
    };
    // Started when the figures say, once the page has settled.
    window.startReplay = () => { start = window.replayStartedAt = performance.now(); next(); };
  });
  draw = null;
} else if (mode === 'gl') {
  const gl = c.getContext('webgl', { alpha: false, antialias: false });
  if (!gl) throw new Error('no WebGL');
  const shader = (type, text) => { const s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s; };
  const p = gl.createProgram();
  gl.attachShader(p, shader(gl.VERTEX_SHADER, 'attribute vec2 a; varying vec2 t; void main() { t = vec2(a.x + 1.0, 1.0 - a.y) / 2.0; gl_Position = vec4(a, 0, 1); }'));
  gl.attachShader(p, shader(gl.FRAGMENT_SHADER, 'precision mediump float; varying vec2 t; uniform sampler2D s; void main() { gl_FragColor = texture2D(s, t); }'));
  gl.linkProgram(p); gl.useProgram(p);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0); gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
  for (const [k, v] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                        [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
    gl.texParameteri(gl.TEXTURE_2D, k, v);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, 640, 480, 0, gl.RGB, gl.UNSIGNED_SHORT_5_6_5, null);
  draw = (k) => { gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 640, 480, gl.RGB, gl.UNSIGNED_SHORT_5_6_5, frames[k & 1]);
                  gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4); };
} else {
  const g = c.getContext('2d', { alpha: false });
  g.fillStyle = '#123'; g.fillRect(0, 0, 640, 480);
}
let k = 0;
const loop = () => { draw(k++); requestAnimationFrame(loop); };
if (draw) requestAnimationFrame(loop);
</script></body></html>`;
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  // /N/...: the Nth of the sites.
  const [, n, rest] = new URL(req.url, 'http://x').pathname.match(/^\/(?:(\d+)\/)?(.*)$/);
  const rel = rest || 'index.html';
  if (rel === 'floor.html') {
    res.writeHead(200, { 'Content-Type': 'text/html' }).end(floorPage);
    return;
  }
  if (rel === 'replay.json') {
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(recording.shows));
    return;
  }
  const root = sites[+(n ?? 0)] ?? site;
  const file = path.join(root, path.normalize(rel));
  if (!file.startsWith(root) || !fs.existsSync(file)) return res.writeHead(404).end();
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;

// ---- run time ----
// Nanoseconds of run time of every thread of PID.
function runNs(pid) {
  let total = 0;
  try {
    for (const t of fs.readdirSync(`/proc/${pid}/task`)) {
      try { total += +fs.readFileSync(`/proc/${pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]; }
      catch { /* ended */ }
    }
  } catch { /* ended */ }
  return total;
}
// ROOT and every process under it.
function tree(root) {
  const parent = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parent.set(+pid, +stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    } catch { /* gone */ }
  }
  return [...parent.keys()].filter((pid) => {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0) if (p === root) return true;
    return false;
  });
}
// A sample: the wall clock (µs) and the run time of each process counted.
function sample(roots) {
  const ns = new Map();
  for (const root of roots) for (const pid of tree(root)) ns.set(pid, runNs(pid));
  return { at: Date.now() * 1000, ns };
}
// Percent of one core between two samples (processes that came meanwhile
// count from nothing).
// By kind of process too: Chromium's --type (the renderer, the GPU
// process's compositor, the audio service...), the X server, the game.
const kinds = new Map();
function kindOf(pid) {
  if (!kinds.has(pid)) {
    let kind = 'other';
    try {
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const type = cmd.match(/--type=([a-z-]+)/), sub = cmd.match(/--utility-sub-type=[a-z.]*?([a-zA-Z]+)Service/);
      kind = xvfb && pid === xvfb.pid ? 'X server' : path.basename(fs.readlinkSync(`/proc/${pid}/exe`)) === 'zorvane' ? 'game'
        : type ? (sub ? sub[1].toLowerCase() : type[1]) : 'browser';
    } catch { /* gone */ }
    kinds.set(pid, kind);
  }
  return kinds.get(pid);
}
function percent(a, b) {
  let d = 0;
  const by = {};
  for (const [pid, ns] of b.ns) {
    const n = ns - (a.ns.get(pid) ?? 0);
    d += n;
    by[kindOf(pid)] = (by[kindOf(pid)] ?? 0) + n;
  }
  return { ns: d, us: b.at - a.at, by };
}
const pct = ({ ns, us }) => (100 * ns) / (us * 1000);

// ---- the X server ----
let xvfb = null, display = null;
async function startXvfb() {
  const fifo = path.join(work, 'display');
  fs.rmSync(fifo, { force: true });
  spawnSync('mkfifo', [fifo]);
  const out = fs.openSync(fifo, 'r+');
  xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
               { stdio: ['ignore', 'ignore', 'ignore', out] });
  children.push(xvfb);
  const number = await new Promise((resolve) => {
    const s = fs.createReadStream(null, { fd: out, autoClose: false });
    s.on('data', (d) => { s.destroy(); resolve(String(d).trim()); });
  });
  display = `:${number}`;
}
async function ensureXvfb() {
  if (!xvfb || xvfb.exitCode !== null) await startXvfb();
}

// ---- the subjects: each started, measured at the title and in play, ended ----
// A subject gives: roots (processes to count), frames(fromUs) -> [{ at, blank,
// scene }], play() -> stop(), end().
async function nativeSubject() {
  await ensureXvfb();
  const home = fs.mkdtempSync(path.join(work, 'home-'));
  const log = path.join(home, 'frames');
  const game = spawn(path.join(native, 'zorvane'), [], {
    cwd: home, stdio: 'ignore',
    env: { ...process.env, DISPLAY: display, HOME: home, XDG_DATA_HOME: home, XDG_CONFIG_HOME: home,
           SDL_AUDIODRIVER: 'dummy', ZORVANE_MESSAGEBOX: 'stderr', ZORVANE_FRAME_LOG: log },
  });
  children.push(game);
  for (let i = 0; i < 200 && !(fs.existsSync(log) && fs.statSync(log).size); i++) await sleep(20);
  return {
    roots: [game.pid, xvfb.pid],
    frames: () => fs.readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => {
      const [at, blank, scene] = l.split(' ');
      return { at: +at, blank: blank === '1', scene };
    }),
    play() {
      // Fire held, the ship swept from side to side, and a fresh Space now
      // and then, which starts the next game and skips the table.
      const x = { ...process.env, DISPLAY: display };
      const win = spawnSync('xdotool', ['search', '--onlyvisible', '--name', '^Zorvane$'],
                            { env: x, encoding: 'utf8' }).stdout.split('\n')[0];
      if (win) spawnSync('xdotool', ['windowfocus', win], { env: x });
      const sweeper = spawn('bash', ['-c', `xdotool keydown Control_L
        while :; do for key in Left Right; do
          xdotool key space keydown "$key"; sleep 0.45; xdotool keyup "$key"; done; done`],
                            { env: x, stdio: 'ignore', detached: true });
      children.push(sweeper);
      return () => {
        try { process.kill(-sweeper.pid, 'SIGKILL'); } catch { /* gone */ }
        spawnSync('xdotool', ['keyup', 'Control_L', 'Left', 'Right'], { env: x });
      };
    },
    async end() {
      game.kill();
      await new Promise((r) => (game.exitCode !== null ? r() : game.on('exit', r)));
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

// `options.size`: the window's; `options.before`: a script run before the page's own.
async function pageSubject(headful, url = `${origin}/index.html`, options = {}) {
  if (headful) await ensureXvfb();
  const profile = tempProfile();
  const browser = await launch(profile, { ...(headful ? { display } : {}), size: options.size });
  const page = await browser.newPage();
  if (options.before) await page.send('Page.addScriptToEvaluateOnNewDocument', { source: options.before });
  await page.goto(url);
  const timeOrigin = await page.evaluate('performance.timeOrigin');
  let since = 0; // the page's time of the first frame wanted
  return {
    page,
    roots: headful ? [browser.proc.pid, xvfb.pid] : [browser.proc.pid],
    async frames() {
      const [at, blank, scene] = await page.evaluate(`(() => { const z = Module.zv;
        let i = z.presentedAt.length;
        while (i > 0 && z.presentedAt[i - 1] >= ${since}) i--;
        return [z.presentedAt.slice(i), z.afterBlank.slice(i), z.sceneOf.slice(i)]; })()`);
      return at.map((t, i) => ({ at: (timeOrigin + t) * 1000, blank: !!blank[i], scene: scene[i] }));
    },
    from(us) { since = us / 1000 - timeOrigin; },
    // The rectangles sent since FROMUS, in ms from then: [t, x, y, w, h].
    async shownSince(fromUs) {
      const flat = await page.evaluate('Array.from(Module.zv.shown)');
      const list = [];
      for (let i = 0; i + 4 < flat.length; i += 5) {
        const t = (timeOrigin + flat[i]) * 1000 - fromUs;
        if (t >= 0) list.push([t / 1000, flat[i + 1], flat[i + 2], flat[i + 3], flat[i + 4]]);
      }
      return list;
    },
    play() {
      let on = true;
      const key = (type, k, code, n) => page.key(type, k, code, n, { modifiers: 2 });
      (async () => {
        await page.key('keyDown', 'Control', 'ControlLeft', 17, { modifiers: 2 });
        while (on) {
          for (const [k, n] of [['ArrowLeft', 37], ['ArrowRight', 39]]) {
            if (!on) break;
            await key('keyDown', ' ', 'Space', 32);
            await key('keyUp', ' ', 'Space', 32);
            await key('keyDown', k, k, n);
            await sleep(450);
            await key('keyUp', k, k, n);
          }
        }
        await page.key('keyUp', 'Control', 'ControlLeft', 17);
      })().catch(() => {});
      return () => { on = false; };
    },
    async end() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The page with no game that puts the recorded rectangles again: its frames
// are the recorded ones, moved to the replay's start, so that the same
// seconds of play count.
let recording = null; // { fromUs, shows, frames }
async function replaySubject(headful) {
  if (!recording) throw new Error('nothing recorded to replay: the last site headless comes first');
  const s = await pageSubject(headful, `${origin}/floor.html?mode=replay`);
  await s.page.waitFor('window.startReplay !== undefined', 'the replay');
  await sleep(2000);
  const startUs = (await s.page.evaluate('startReplay(), performance.timeOrigin + window.replayStartedAt')) * 1000;
  const frames = recording.frames.map((f) => ({ ...f, at: f.at - recording.fromUs + startUs }));
  return { ...s, settleMs: 0, frames: async () => frames, from: null, play: () => () => {}, replay: true };
}

// CPU over one window of SECONDS.
async function windowCpu(roots) {
  const a = sample(roots);
  await sleep(seconds * 1000);
  return percent(a, sample(roots));
}

// CPU in play: one-second samples, each kept when every frame presented in
// it was a frame of play, until SECONDS are kept or eight times as long has
// gone (deaths, taunts and titles come between). Also the intervals between
// frames of play.
async function playCpu(subject) {
  const stop = subject.play();
  const samples = [sample(subject.roots)];
  if (subject.from) subject.from(samples[0].at);
  for (let i = 0; i < seconds * 8 + 20; i++) {
    await sleep(1000);
    samples.push(sample(subject.roots));
    if (i % 5 === 4 && kept(samples, await subject.frames()).us >= seconds * 1e6) break;
  }
  stop();
  const frames = await subject.frames();
  const intervals = [];
  for (let i = 1; i < frames.length; i++)
    if (frames[i].scene === 'game' && frames[i - 1].scene === 'game' && frames[i].at >= samples[0].at)
      intervals.push((frames[i].at - frames[i - 1].at) / 1000);
  return { cpu: kept(samples, frames), intervals };
}
function kept(samples, frames) {
  let ns = 0, us = 0, f = 0;
  const by = {};
  for (let i = 0; i + 1 < samples.length; i++) {
    const a = samples[i], b = samples[i + 1];
    while (f < frames.length && frames[f].at < a.at) f++;
    let count = 0, play = true;
    for (let k = f; k < frames.length && frames[k].at <= b.at; k++) {
      count++;
      if (frames[k].scene !== 'game') play = false;
    }
    if (!play || !count) continue;
    const d = percent(a, b);
    ns += d.ns;
    us += d.us;
    for (const [k, v] of Object.entries(d.by)) by[k] = (by[k] ?? 0) + v;
  }
  return { ns, us, by };
}

// ---- load to the first frame ----
if (subjects.has('headless')) {
  const profile = tempProfile();
  const browser = await launch(profile);
  const page = await browser.newPage();
  const firsts = [];
  for (let i = 0; i < 3; i++) {
    await page.goto(`${origin}/index.html`);
    await page.waitFor('Module.zv.firstFrameAt() !== null', 'the first frame');
    firsts.push((await page.evaluate('Module.zv.firstFrameAt()')).toFixed(0));
  }
  console.log(`page load to the first intro frame: ${firsts.join(', ')} ms (first load, then reloads)`);
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

// ---- the rounds ----
const results = new Map(); // name -> { title: [], play: [], intervals: [] }
const note = (name, what, value) => {
  if (!results.has(name)) results.set(name, { title: [], play: [], intervals: [] });
  results.get(name)[what].push(value);
};
const siteName = (kind, i) => (sites.length > 1 ? `${kind} ${path.basename(sites[i])}` : kind);
const games = [['native', () => nativeSubject()],
  ...sites.flatMap((_, i) => [[siteName('headless', i), () => pageSubject(false, `${origin}/${i}/index.html`), 'headless'],
                              [siteName('window', i), () => pageSubject(true, `${origin}/${i}/index.html`), 'window']]),
  // The last site's page in a 640 x 480 window (the picture unscaled, as the
  // native window shows it), and with its puts into the canvas left out
  // (what the page costs besides the browser's drawing).
  ['headless 1:1', () => pageSubject(false, `${origin}/${sites.length - 1}/index.html`, { size: '640,480' }), 'small'],
  ['headless, no put', () => pageSubject(false, `${origin}/${sites.length - 1}/index.html`,
    { before: 'CanvasRenderingContext2D.prototype.putImageData = function () {};' }), 'noput'],
  // The changes the last site's headless page sent this round, without it.
  ['replay headless', () => replaySubject(false), 'replay'],
  ['replay window', () => replaySubject(true), 'replay'],
].filter(([n, , kind]) => subjects.has(kind ?? n));
const floors = subjects.has('floor')
  ? ['raf', 'put', 'gl'].flatMap((mode) => [false, true].map((headful) => [mode, headful])) : [];
const floorName = (mode, headful) =>
  `floor ${headful ? 'window' : 'headless'}: rAF ${{ raf: 'only', put: '+ whole put', gl: '+ WebGL 565' }[mode]}`;
for (let round = 1; round <= rounds; round++) {
  for (const [name, start] of games) {
    const s = await start();
    await sleep(s.settleMs ?? 9000); // the intro is over, the title has dropped in
    const titleFromUs = Date.now() * 1000;
    const title = await windowCpu(s.roots);
    note(name, 'title', title);
    const play = await playCpu(s);
    if (name === siteName('headless', sites.length - 1)) {
      recording = { fromUs: titleFromUs, shows: await s.shownSince(titleFromUs),
                    frames: (await s.frames()).filter((f) => f.at >= titleFromUs) };
      const area = recording.shows.reduce((a, [, , , w, h]) => a + w * h, 0);
      console.log(`round ${round}, recorded ${recording.shows.length} rectangles (mean ${
        (area / Math.max(1, recording.shows.length) / (640 * 480) * 100).toFixed(1)}% of the picture)`);
    }
    note(name, 'play', play.cpu);
    if (!s.replay) results.get(name).intervals.push(...play.intervals);
    console.log(`round ${round}, ${name}: title ${pct(title).toFixed(2)}%, play ${
      play.cpu.us ? pct(play.cpu).toFixed(2) + '%' : '-'} over ${(play.cpu.us / 1e6).toFixed(0)} s`);
    await s.end();
  }
  for (const [mode, headful] of floors) {
    const s = await pageSubject(headful, `${origin}/floor.html?mode=${mode}`);
    await sleep(2000);
    if (s.page.errors.length) {
      console.log(`round ${round}, ${floorName(mode, headful)}: not available (${s.page.errors[0]})`);
      await s.end();
      continue;
    }
    const cpu = await windowCpu(s.roots);
    note(floorName(mode, headful), 'title', cpu);
    console.log(`round ${round}, ${floorName(mode, headful)}: ${pct(cpu).toFixed(2)}%`);
    await s.end();
  }
}

// ---- the table ----
const sum = (list) => list.reduce((a, b) => {
  const by = { ...a.by };
  for (const [k, v] of Object.entries(b.by ?? {})) by[k] = (by[k] ?? 0) + v;
  return { ns: a.ns + b.ns, us: a.us + b.us, by };
}, { ns: 0, us: 0, by: {} });
const split = (list) => { const t = sum(list);
  return Object.entries(t.by).filter(([, v]) => (100 * v) / (t.us * 1000) >= 0.05).sort((a, b) => b[1] - a[1])
    .map(([k, v]) => `${k} ${((100 * v) / (t.us * 1000)).toFixed(2)}`).join(', '); };
const figure = (list) => (sum(list).us ? pct(sum(list)) : NaN);
const base = results.get('native');
console.log(`\nCPU, percent of one core (all rounds pooled; ${rounds} round(s) of ${seconds} s windows):`);
console.log('| subject | title | play | title / native | play / native | frame interval in play (median, p99, max) |');
console.log('|---|---|---|---|---|---|');
for (const [name, r] of results) {
  const t = figure(r.title), p = figure(r.play);
  const iv = r.intervals.sort((a, b) => a - b);
  const at = (q) => iv[Math.min(iv.length - 1, Math.floor(q * iv.length))].toFixed(2);
  const ratio = (v, b) => (base && Number.isFinite(v) && b ? (v / b).toFixed(2) + ' x' : '');
  console.log(`| ${name} | ${t.toFixed(2)}% | ${Number.isFinite(p) ? p.toFixed(2) + '%' : ''} | ${
    ratio(t, base && figure(base.title))} | ${ratio(p, base && figure(base.play))} | ${
    iv.length ? `${at(0.5)}, ${at(0.99)}, ${at(1)} ms (${iv.length} frames)` : ''} |`);
}
console.log('\nBy process (percent of one core, pooled as above):');
for (const [name, r] of results) {
  console.log(`${name}: title ${split(r.title)}`);
  if (r.play.length && sum(r.play).us) console.log(`${' '.repeat(name.length)}  play ${split(r.play)}`);
}
server.close();
process.exit(0);
