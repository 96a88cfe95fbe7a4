// The page in headless Firefox (Debian's firefox-esr, over Marionette): it
// loads and draws, a click starts a game, and a scripted game gives
// zorvane-headless's trace frame for frame.
// Usage: node firefox_test.mjs SITE NATIVE (the web build folder, and the
// native build inside it with zorvane-headless).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { findFirefox, launchFirefox } from './marionette.mjs';
import { bmpRows, canvasRows, pictureDifference } from './picture.mjs';

const [site, native] = process.argv.slice(2).map((p) => path.resolve(p));
const here = path.dirname(fileURLToPath(import.meta.url));

if (!findFirefox()) {
  console.log('firefox_test: no firefox-esr on PATH: skipped');
  process.exit(0);
}

// The site, and this folder's scripts under /test/.
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.txt': 'text/plain' };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  const [root, rel] = url.pathname.startsWith('/test/')
    ? [here, url.pathname.slice(6)] : [site, url.pathname.slice(1) || 'index.html'];
  const file = path.join(root, path.normalize(rel));
  if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile())
    return res.writeHead(404).end();
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zorvane-firefox-'));
const profile = path.join(work, 'profile');
fs.mkdirSync(profile);
let failed = 0;
const expect = (cond, what) => { if (!cond) throw new Error(what); };
const sceneIs = (scene) => `(Module.zv.traceLines.at(-1) || '').includes(' scene=${scene}')`;
let browser = null;
try {
  browser = await launchFirefox(profile);
  const steps = [
    ['the page loads and draws; a click starts a game', async () => {
      await browser.goto(`${origin}/index.html?trace`);
      await browser.waitFor(sceneIs('title'), 'the title', 60000);
      await browser.waitFor(`(() => {
        const c = document.getElementById('screen');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let lit = 0;
        for (let i = 0; i < d.length; i += 4) if (d[i] | d[i + 1] | d[i + 2]) lit++;
        return lit > 1000; })()`, 'the title drawn on the canvas', 10000);
      const [x, y, w, h] = await browser.evaluate(`(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return [r.x, r.y, r.width, r.height]; })()`);
      await browser.click(x + w / 2, y + h / 2);
      await browser.waitFor(`!${sceneIs('title')}`, 'a game started by the click', 5000);
    }],
    ['a scripted game equals zorvane-headless', async () => {
      const until = 1700;
      await browser.goto(`${origin}/index.html?script=/test/game.txt&trace&until=${until}`);
      await browser.waitFor('Module.zv.exitStatus !== null', 'the scripted game to end', 180000);
      expect(await browser.evaluate('Module.zv.exitStatus') === 0, 'the page ended with an error');
      const web = await browser.evaluate('Module.zv.traceLines');
      const canvas = await browser.evaluate(canvasRows);
      for (const f of ['zorvane-headless', 'data.lib']) fs.copyFileSync(path.join(native, f), path.join(work, f));
      fs.chmodSync(path.join(work, 'zorvane-headless'), 0o755);
      fs.mkdirSync(path.join(work, 'home'), { recursive: true });
      execFileSync(path.join(work, 'zorvane-headless'),
                   ['--script', path.join(here, 'game.txt'), '--trace', 'trace.txt', '--until', `${until}`,
                    '--screenshot', `${until}=last.bmp`],
                   { cwd: work, env: { ...process.env, HOME: path.join(work, 'home') },
                     stdio: ['ignore', 'ignore', 'inherit'] });
      const headless = fs.readFileSync(path.join(work, 'trace.txt'), 'utf8').trimEnd().split('\n');
      const differ = web.findIndex((line, i) => line !== headless[i]);
      expect(web.length === until && headless.length === until && differ < 0,
             `the traces part at frame ${differ + 1} of ${web.length}:\n  web:      ${web[differ]}\n  headless: ${headless[differ]}`);
      const picture = pictureDifference(canvas, bmpRows(path.join(work, 'last.bmp')));
      expect(!picture, `at frame ${until} ${picture}`);
    }],
  ];
  for (const [name, body] of steps) {
    const began = Date.now();
    try {
      await body();
      console.log(`ok: ${name} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
    } catch (e) {
      console.log(`FAILED: ${name}: ${e.stack}`);
      failed++;
    }
  }
} catch (e) {
  console.log(`FAILED: firefox: ${e.stack}`);
  failed++;
} finally {
  if (browser) await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
