// Where the page's main thread spends its time: a DevTools profile of 10 s
// at the title or in play (the keyboard holding fire and sweeping, as
// figures.mjs plays), each function's share of the samples, the 30 largest;
// and the mean size of the last rectangles the page was sent. A build linked
// with --profiling-funcs names the game's own functions.
// Usage: node tests/web/profile.mjs SITE [title|play]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { launch, tempProfile } from './cdp.mjs';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const root = path.resolve(process.argv[2] ?? 'build/web');
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  const rel = new URL(req.url, 'http://x').pathname.slice(1) || 'index.html';
  const f = path.join(root, rel);
  if (!fs.existsSync(f)) return res.writeHead(404).end();
  res.writeHead(200, { 'Content-Type': types[path.extname(f)] ?? 'application/octet-stream' });
  fs.createReadStream(f).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const profile = tempProfile();
const b = await launch(profile);
const page = await b.newPage();
await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
await sleep(9000);
let on = process.argv[3] === 'play';
if (on) (async () => {
  const key = (type, k, code, n) => page.key(type, k, code, n, { modifiers: 2 });
  await page.key('keyDown', 'Control', 'ControlLeft', 17, { modifiers: 2 });
  while (on) for (const [k, n] of [['ArrowLeft', 37], ['ArrowRight', 39]]) {
    await key('keyDown', ' ', 'Space', 32); await key('keyUp', ' ', 'Space', 32);
    await key('keyDown', k, k, n); await sleep(450); await key('keyUp', k, k, n);
  }
})();
await sleep(3000);
await page.send('Profiler.enable');
await page.send('Profiler.setSamplingInterval', { interval: 200 });
await page.send('Profiler.start');
await sleep(10000);
const { profile: p } = await page.send('Profiler.stop');
on = false;
const self = new Map();
const dt = p.timeDeltas; const byId = new Map(p.nodes.map((n) => [n.id, n]));
const total = p.samples.length;
for (const id of p.samples) {
  const n = byId.get(id); const name = n.callFrame.functionName || '(anon)';
  self.set(name, (self.get(name) ?? 0) + 1);
}
for (const [k, v] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 30)) console.log((100 * v / total).toFixed(2).padStart(6), k);
const shown = await page.evaluate('Array.from(Module.zv.shown.slice(-5*600))');
let area = 0, n = 0, rows = 0;
for (let i = 0; i + 4 < shown.length; i += 5) { area += shown[i + 3] * shown[i + 4]; rows += shown[i + 4]; n++; }
console.log(`last ${n} rects: mean area ${(area / n / 3072).toFixed(1)}% of picture, mean height ${(rows / n).toFixed(0)}`);
await b.close();
fs.rmSync(profile, { recursive: true, force: true });
server.close(); process.exit(0);
