// The browser build in headless Chromium, served from a local server:
//  - played as a player would (the real clock): the intro and the title show
//    and move, a click starts a game and locks the pointer, motion moves the
//    ship, the button fires, Esc abandons the game; Enter and a pad's A start
//    a game, the pad's Back abandons it;
//  - a game pauses when the page loses the pointer (without an Esc), the
//    focus or its tab, and Esc abandons the paused game;
//  - the page keeps the keys of play from the browser, with Ctrl held too;
//  - a scripted game gives zorvane-headless's trace frame for frame, and the
//    score it enters is still there after a reload; a script the game cannot
//    use is refused on the page as zorvane-headless refuses it;
//  - a game recorded in the page (?record) verifies under zorvane-headless;
//  - a message box waits over the page for OK, and Enter presses its button;
//  - each kind of damaged stored table is reported once and replaced, and
//    the game plays on.
// Usage: node browser_test.mjs SITE NATIVE (the web build folder, and the
// native build inside it with zorvane-headless and zorvane-lib).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, expect, findChromium, finish } from './cdp.mjs';
import { bmpRows, canvasRows, pictureDifference } from './picture.mjs';

const [site, native] = process.argv.slice(2).map((p) => path.resolve(p));
const here = path.dirname(fileURLToPath(import.meta.url));
const storedTable = "/home/web_user/.local/share/zorvane/scores.lib";

if (!findChromium()) {
  console.log('browser_test: no chromium on PATH: skipped');
  process.exit(0);
}

// ---- the page's server: the site, and this folder's scripts under /test/ ----
const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
                '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.txt': 'text/plain' };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  const [root, rel] = url.pathname.startsWith('/test/')
    ? [here, url.pathname.slice(6)] : [site, url.pathname.slice(1) || 'index.html'];
  const file = path.join(root, path.normalize(rel));
  if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;


// ---- reading the page ----
const lastLine = (page) => page.evaluate(`Module.zv.traceLines.at(-1) ?? ''`);
const field = (line, name) => (line.match(new RegExp(`(?:^| )${name}=(\\S+)`)) ?? [])[1];
const sceneIs = (scene) => `(Module.zv.traceLines.at(-1) ?? '').includes(' scene=${scene}')`;
// How much of the canvas is lit, and a checksum of it.
const canvasLook = (page) => page.evaluate(`(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let lit = 0, sum = 0;
  for (let i = 0; i < d.length; i += 4) {
    if (d[i] | d[i + 1] | d[i + 2]) lit++;
    sum = (sum * 31 + d[i] + d[i + 1] * 7 + d[i + 2] * 13) >>> 0;
  }
  return { lit, sum };
})()`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function canvasCentre(page) {
  const [x, y, w, h] = await page.evaluate(`(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.x, r.y, r.width, r.height]; })()`);
  return [x + w / 2, y + h / 2];
}

async function click(page, x, y) {
  await page.mouse('mousePressed', x, y);
  await sleep(30);
  await page.mouse('mouseReleased', x, y);
}

async function pressKey(page, key, code, keyCode, extra = {}) {
  await page.key('keyDown', key, code, keyCode, extra);
  await page.key('keyUp', key, code, keyCode, extra);
}

// After a game that was lost: the table waits for a click.
async function backToTitle(page, x, y) {
  for (const until = Date.now() + 60000; Date.now() < until; await sleep(200)) {
    const scene = field(await lastLine(page), 'scene');
    if (scene === 'title') return;
    if (scene === 'table') await click(page, x, y);
  }
  throw new Error('timed out waiting for the title');
}

// From the title, a click on the picture: the pointer locked, a game, in
// SCENE (its first, the Vexan's taunt, comes at once).
async function startGame(page, x, y, scene = 'game') {
  await backToTitle(page, x, y);
  await click(page, x, y);
  await page.waitFor(`document.pointerLockElement === document.getElementById('screen')`,
                     'the pointer locked by the click', 5000);
  await page.waitFor(sceneIs(scene), 'a game started by the click', 60000);
}

// ---- the stored table as zorvane-lib makes it ----
// A table any game beats (scores 50 down to 5), packed as the game's own
// per-player archive, and the same table in a copy of the native data.lib.
function beatableTable(work) {
  const bytes = [];
  for (let i = 0; i < 10; i++) {
    bytes.push(...Buffer.from('SOAK      '));
    const score = Buffer.alloc(8);
    score.writeInt32LE(50 - 5 * i, 0);
    score.writeInt32LE(1, 4);
    bytes.push(...score);
  }
  fs.writeFileSync(path.join(work, 'hs.dat'), Buffer.from(bytes));
  const lib = path.join(native, 'zorvane-lib');
  execFileSync(lib, ['add', 'scores.lib', 'hs.dat'], { cwd: work });
  fs.copyFileSync(path.join(native, 'data.lib'), path.join(work, 'data.lib'));
  execFileSync(lib, ['delete', 'data.lib', 'hs.dat'], { cwd: work });
  execFileSync(lib, ['add', 'data.lib', 'hs.dat'], { cwd: work });
  return fs.readFileSync(path.join(work, 'scores.lib'));
}

// An archive of ENTRIES ({ name, data, start, size }: start, 1-based, and
// size as the directory says, the data's own place and length unless given),
// the data laid one after another behind the directory.
function archive(entries) {
  const header = Buffer.alloc(13 + 20 * entries.length);
  header.write('KvarLib\0\x01', 0, 'latin1');
  header.writeInt32LE(entries.length, 9);
  let at = header.length + 1;
  entries.forEach((e, i) => {
    header.write(e.name.padEnd(12), 13 + 20 * i, 'latin1');
    header.writeInt32LE(e.start ?? at, 13 + 20 * i + 12);
    header.writeInt32LE(e.size ?? e.data.length, 13 + 20 * i + 16);
    at += e.data.length;
  });
  return Buffer.concat([header, ...entries.map((e) => e.data)]);
}
const records = Buffer.alloc(180, 0x41);
const firstData = 13 + 20 * 2 + 1;
// Each kind of damage the game finds in a stored table.
const damages = [
  { kind: 'not an archive', says: /not an archive/,
    bytes: Buffer.from('KvarLib\0\x01\x05\0\0\0not a table') },
  { kind: 'no "hs.dat" entry', says: /no "hs\.dat" entry/,
    bytes: archive([{ name: 'other.dat', data: records }]) },
  { kind: '"hs.dat" overlapping another entry', says: /overlaps the entry "other\.dat"/,
    bytes: archive([{ name: 'hs.dat', data: records },
                    { name: 'other.dat', data: records, start: firstData + 100 }]) },
  { kind: '"hs.dat" shorter than the table', says: /holds only 100 of its 180 bytes/,
    bytes: archive([{ name: 'hs.dat', data: records.subarray(0, 100) }]) },
  { kind: '"hs.dat" running past the end', says: /runs past the end of the file/,
    bytes: archive([{ name: 'hs.dat', data: records.subarray(0, 50), size: 180 }]) },
  { kind: '"hs.dat" starting inside the directory', says: /starts inside the directory/,
    bytes: archive([{ name: 'hs.dat', data: records, start: 14 }]) },
  { kind: 'a folder at its path', says: /it is a folder/, folder: true },
];

// Writes the player's stored table in the page and waits until IndexedDB has it.
async function storeTable(page, bytes) {
  await page.evaluate(`(async () => {
    FS.writeFile('${storedTable}', new Uint8Array([${Array.from(bytes).join(',')}]));
    await new Promise((done, fail) => FS.syncfs(false, (e) => e ? fail(e) : done()));
  })()`);
}
// A folder with a file in it where the stored table belongs.
async function storeFolder(page) {
  await page.evaluate(`(async () => {
    try { FS.unlink('${storedTable}'); } catch (e) { /* none yet */ }
    FS.mkdir('${storedTable}');
    FS.writeFile('${storedTable}/kept', 'x');
    await new Promise((done, fail) => FS.syncfs(false, (e) => e ? fail(e) : done()));
  })()`);
}
const readStoredTable = (page) =>
  page.evaluate(`Array.from(FS.readFile('${storedTable}'))`).then((a) => Buffer.from(a));

// Plays SCRIPT to frame UNTIL in the page and with a copy of zorvane-headless
// in WORK (beside the data.lib there, when there is one), and fails unless
// both traces are the same frame for frame and the canvas shows the last
// frame as zorvane-headless drew it; returns the trace.
async function sameAsHeadless(page, script, until, work) {
  await page.goto(`${origin}/index.html?script=/test/${script}&trace&until=${until}`);
  await page.waitFor('Module.zv.exitStatus !== null', 'the scripted game to end', 120000);
  expect(await page.evaluate('Module.zv.exitStatus') === 0, 'the page ended with an error');
  const web = await page.evaluate('Module.zv.traceLines');
  const canvas = await page.evaluate(canvasRows);
  if (!fs.existsSync(path.join(work, 'data.lib')))
    fs.copyFileSync(path.join(native, 'data.lib'), path.join(work, 'data.lib'));
  fs.copyFileSync(path.join(native, 'zorvane-headless'), path.join(work, 'zorvane-headless'));
  fs.chmodSync(path.join(work, 'zorvane-headless'), 0o755);
  execFileSync(path.join(work, 'zorvane-headless'),
               ['--script', path.join(here, script), '--trace', 'trace.txt', '--until', `${until}`,
                '--screenshot', `${until}=last.bmp`],
               { cwd: work, stdio: ['ignore', 'ignore', 'inherit'] });
  const headless = fs.readFileSync(path.join(work, 'trace.txt'), 'utf8').trimEnd().split('\n');
  expect(headless.length === until, `zorvane-headless traced ${headless.length} frames`);
  const differ = web.findIndex((line, i) => line !== headless[i]);
  expect(web.length === headless.length && differ < 0,
         `the traces part at frame ${differ + 1}:\n  web:      ${web[differ]}\n  headless: ${headless[differ]}`);
  const picture = pictureDifference(canvas, bmpRows(path.join(work, 'last.bmp')));
  expect(!picture, `at frame ${until} ${picture}`);
  return headless;
}

// ---- the checks ----
await check('a player: intro, title, a click starts a game, motion, fire, Esc', async (browser) => {
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html?trace`);
  await page.waitFor('Module.zv.frames() > 0', 'the first frame');
  // Its first frames may well be black: it must show something before the title.
  const intro = await page.waitFor(`(() => {
    const scene = (Module.zv.traceLines.at(-1) ?? '').match(/ scene=(\\S+)/)?.[1];
    if (scene !== 'intro') return scene && scene !== '-' ? 'the ' + scene : false;
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let lit = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) lit++;
    return lit > 1000 ? 'shown' : false;
  })()`, 'the intro', 60000);
  expect(intro === 'shown', `the intro shows nothing (${intro} came first)`);
  await page.waitFor(sceneIs('title'), 'the title', 60000);
  // It moves: the prompt blinks, so the picture changes within a few
  // seconds (two looks half a second apart can both fall in one phase).
  const a = await canvasLook(page);
  let b = a;
  for (const until = Date.now() + 5000; b.sum === a.sum && Date.now() < until;) {
    await sleep(100);
    b = await canvasLook(page);
  }
  expect(a.lit > 1000 && a.sum !== b.sum, 'the title is black or holds still');

  // The sound waits for the player's first gesture, as browsers ask.
  expect((await page.evaluate('Module.zv.sound()')).state === 'suspended',
         'the sound started before any click');
  const [cx, cy] = await canvasCentre(page);
  await page.mouse('mouseMoved', cx, cy, { button: 'none' });
  // The ship may be shot down before it has shown anything: then the next game.
  let moved = false, fired = false;
  for (let attempt = 1; attempt <= 3 && !(moved && fired); attempt++) {
    await backToTitle(page, cx, cy);
    await click(page, cx, cy);
    await page.waitFor(`document.pointerLockElement === document.getElementById('screen')`,
                       'the pointer locked by the click', 5000);
    await page.waitFor(sceneIs('game'), 'a game started by the click', 60000);
    const from = await page.evaluate('Module.zv.traceLines.length');
    const before = +field(await lastLine(page), 'x');
    for (let i = 1; i <= 20; i++) {
      await page.mouse('mouseMoved', cx - 10 * i, cy, { button: 'none' });
      await sleep(5);
    }
    await sleep(100);
    await click(page, cx - 200, cy);
    await sleep(300);
    const played = (await page.evaluate(`Module.zv.traceLines.slice(${from})`))
      .filter((l) => field(l, 'scene') === 'game');
    moved = played.some((l) => +field(l, 'x') <= before - 150);
    fired = played.some((l) => /^[0-9]+$/.test(field(l, 'shot')));
    if (!(moved && fired) && field(await lastLine(page), 'scene') === 'game')
      throw new Error(`the ship in play did not ${moved ? 'fire' : 'follow the mouse'}`);
  }
  expect(moved && fired, 'three games in a row were lost before the ship could move and fire');
  const sound = await page.evaluate('Module.zv.sound()');
  expect(sound.state === 'running' && sound.blocksMixed > 0 && sound.loudest > 1000,
         `no sound after the click and the shot (${JSON.stringify(sound)})`);

  // Esc ends a game at once; a lost one would wait at its table for a click.
  for (let attempt = 1; ; attempt++) {
    await pressKey(page, 'Escape', 'Escape', 27);
    const after = await page.waitFor(`(() => { const s = (Module.zv.traceLines.at(-1) ?? '')
      .match(/ scene=(\\S+)/)?.[1]; return s !== 'game' && s; })()`, 'the game to end after Esc', 2000);
    if (after === 'title') break;
    // The ship was hit as Esc went down (the death scene reads no keys): another game.
    expect(after === 'death' && attempt < 3, `Esc in play led to "${after}", not the title`);
    await startGame(page, cx, cy);
  }
  expect(page.errors.length === 0, 'page errors: ' + page.errors.join('; '));
});

// The page away, simulated as the browser shows it to the page; undone by
// the function returned.
async function away(page, how) {
  const [prop, event] = how === 'hidden' ? ['hidden', 'visibilitychange'] : ['hasFocus', 'blur'];
  const target = how === 'hidden' ? 'document' : 'window';
  await page.evaluate(`(() => {
    Object.defineProperty(document, '${prop}', { configurable: true,
      ${how === 'hidden' ? 'get: () => true' : 'value: () => false'} });
    ${target}.dispatchEvent(new Event('${event}'));
  })()`);
  return () => page.evaluate(`(() => {
    delete document.${prop};
    ${target}.dispatchEvent(new Event('${how === 'hidden' ? event : 'focus'}'));
  })()`);
}

// Each way a game loses the page pauses it, the mouse given back (the
// browser gives the pointer back before the page loses its focus or its tab
// is hidden); a click resumes it, and Esc abandons the paused game.
const losses = [
  { what: 'the pointer given back with no Esc',
    lose: (page) => page.evaluate('document.exitPointerLock()') },
  { what: 'another tab in front', lose: async (page, browser) => {
    const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
    return async () => {
      await browser.send('Target.closeTarget', { targetId });
      await page.send('Page.bringToFront');
    };
  } },
  { what: 'the page hidden', lose: (page) => away(page, 'hidden') },
  { what: 'the focus lost', lose: (page) => away(page, 'focus') },
];

await check('a game that loses the pointer, the focus or its tab pauses; Esc abandons it', async (browser) => {
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html?trace`);
  await page.waitFor(sceneIs('title'), 'the title', 60000);
  const [cx, cy] = await canvasCentre(page);
  // All in one game, from the taunt that opens it, where nothing can hit the ship.
  await startGame(page, cx, cy, 'taunt');
  for (const [i, loss] of losses.entries()) {
    if (i > 0) {
      await click(page, cx, cy);
      await page.waitFor(`!${sceneIs('pause')}`, `a click to resume the game after ${losses[i - 1].what}`, 3000);
      await page.waitFor(`document.pointerLockElement === document.getElementById('screen')`,
                         'the pointer locked by that click', 5000);
    }
    const undo = await loss.lose(page, browser);
    // An abandoned game would play its scene out: the taunt, then the portal.
    await page.waitFor(sceneIs('pause'), `a pause for ${loss.what}`, 3000);
    expect(await page.evaluate('document.pointerLockElement === null'),
           `${loss.what}: the paused game holds the pointer`);
    if (typeof undo === 'function') await undo();
    await sleep(300); // a click that gives the page the focus back is not the game's
  }
  await pressKey(page, 'Escape', 'Escape', 27);
  await page.waitFor(sceneIs('title'), 'the title after Esc in the pause', 20000);
  expect(page.errors.length === 0, 'page errors: ' + page.errors.join('; '));
});

await check('the page keeps the keys of play from the browser, Ctrl held too; it has the ship for its icon', async (browser) => {
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html?trace`);
  await page.waitFor(sceneIs('title'), 'the title', 60000);
  // What the page did with each key, seen after its own handler.
  await page.evaluate(`window.keys = [];
    window.addEventListener('keydown', (e) => keys.push(e.code + (e.defaultPrevented ? ' kept' : ' passed')))`);
  const ctrl = { modifiers: 2 };
  await page.key('rawKeyDown', 'Control', 'ControlLeft', 17, ctrl);
  for (const [key, code, keyCode] of [['d', 'KeyD', 68], ['p', 'KeyP', 80], ['a', 'KeyA', 65],
                                      ['-', 'Minus', 189], ['=', 'Equal', 187]])
    await pressKey(page, key, code, keyCode, ctrl);
  await page.key('keyUp', 'Control', 'ControlLeft', 17);
  const kept = await page.evaluate('keys');
  expect(kept.join() === 'ControlLeft kept,KeyD kept,KeyP kept,KeyA kept,Minus kept,Equal kept',
         `with Ctrl held the page gave the browser some keys of play: ${kept.join(', ')}`);
  // The browser keeps the rest (a key the page leaves alone is not
  // cancelled; these are made in the page, so the browser does nothing).
  const passed = await page.evaluate(`[['KeyR', true], ['F5', false], ['KeyR', false]].map(([code, ctrlKey]) => {
    const go = window.dispatchEvent(new KeyboardEvent('keydown', { code, ctrlKey, cancelable: true }));
    window.dispatchEvent(new KeyboardEvent('keyup', { code, ctrlKey }));
    return go;
  })`);
  expect(passed.join() === 'true,true,false',
         `Ctrl+R, F5 and R went to the browser as ${passed.join()}, not true,true,false`);
  const icon = await page.evaluate(`new Promise((done) => {
    const image = new Image();
    image.onload = () => done(image.naturalWidth + 'x' + image.naturalHeight);
    image.onerror = () => done('none');
    image.src = document.querySelector('link[rel=icon]').href;
  })`);
  expect(icon === '64x64', `the page's icon is ${icon}`);
  expect(page.errors.length === 0, 'page errors: ' + page.errors.join('; '));
});

// The title's music, once a key has let the page sound (Q does nothing at
// the title, and a modifier alone lets nothing sound), so only the music
// plays there; N switches it off; ?no-music has none.
await check('the music plays at the title, N switches it off, ?no-music has none', async (browser) => {
  for (const [address, heard] of [['index.html?trace', true], ['index.html?trace&no-music', false]]) {
    const page = await browser.newPage();
    await page.goto(`${origin}/${address}`);
    await page.waitFor(sceneIs('title'), 'the title', 60000);
    await pressKey(page, 'q', 'KeyQ', 81);
    await page.waitFor(`Module.zv.sound().state === 'running'`, 'the sound let go by a key', 5000);
    await sleep(1500);
    const on = await page.evaluate('Module.zv.sound()');
    if (!heard) {
      expect(on.blocksMixed > 0 && on.loudest === 0, `?no-music: sound at the title (${JSON.stringify(on)})`);
      continue;
    }
    expect(on.lastBlock > 300, `no music at the title (${JSON.stringify(on)})`);
    await pressKey(page, 'n', 'KeyN', 78);
    await sleep(800);
    const off = await page.evaluate('Module.zv.sound()');
    expect(off.lastBlock === 0 && off.blocksMixed > on.blocksMixed,
           `music after N at the title (${JSON.stringify(off)})`);
    expect(page.errors.length === 0, 'page errors: ' + page.errors.join('; '));
  }
});

await check('the keyboard and a pad start a game and abandon it', async (browser) => {
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html?trace`);
  // A pad in the browser's standard mapping, held as the test says.
  await page.evaluate(`(() => {
    window.pad = { connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                   buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
    Object.defineProperty(navigator, 'getGamepads', { value: () => [window.pad] });
  })()`);
  const press = (button, down) =>
    page.evaluate(`window.pad.buttons[${button}] = { pressed: ${down}, value: ${down ? 1 : 0} }`);
  await page.waitFor(sceneIs('title'), 'the title', 60000);
  await page.key('keyDown', 'Enter', 'Enter', 13);
  await page.key('keyUp', 'Enter', 'Enter', 13);
  await page.waitFor(`!${sceneIs('title')}`, 'a game started by Enter', 3000);
  await page.waitFor(sceneIs('game'), 'the game', 60000);
  await page.key('keyDown', 'Escape', 'Escape', 27);
  await page.key('keyUp', 'Escape', 'Escape', 27);
  await page.waitFor(sceneIs('title'), 'the title after Esc', 2000);
  await sleep(300);
  await press(0, true); // A
  await page.waitFor(`!${sceneIs('title')}`, "a game started by the pad's A", 3000);
  await press(0, false);
  await page.waitFor(sceneIs('game'), 'the game', 60000);
  await press(8, true); // Back
  await page.waitFor(sceneIs('title'), "the title after the pad's Back", 2000);
  expect(page.errors.length === 0, 'page errors: ' + page.errors.join('; '));
});

await check('a scripted game equals zorvane-headless; its score survives a reload', async (browser) => {
  const work = fs.mkdtempSync(path.join(path.dirname(site), 'web-test-'));
  try {
    const table = beatableTable(work);
    const page = await browser.newPage();
    await page.goto(`${origin}/index.html?script=/test/game.txt&until=1`);
    await page.waitFor('Module.zv.exitStatus !== null', 'the first page to end');
    await storeTable(page, table);

    const until = 1700;
    const headless = await sameAsHeadless(page, 'game.txt', until, work);
    expect(headless.some((l) => l.includes('scene=entry name=web')), 'the script typed no name');

    await page.goto(`${origin}/index.html`);
    await page.waitFor('Module.zv.frames() > 0', 'the page after the reload');
    expect((await readStoredTable(page)).includes(Buffer.from('web       ')),
           'the name entered is not in the stored table after a reload');
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

await check('a paused game with the keys and a pad equals zorvane-headless', async (browser) => {
  const work = fs.mkdtempSync(path.join(path.dirname(site), 'web-test-'));
  try {
    const trace = await sameAsHeadless(await browser.newPage(), 'pause.txt', 2000, work);
    expect(trace.some((l) => l.includes(' scene=pause')), 'the script paused nothing');
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

await check('a game recorded in the page verifies under zorvane-headless', async (browser) => {
  const work = fs.mkdtempSync(path.join(path.dirname(site), 'web-test-'));
  try {
    for (const exe of ['zorvane-headless', 'data.lib'])
      fs.copyFileSync(path.join(native, exe), path.join(work, exe));
    fs.chmodSync(path.join(work, 'zorvane-headless'), 0o755);
    for (const [script, until] of [['game.txt', 1700], ['pause.txt', 2000]]) {
      const page = await browser.newPage();
      await page.goto(`${origin}/index.html?script=/test/${script}&until=${until}&record=/tmp/game.zvr`);
      await page.waitFor('Module.zv.exitStatus !== null', `the game of ${script} to end`, 120000);
      expect(await page.evaluate('Module.zv.exitStatus') === 0, `${script}: the page ended with an error`);
      const replay = path.join(work, `${script}.zvr`);
      fs.writeFileSync(replay, Buffer.from(await page.evaluate(`Array.from(FS.readFile('/tmp/game.zvr'))`)));
      try {
        execFileSync(path.join(work, 'zorvane-headless'), ['--replay', replay, '--verify'],
                     { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] });
      } catch (e) {
        throw new Error(`${script}: the page's replay does not verify: ${e.stdout}${e.stderr}`);
      }
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

await check('a message box waits over the page for OK, then the page says the game ended', async (browser) => {
  const page = await browser.newPage();
  // The packed archive taken away before the game starts: it cannot.
  await page.send('Page.addScriptToEvaluateOnNewDocument', {
    source: "var Module = { onRuntimeInitialized: () => FS.unlink('/zorvane/data.lib') };" });
  await page.goto(`${origin}/index.html`);
  const box = `(() => { const m = document.getElementById('message');
    return m.hidden ? null : m.querySelector('h2').textContent + ': ' + m.querySelector('p').textContent; })()`;
  const text = await page.waitFor(box, 'the message box', 10000);
  expect(/^Zorvane: Zorvane cannot start: /.test(text), `the box says "${text}"`);
  await sleep(500);
  expect(await page.evaluate('Module.zv.exitStatus') === null, 'the game ended before OK');
  await page.evaluate(`document.querySelector('#message button').click()`);
  await page.waitFor('Module.zv.exitStatus === 1', 'the end with status 1', 5000);
  expect(/The game ended/.test(await page.evaluate(box)), 'the page does not say the game ended');
  // Enter presses the focused button: "Play again" loads the page again.
  await page.evaluate('window.before = true');
  await pressKey(page, 'Enter', 'Enter', 13, { text: '\r' });
  await page.waitFor(`!window.before && /cannot start/.test(${box})`, 'the page again after Enter', 10000);
});

await check('a script the game cannot use is refused as zorvane-headless refuses it', async (browser) => {
  let said = '';
  try {
    execFileSync(path.join(native, 'zorvane-headless'), ['--script', path.join(here, 'bad.txt')],
                 { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e) {
    said = e.stderr.toString().trim();
  }
  const why = said.slice(said.indexOf('script line'));
  expect(why.startsWith('script line 3: '), `zorvane-headless says "${said}"`);
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html?script=/test/bad.txt&trace`);
  const box = `(() => { const m = document.getElementById('message');
    return m.hidden ? null : m.querySelector('p').textContent; })()`;
  const text = await page.waitFor(box, 'the refusal', 30000);
  expect(text === 'The script cannot be used: ' + why, `the box says "${text}", not "${why}"`);
  await sleep(500);
  expect(await page.evaluate('Module.zv.traceLines.length') === 0, 'the game showed frames');
  expect(await page.evaluate('Module.zv.exitStatus') === null, 'the game ended');
  expect(page.console.some((c) => c.type === 'error' && c.text.endsWith('cannot be used: ' + why)),
         'the refusal is not on the console');
});

await check('a damaged stored table is reported, replaced, and the game plays', async (browser) => {
  const page = await browser.newPage();
  await page.goto(`${origin}/index.html?script=/test/game.txt&until=1`);
  await page.waitFor('Module.zv.exitStatus !== null', 'the first page to end');
  await storeTable(page, Buffer.from('KvarLib\0\x01\x05\0\0\0not a table'));
  await page.goto(`${origin}/index.html?trace`);
  await page.waitFor(sceneIs('title'), 'the title over a damaged table', 60000);
  expect(page.console.some((c) => c.type === 'error' && /high-score table .* is damaged/.test(c.text)),
         'the damage was not reported on the console');
  const stored = await readStoredTable(page);
  expect(stored.includes(Buffer.from('NOVA')), 'the stored table is not the packed one');
  expect(page.errors.length === 0, 'page errors: ' + page.errors.join('; '));
});

await check('each kind of damaged stored table is reported once and replaced by the packed one', async (browser) => {
  const page = await browser.newPage();
  const load = async () => {
    const from = page.console.length;
    await page.goto(`${origin}/index.html?script=/test/game.txt&until=1`);
    await page.waitFor('Module.zv.exitStatus !== null', 'the page to end', 60000);
    return { status: await page.evaluate('Module.zv.exitStatus'),
             errors: page.console.slice(from).filter((c) => c.type === 'error').map((c) => c.text) };
  };
  await load();
  for (const d of damages) {
    if (d.folder) await storeFolder(page);
    else await storeTable(page, d.bytes);
    const first = await load();
    const reports = first.errors.filter((t) => /high-score table .* is damaged/.test(t));
    expect(first.status === 0, `${d.kind}: the page ended with ${first.status}: ${first.errors.join(' | ')}`);
    expect(reports.length === 1 && d.says.test(reports[0]),
           `${d.kind}: reported as ${JSON.stringify(first.errors)}`);
    const stored = await readStoredTable(page);
    expect(stored.includes(Buffer.from('NOVA')), `${d.kind}: the stored table is not the packed one`);
    const again = await load();
    expect(again.status === 0 && again.errors.length === 0,
           `${d.kind}: the next load said ${JSON.stringify(again.errors)}`);
  }
  expect(page.errors.length === 0, 'page errors: ' + page.errors.join('; '));
});

server.close();
finish();
