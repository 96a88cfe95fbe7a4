// The page and the hall of fame in headless Chromium:
//  - a game played in the page that zorvane-hall serves at /play/ appears in
//    the hall's table, and the table's "watch" link plays it in the page at
//    its own pace (Space holds it, F hastens it) to the end, with the score
//    the table shows; and H on the title then shows the hall's table, kept
//    in the page's files with the best rank the game was given;
//  - the outbox: a game the hall cannot take now (503, 429)
//    waits in IndexedDB and is sent at the next load; one refused for good
//    (422) is dropped with one line on the console;
//  - served from anywhere else, the page asks its server for nothing but
//    its own files.
// Usage: node hall_test.mjs SITE NATIVE (the web build folder, and the
// native build inside it, with zorvane-hall and data.lib).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { check, expect, findChromium, finish } from './cdp.mjs';

const [site, native] = process.argv.slice(2).map((p) => path.resolve(p));
const here = path.dirname(fileURLToPath(import.meta.url));
const hallExe = path.join(native, 'zorvane-hall');
const outbox = '/home/web_user/.local/share/zorvane/outbox';
const hallFile = '/home/web_user/.local/share/zorvane/hall.json';

if (!findChromium()) {
  console.log('hall_test: no chromium on PATH: skipped');
  process.exit(0);
}
if (!fs.existsSync(hallExe)) {
  if (process.env.ZORVANE_HALL_REQUIRED) {
    console.log(`hall_test: ${hallExe} is not built`);
    process.exit(1);
  }
  console.log('hall_test: zorvane-hall is not built (./setup.sh install hall): skipped');
  process.exit(0);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorvane-hall-web-'));
// The page's folder as the hall serves it (it follows no links): the site's
// files and the game's script.
const web = path.join(work, 'web');
fs.mkdirSync(web);
for (const f of fs.readdirSync(site))
  if (!f.endsWith('.gz') && fs.statSync(path.join(site, f)).isFile())
    fs.copyFileSync(path.join(site, f), path.join(web, f));
fs.copyFileSync(path.join(here, 'game.txt'), path.join(web, 'game.txt'));
// One game, scored 17, its table clicked away: the run ends on the title.
const script = 'game.txt&until=1350';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const field = (line, name) => (line.match(new RegExp(`(?:^| )${name}=(\\S+)`)) ?? [])[1];
const lastScore = (page) => page.evaluate(`(() => {
  const l = Module.zv.traceLines.findLast((l) => / scene=game /.test(l));
  return l === undefined ? null : l; })()`).then((l) => l && +field(l, 'score'));
const outboxNames = (page) => page.evaluate(`(() => {
  try { return FS.readdir('${outbox}').filter((n) => n.endsWith('.zvr')); } catch (e) { return []; }
})()`);

async function untilTrue(test, what, ms) {
  for (const until = Date.now() + ms; Date.now() < until; await sleep(100))
    if (await test()) return;
  throw new Error(`timed out waiting for ${what}`);
}

// ---- the hall itself ----
function startHall() {
  const proc = spawn(hallExe, ['--listen', '127.0.0.1:0', '--db', `sqlite:${work}/hall.sqlite`,
    '--data', path.join(native, 'data.lib'), '--workers', '1', '--web', web],
  { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  return new Promise((resolve, reject) => {
    proc.stderr.on('data', (d) => {
      log += d;
      const m = log.match(/listening on http:\/\/127\.0\.0\.1:([0-9]+)\//);
      if (m) resolve({ proc, origin: `http://127.0.0.1:${m[1]}`, log: () => log });
    });
    proc.on('exit', (code) => reject(new Error(`zorvane-hall ended (${code}): ${log}`)));
  });
}

const hall = await startHall();
try {
  let watch = null, tableScore = null;
  await check('a game played in the page the hall serves appears in its table', async (browser) => {
    const page = await browser.newPage();
    await page.goto(`${hall.origin}/play/?trace&script=${script}`);
    await page.waitFor('Module.zv.exitStatus !== null', 'the game to end', 120000);
    expect(await page.evaluate('Module.zv.exitStatus') === 0, 'the page ended with an error');
    const played = await lastScore(page);
    expect(played > 0, `the script scored ${played}`);
    let scores = null;
    await untilTrue(async () => {
      scores = await (await fetch(`${hall.origin}/api/v1/scores`)).json();
      return scores.total > 0;
    }, 'the game in the hall', 60000);
    expect(scores.total === 1 && scores.scores[0].score === played,
           `the hall holds ${JSON.stringify(scores)}, the page scored ${played}`);
    await untilTrue(async () => (await outboxNames(page)).length === 0, 'the outbox emptied', 10000);
    const table = await (await fetch(`${hall.origin}/`)).text();
    const link = table.match(/<a href="(\/play\/\?replay=[^"]+)">watch<\/a>/);
    expect(link, 'the table has no watch link');
    watch = link[1];
    tableScore = played;

    // The next load fetches the table into the player's files, and H on
    // the title shows it (the local table has no hall's name over it).
    await page.goto(`${hall.origin}/play/?trace`);
    await page.waitFor(`(() => { try {
      return JSON.parse(FS.readFile('${hallFile}', { encoding: 'utf8' })).fetched === true;
    } catch (e) { return false; } })()`, 'the hall\'s table kept in the page', 60000);
    const kept = await page.evaluate(`JSON.parse(FS.readFile('${hallFile}', { encoding: 'utf8' }))`);
    expect(kept.hall === hall.origin && kept.bestRank === 1 && kept.scores.length === 1 &&
           kept.scores[0].score === played && kept.ids.includes(kept.scores[0].id),
           `the page keeps ${JSON.stringify(kept)}`);
    await page.waitFor(`Module.zv.traceLines.some((l) => / scene=title /.test(l))`, 'the title', 60000);
    const worldShown = `Module.zv.traceLines.findLast((l) => / scene=table .* hall=/.test(l)) ?? null`;
    // H counts once the title is at rest: it is tapped until the table shows.
    for (const until = Date.now() + 30000; !(await page.evaluate(worldShown)) && Date.now() < until;) {
      await page.key('keyDown', 'h', 'KeyH', 72, { text: 'h' });
      await sleep(100);
      await page.key('keyUp', 'h', 'KeyH', 72);
      await sleep(200);
    }
    const line = await page.evaluate(worldShown);
    expect(line, 'H on the title showed no table of the hall\'s');
    expect(field(line, 'hall') === new URL(hall.origin).host && +field(line, 'first') === played,
           `H showed ${line}, the hall holds ${played}`);
    expect(!page.console.some((c) => c.type === 'error'),
           'console errors: ' + page.console.filter((c) => c.type === 'error').map((c) => c.text).join(' | '));
  });

  await check('the table\'s watch link plays that game to its end, with its score', async (browser) => {
    expect(watch, 'no game to watch');
    const page = await browser.newPage();
    await page.goto(`${hall.origin}${watch}&trace`);
    await page.waitFor(`Module.zv.traceLines.some((l) => / scene=game /.test(l))`, 'the game watched', 60000);
    // Space holds the picture, and lets it go on.
    const game = `(Module.zv.traceLines.at(-1) ?? '').replace(/^frame=\\S+ t=\\S+ /, '')`;
    const tap = async (key, code, keyCode) => {
      await page.key('keyDown', key, code, keyCode, { text: key });
      await page.key('keyUp', key, code, keyCode);
    };
    await tap(' ', 'Space', 32);
    await sleep(500);
    const held = await page.evaluate(game);
    await sleep(700);
    expect(await page.evaluate(game) === held, 'Space did not pause the replay');
    await tap(' ', 'Space', 32);
    await page.waitFor(`${game} !== ${JSON.stringify(held)}`, 'the replay going on after Space', 5000);
    // F: four times as fast, the rest of the way.
    await tap('f', 'KeyF', 70);
    await page.waitFor('Module.zv.exitStatus !== null', 'the replay to end', 120000);
    expect(await page.evaluate('Module.zv.exitStatus') === 0,
           'the replay ended otherwise than recorded: ' + page.console.map((c) => c.text).join(' | '));
    const shown = await lastScore(page);
    expect(shown === tableScore, `the replay ended at ${shown}, the table says ${tableScore}`);
    const scores = await (await fetch(`${hall.origin}/api/v1/scores`)).json();
    expect(scores.total === 1, 'watching a game sent another');
  });
} finally {
  hall.proc.kill('SIGTERM');
}

// ---- a stand-in hall: the page's files at /play/, and the answers asked for ----
const seen = [];
let answers = [];
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  seen.push(url.pathname);
  if (url.pathname === '/healthz') {
    res.writeHead(200, { 'Content-Type': 'application/json' }).end('{"status":"ok","workers":1}');
    return;
  }
  if (url.pathname === '/api/v1/games' && req.method === 'POST') {
    req.resume();
    req.on('end', () => {
      const status = answers.shift() ?? 201;
      res.writeHead(status, { 'Content-Type': 'application/json' })
        .end(JSON.stringify(status < 300 ? { id: 1 } : { error: `refused with ${status}` }));
    });
    return;
  }
  const rel = url.pathname.replace(/^\/play\//, '/').slice(1) || 'index.html';
  const file = path.join(web, path.normalize(rel));
  if (!file.startsWith(web) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;
const posts = () => seen.filter((p) => p === '/api/v1/games').length;

await check('a game the hall cannot take now waits in the outbox; one it refuses is dropped', async (browser) => {
  const page = await browser.newPage();
  const cases = [
    { status: 503, kept: true }, { status: 429, kept: true }, { status: 422, kept: false },
  ];
  for (const c of cases) {
    answers = [c.status];
    const before = posts(), logged = page.console.length;
    await page.goto(`${origin}/play/?script=${script}`);
    await page.waitFor('Module.zv.exitStatus !== null', 'the game to end', 120000);
    await untilTrue(() => posts() > before, `${c.status}: the game sent`, 20000);
    await sleep(300);
    const left = await outboxNames(page);
    expect(left.length === (c.kept ? 1 : 0), `${c.status}: the outbox holds ${left}`);
    const said = page.console.slice(logged).filter((m) => /the hall refused/.test(m.text));
    expect(said.length === (c.kept ? 0 : 1), `${c.status}: the console said ${JSON.stringify(said)}`);
    if (c.kept) {
      // The next load sends it, and it leaves the outbox once taken.
      const sent = posts();
      await page.goto(`${origin}/play/?script=game.txt&until=1`);
      await untilTrue(async () => posts() > sent && (await outboxNames(page)).length === 0,
                      `${c.status}: the waiting game sent at the next load`, 20000);
    }
  }
  expect(page.errors.length === 0, 'page errors: ' + page.errors.join('; '));
});

await check('a page served elsewhere than at /play/ asks for nothing but its files', async (browser) => {
  const page = await browser.newPage();
  seen.length = 0;
  await page.goto(`${origin}/index.html?script=${script}`);
  await page.waitFor('Module.zv.exitStatus !== null', 'the game to end', 120000);
  await sleep(3000); // longer than the page's look for new games
  const pageFiles = new Set(fs.readdirSync(web).map((f) => '/' + f));
  const asked = seen.filter((p) => !pageFiles.has(p));
  expect(asked.length === 0, `the page asked for ${asked.join(', ')}`);
});

server.close();
fs.rmSync(work, { recursive: true, force: true });
finish();
