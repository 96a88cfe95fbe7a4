// Figures of the browser build in headless Chromium (software rendering, as
// on these machines):
//   - the download: zorvane.wasm, zorvane.js and zorvane.data, plain and gzipped;
//   - time from the page's load to the first intro frame (three loads);
//   - the CPU of all of Chromium's processes at the title and in a game, over
//     SECONDS each, and the interval between the frames presented meanwhile
//     outside the vertical-blank scenes (median, 99th percentile, longest);
//   - the two ways to the canvas, 2-D putImageData of RGBA converted from
//     RGB565 against a WebGL texture of RGB565 itself, each drawn every 13 ms
//     for SECONDS: CPU, and the time the page spends per frame.
// Usage: node tests/web/figures.mjs SITE [SECONDS]
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, tempProfile } from './cdp.mjs';

const site = path.resolve(process.argv[2] ?? 'build/web');
const seconds = +(process.argv[3] ?? 5);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- the download ----
let plain = 0, gzipped = 0;
for (const name of ['zorvane.wasm', 'zorvane.js', 'zorvane.data']) {
  const bytes = fs.readFileSync(path.join(site, name));
  const z = zlib.gzipSync(bytes, { level: 9 }).length;
  plain += bytes.length;
  gzipped += z;
  console.log(`${name}: ${(bytes.length / 1024).toFixed(0)} KiB, gzipped ${(z / 1024).toFixed(0)} KiB`);
}
console.log(`download: ${(plain / 1048576).toFixed(2)} MiB, gzipped ${(gzipped / 1048576).toFixed(2)} MiB`);

// ---- a local server for the site, and a blank page for the canvas test ----
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  const rel = new URL(req.url, 'http://x').pathname.slice(1) || 'index.html';
  if (rel === 'blank.html') {
    res.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><body></body>');
    return;
  }
  const file = path.join(site, path.normalize(rel));
  if (!file.startsWith(site) || !fs.existsSync(file)) return res.writeHead(404).end();
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${server.address().port}`;

// CPU seconds of the browser and every process under it.
function cpuSeconds(rootPid) {
  const parent = new Map(), ticks = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(+pid, +f[1]);
      ticks.set(+pid, +f[11] + +f[12]);
    } catch { /* gone */ }
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0)
      if (p === rootPid) { total += t; break; }
  }
  return total / 100; // clock ticks of 10 ms
}

// CPU over SECONDS, and the intervals between the frames presented meanwhile
// that no wait for the vertical blank came before (the transitions' pace).
async function measure(browser, page, what, intervals) {
  const from = await page.evaluate('Module.zv.presentedAt.length');
  const c0 = cpuSeconds(browser.proc.pid), t0 = Date.now();
  await sleep(seconds * 1000);
  const cpu = (cpuSeconds(browser.proc.pid) - c0) / ((Date.now() - t0) / 1000);
  const [times, blank] = await page.evaluate(
    `[Module.zv.presentedAt.slice(${from}), Module.zv.afterBlank.slice(${from})]`);
  for (let i = 1; i < times.length; i++) if (!blank[i]) intervals.push(times[i] - times[i - 1]);
  console.log(`CPU ${what}: ${(cpu * 100).toFixed(0)}% of one core over ${seconds} s (all of Chromium)`);
}

// ---- the game ----
{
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
  await sleep(7000); // the intro
  const intervals = [];
  await measure(browser, page, 'at the title', intervals);
  const [x, y, w, h] = await page.evaluate(`(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.x, r.y, r.width, r.height]; })()`);
  await page.mouse('mousePressed', x + w / 2, y + h / 2);
  await page.mouse('mouseReleased', x + w / 2, y + h / 2);
  await measure(browser, page, 'in a game (taunt, wave entrance, play)', intervals);
  intervals.sort((a, b) => a - b);
  const at = (q) => intervals[Math.min(intervals.length - 1, Math.floor(q * intervals.length))].toFixed(2);
  console.log(`frame interval outside the vertical-blank scenes: ${intervals.length} frames, ` +
              `median ${at(0.5)} ms, p99 ${at(0.99)} ms, max ${at(1)} ms`);
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}

// ---- the canvas: putImageData against a WebGL texture of RGB565 ----
const paths = {
  '2-D putImageData': `(() => {
    const c = document.createElement('canvas'); c.width = 640; c.height = 480;
    document.body.appendChild(c);
    const g = c.getContext('2d', { alpha: false });
    const rgba = new Uint32Array(65536);
    for (let v = 0; v < 65536; v++) {
      const r = v >> 11, gg = (v >> 5) & 63, b = v & 31;
      rgba[v] = (r << 3 | r >> 2) | (gg << 2 | gg >> 4) << 8 | (b << 3 | b >> 2) << 16 | 0xff000000;
    }
    const out = new Uint32Array(640 * 480);
    const image = new ImageData(new Uint8ClampedArray(out.buffer), 640, 480);
    return (src) => { for (let i = 0; i < out.length; i++) out[i] = rgba[src[i]]; g.putImageData(image, 0, 0); };
  })()`,
  'WebGL RGB565 texture': `(() => {
    const c = document.createElement('canvas'); c.width = 640; c.height = 480;
    document.body.appendChild(c);
    const gl = c.getContext('webgl', { alpha: false, antialias: false });
    if (!gl) return null;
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
    return (src) => {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 640, 480, gl.RGB, gl.UNSIGNED_SHORT_5_6_5, src);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    };
  })()`,
};
for (const [name, make] of Object.entries(paths)) {
  const profile = tempProfile();
  const browser = await launch(profile);
  const page = await browser.newPage();
  await page.goto(`${origin}/blank.html`);
  const ok = await page.evaluate(`(() => {
    const draw = ${make};
    if (!draw) return false;
    // A picture that changes every frame, as the game's do.
    const frames = [0, 1].map((k) => { const a = new Uint16Array(640 * 480);
      for (let i = 0; i < a.length; i++) a[i] = (i * 2654435761 + k * 977) >>> 16; return a; });
    window.spent = 0; window.drawn = 0;
    setInterval(() => { const t = performance.now(); draw(frames[window.drawn & 1]);
                        window.spent += performance.now() - t; window.drawn++; }, 13);
    return true;
  })()`);
  if (!ok) {
    console.log(`${name}: not available`);
  } else {
    await sleep(1000);
    const c0 = cpuSeconds(browser.proc.pid), t0 = Date.now();
    const [s0, d0] = await page.evaluate('[window.spent, window.drawn]');
    await sleep(seconds * 1000);
    const [s1, d1] = await page.evaluate('[window.spent, window.drawn]');
    const cpu = (cpuSeconds(browser.proc.pid) - c0) / ((Date.now() - t0) / 1000);
    console.log(`${name}: ${d1 - d0} frames, ${((s1 - s0) / (d1 - d0)).toFixed(2)} ms of the page's ` +
                `time each, CPU ${(cpu * 100).toFixed(0)}% of one core (all of Chromium)`);
  }
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
server.close();
