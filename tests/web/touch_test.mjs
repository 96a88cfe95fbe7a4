// The page on a phone and offline, in headless Chromium:
//  - the picture fills the width or the height of portrait and landscape
//    screens and small windows, its aspect kept, the hint and the pause
//    button beside it, nothing to scroll, no zoom on a double tap;
//  - a game played by touch alone, from the title through a name entered by
//    swipes to the table cut short by a tap, recorded in the page: the
//    recording verifies under zorvane-headless and plays there to the
//    page's own trace; a drag moves the ship in proportion to the picture;
//  - after one visit the page loads and plays with the network cut, and a
//    new build's service worker replaces the kept files.
// Usage: node touch_test.mjs SITE NATIVE (the web build folder, and the
// native build inside it with zorvane-headless and zorvane-lib).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { check, expect, findChromium, finish } from './cdp.mjs';

const [site, native] = process.argv.slice(2).map((p) => path.resolve(p));

if (!findChromium()) {
  console.log('touch_test: no chromium on PATH: skipped');
  process.exit(0);
}

// ---- the site's server: it counts what it serves, can be cut off, and can
// serve a "new build" (another service worker, another page) ----
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
const served = [];
let serverDown = false, newBuild = false;
const NewBuildMark = '<!-- the new build -->';
const server = http.createServer((req, res) => {
  const rel = new URL(req.url, 'http://x').pathname.slice(1) || 'index.html';
  served.push(rel);
  if (serverDown) return req.socket.destroy();
  if (rel === 'empty.txt') return res.writeHead(200, { 'Content-Type': 'text/plain' }).end('');
  const file = path.join(site, path.normalize(rel));
  if (!file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile())
    return res.writeHead(404).end();
  let body = fs.readFileSync(file);
  if (newBuild && rel === 'sw.js')
    body = body.toString().replace(/const cacheName = '[^']*'/, "const cacheName = 'zorvane-new'");
  if (newBuild && rel === 'index.html') body = body.toString().replace('</body>', NewBuildMark + '</body>');
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
                       'Cache-Control': 'no-cache' });
  res.end(body);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const lastLine = (page) => page.evaluate(`Module.zv.traceLines.at(-1) ?? ''`);
const field = (line, name) => (line.match(new RegExp(`(?:^| )${name}=(\\S+)`)) ?? [])[1];
const sceneIs = (scene) => `(Module.zv.traceLines.at(-1) ?? '').includes(' scene=${scene}')`;
const rectOf = (page, id) => page.evaluate(`(() => {
  const r = document.getElementById('${id}').getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height }; })()`);
const overlap = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;

// ---- touch gestures, in CSS pixels ----
async function tap(page, x, y) {
  await page.touch('touchStart', [{ x, y, id: 1 }]);
  await sleep(40);
  await page.touch('touchEnd', []);
}
// A finger from (X, Y) by (DX, DY) in STEPS moves, lifted at the end unless HOLD.
async function drag(page, x, y, dx, dy, steps, { hold = false, id = 1, stepMs = 16 } = {}) {
  await page.touch('touchStart', [{ x, y, id }]);
  for (let i = 1; i <= steps; i++) {
    await sleep(stepMs);
    await page.touch('touchMove', [{ x: x + dx * i / steps, y: y + dy * i / steps, id }]);
  }
  if (!hold) await page.touch('touchEnd', []);
}

// A table any score beats (all 0), packed as the player's table.
function beatableTable(work) {
  const bytes = [];
  for (let i = 0; i < 10; i++) {
    bytes.push(...Buffer.from('SOAK      '));
    const score = Buffer.alloc(8);
    score.writeInt32LE(0, 0);
    score.writeInt32LE(1, 4);
    bytes.push(...score);
  }
  fs.writeFileSync(path.join(work, 'hs.dat'), Buffer.from(bytes));
  execFileSync(path.join(native, 'zorvane-lib'), ['add', 'scores.lib', 'hs.dat'], { cwd: work });
  return fs.readFileSync(path.join(work, 'scores.lib'));
}

// ---- the checks ----
// Each screen: the picture fills its width or height, 4:3, on it entirely;
// with touch, the pause button on the screen and off the picture where
// there is room beside it.
const screens = [
  { what: 'a portrait phone', w: 390, h: 844, phone: true, fills: 'width' },
  { what: 'a landscape phone', w: 844, h: 390, phone: true, fills: 'height' },
  { what: 'a small window (below 1x)', w: 400, h: 240, phone: false, fills: 'height' },
  { what: 'a large window', w: 1280, h: 1024, phone: false, fills: 'width' },
];
await check('the picture fills any screen, its aspect kept, the controls beside it; nothing scrolls or zooms', async (browser) => {
  for (const s of screens) {
    const page = await browser.newPage();
    if (s.phone) await page.phone(s.w, s.h);
    else await page.send('Emulation.setDeviceMetricsOverride', { width: s.w, height: s.h, deviceScaleFactor: 1, mobile: false });
    await page.goto(`${origin}/index.html?trace`);
    await page.waitFor('Module.zv.frames() > 0', `${s.what}: the first frame`);
    const p = await rectOf(page, 'screen');
    const full = s.fills === 'width' ? p.w : p.h, room = s.fills === 'width' ? s.w : s.h;
    expect(Math.abs(full - room) < 0.5 && Math.abs(p.w * 3 - p.h * 4) < 1 && p.x >= 0 && p.y >= 0 &&
           p.x + p.w <= s.w + 0.5 && p.y + p.h <= s.h + 0.5,
           `${s.what} (${s.w} x ${s.h}): the picture is ${p.w} x ${p.h} at ${p.x}, ${p.y}`);
    const scrolls = await page.evaluate(`[document.documentElement.scrollWidth, document.documentElement.scrollHeight]`);
    expect(scrolls[0] <= s.w && scrolls[1] <= s.h, `${s.what}: the page scrolls (${scrolls})`);
    if (s.phone) {
      const b = await rectOf(page, 'pause');
      expect(b.w > 0 && b.x >= 0 && b.y >= 0 && b.x + b.w <= s.w && b.y + b.h <= s.h && !overlap(b, p),
             `${s.what}: the pause button is at ${JSON.stringify(b)}, the picture at ${JSON.stringify(p)}`);
      const hint = await rectOf(page, 'hint');
      expect(!overlap(hint, p) && /drag/.test(await page.evaluate(`document.getElementById('hint').textContent`)),
             `${s.what}: the hint is over the picture or speaks of the mouse`);
      // A double tap neither zooms nor scrolls.
      await tap(page, p.x + p.w / 2, p.y + p.h / 2);
      await sleep(60);
      await tap(page, p.x + p.w / 2, p.y + p.h / 2);
      await sleep(500);
      const view = await page.evaluate('[visualViewport.scale, scrollX, scrollY]');
      expect(view.join() === '1,0,0', `${s.what}: a double tap left the view at ${view}`);
    }
    await page.send('Page.close').catch(() => {});
  }
});

await check('a game by touch alone, title to table, replays under zorvane-headless to the same trace', async (browser) => {
  const work = fs.mkdtempSync(path.join(path.dirname(site), 'touch-test-'));
  try {
    const page = await browser.newPage();
    await page.phone(390, 844);
    // The player's table any game beats: the name is entered by swipes.
    await page.goto(`${origin}/index.html?script=empty.txt&until=1`);
    await page.waitFor('Module.zv.exitStatus !== null', 'the first page');
    const table = beatableTable(work);
    await page.evaluate(`(async () => {
      FS.writeFile('/home/web_user/.local/share/zorvane/scores.lib', new Uint8Array([${Array.from(table).join(',')}]));
      await new Promise((done, fail) => FS.syncfs(false, (e) => e ? fail(e) : done()));
    })()`);
    await page.goto(`${origin}/index.html?trace&record=/tmp/touch.zvr`);
    await page.waitFor(sceneIs('title'), 'the title', 60000);
    expect(await page.evaluate(`document.getElementById('pause').disabled`), 'the pause button works at the title');
    const p = await rectOf(page, 'screen');
    const cx = p.x + p.w / 2, cy = p.y + p.h / 2;
    await tap(page, cx, cy);
    await page.waitFor(`!${sceneIs('title')}`, 'a game started by a tap', 3000);
    await page.waitFor(sceneIs('game'), 'the game', 60000);
    expect(await page.evaluate('document.pointerLockElement === null'), 'a tap locked the pointer');

    // A drag of 39 CSS pixels across a picture 390 wide moves the ship 64
    // of its own pixels, whatever the steps; below the picture as well.
    const before = +field(await lastLine(page), 'x');
    await drag(page, cx, p.y + p.h + 100, 39, 0, 13);
    await sleep(200);
    const moved = +field(await lastLine(page), 'x') - before;
    if (field(await lastLine(page), 'scene') === 'game')
      expect(moved === 64, `a drag of 39 CSS pixels moved the ship ${moved} pixels, not 64`);

    // A finger held still fires; the pause button pauses, a tap resumes.
    await page.touch('touchStart', [{ x: cx, y: cy, id: 1 }]);
    const fired = await page.waitFor(`Module.zv.traceLines.slice(-30).some((l) => / shot=[0-9]/.test(l)) ||
      !${sceneIs('game')}`, 'a shot from a finger held', 3000);
    await page.touch('touchEnd', []);
    if (field(await lastLine(page), 'scene') === 'game') {
      expect(fired, 'no shot from a finger held');
      await page.evaluate(`document.getElementById('pause').click()`);
      await page.waitFor(sceneIs('pause'), 'a pause from the button', 3000);
      await tap(page, cx, cy);
      await page.waitFor(`!${sceneIs('pause')}`, 'a tap to resume', 3000);
    }

    // Swept to and fro, firing, until the game is over.
    for (let i = 0, until = Date.now() + 150000; ; i++) {
      const scene = field(await lastLine(page), 'scene');
      if (scene === 'entry' || scene === 'table') break;
      expect(Date.now() < until, `the game went on (${scene})`);
      await page.touch('touchStart', [{ x: cx, y: cy, id: 1 }]);
      await sleep(250);
      for (let k = 1; k <= 10; k++) {
        await page.touch('touchMove', [{ x: cx + (i % 2 ? -8 : 8) * k, y: cy, id: 1 }]);
        await sleep(30);
      }
      await page.touch('touchEnd', []);
    }
    const score = field((await page.evaluate(`Module.zv.traceLines.filter((l) => / score=/.test(l))`)).at(-1), 'score');
    await page.waitFor(sceneIs('entry'), `the name entry after a score of ${score}`, 10000);
    const name = async () => field(await lastLine(page), 'name') ?? '';
    const letter = async () => field(await lastLine(page), 'letter');
    expect(/Swipe/.test(await page.evaluate(`document.getElementById('hint').textContent`)),
           'the hint does not say how to enter a name');
    // Up shows a letter, down steps it back, a tap takes it; twice; a swipe
    // left drops the last one taken; Done keeps the name.
    await drag(page, cx, cy, 0, -60, 6);
    await page.waitFor(`/ letter=/.test(Module.zv.traceLines.at(-1))`, 'a letter from a swipe up', 2000);
    const first = await letter();
    await drag(page, cx, cy, 0, 35, 4);
    await sleep(150);
    const second = await letter();
    expect(second && second !== first, `a swipe down left the letter at ${first}`);
    await tap(page, cx, cy);
    await page.waitFor(`/ name=\\S/.test(Module.zv.traceLines.at(-1))`, 'a letter taken by a tap', 2000);
    await drag(page, cx, cy, 0, -35, 4);
    await sleep(150);
    await tap(page, cx, cy);
    await sleep(200);
    expect((await name()).length === 2, `two letters taken, the name is "${await name()}"`);
    await drag(page, cx, cy, -80, 0, 4, { stepMs: 5 });
    await sleep(200);
    expect(await name() === second, `a swipe left left the name at "${await name()}", not "${second}"`);
    expect(await page.evaluate(`document.getElementById('pause').textContent`) === 'Done', 'no Done button');
    await page.evaluate(`document.getElementById('pause').click()`);
    await page.waitFor(sceneIs('table'), 'the table after Done', 5000);
    await sleep(500);
    await tap(page, cx, cy);
    await page.waitFor(sceneIs('title'), 'the title after a tap on the table', 10000);
    expect(page.errors.length === 0, 'page errors: ' + page.errors.join('; '));

    // The game recorded in the page, played by zorvane-headless.
    const trace = await page.evaluate('Module.zv.traceLines');
    fs.writeFileSync(path.join(work, 'touch.zvr'), Buffer.from(await page.evaluate(`Array.from(FS.readFile('/tmp/touch.zvr'))`)));
    for (const f of ['zorvane-headless', 'data.lib']) fs.copyFileSync(path.join(native, f), path.join(work, f));
    fs.chmodSync(path.join(work, 'zorvane-headless'), 0o755);
    fs.mkdirSync(path.join(work, 'home'));
    const run = (args) => execFileSync(path.join(work, 'zorvane-headless'), args,
      { cwd: work, env: { ...process.env, HOME: path.join(work, 'home') }, stdio: ['ignore', 'pipe', 'pipe'] });
    try {
      run(['--replay', 'touch.zvr', '--verify']);
      run(['--replay', 'touch.zvr', '--trace', 'trace.txt']);
    } catch (e) {
      throw new Error(`the touch game does not replay: ${e.stdout}${e.stderr}`);
    }
    // Its frames count from the game's start, and its clock is its own.
    const strip = (l) => l.replace(/^frame=\d+ t=\d+ /, '');
    const replayed = fs.readFileSync(path.join(work, 'trace.txt'), 'utf8').trimEnd().split('\n').map(strip);
    const page0 = trace.map(strip);
    // The recording starts with the game: the page's trace from there on.
    const start = page0.indexOf(replayed[0]);
    const differ = replayed.findIndex((l, i) => l !== page0[start + i]);
    expect(replayed.length > 500 && start >= 0 && differ < 0,
           `the replay's trace (${replayed.length} frames) parts from the page's at its frame ${differ + 1}:\n` +
           `  page:   ${page0[start + differ]}\n  replay: ${replayed[differ]}`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

await check('after one visit the page plays with the network cut; a new build replaces it', async (browser) => {
  const page = await browser.newPage();
  await page.send('Network.enable');
  await page.goto(`${origin}/index.html`);
  await page.waitFor(`navigator.serviceWorker.controller !== null`, 'the service worker in charge', 30000);
  const files = await page.evaluate(`caches.keys().then((k) => Promise.all(k.map((n) =>
    caches.open(n).then((c) => c.keys()).then((r) => n + ':' + r.length))))`);
  expect(files.length === 1 && /^zorvane-[0-9a-f]{16}:6$/.test(files[0]), `the kept files: ${files}`);

  await page.send('Network.emulateNetworkConditions',
                  { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  serverDown = true;
  served.length = 0;
  try {
    await page.goto(`${origin}/index.html?trace`);
    await page.waitFor(sceneIs('title'), 'the title with the network cut', 60000);
    const p = await rectOf(page, 'screen');
    await page.mouse('mousePressed', p.x + p.w / 2, p.y + p.h / 2);
    await page.mouse('mouseReleased', p.x + p.w / 2, p.y + p.h / 2);
    await page.waitFor(sceneIs('game'), 'a game with the network cut', 60000);
    expect(page.errors.length === 0, 'page errors offline: ' + page.errors.join('; '));
  } finally {
    serverDown = false;
    await page.send('Network.emulateNetworkConditions',
                    { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  }
  // Only the browser's look for a new service worker may try the server.
  expect(served.every((f) => f === 'sw.js'), `asked of the server with the network cut: ${served}`);

  // A new build: its worker installs, takes over and keeps only its own files.
  newBuild = true;
  await page.evaluate(`navigator.serviceWorker.getRegistration().then((r) => r.update())`);
  await page.waitFor(`caches.keys().then((k) => k.join() === 'zorvane-new')`, "the new build's files alone", 30000);
  await page.goto(`${origin}/index.html`);
  expect(await page.evaluate(`document.body.innerHTML.includes(${JSON.stringify(NewBuildMark)})`),
         "the new build's page is not shown");
  newBuild = false;
});

server.close();
finish();
