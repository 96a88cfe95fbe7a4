// web/serve.py, the server of ./setup.sh web: the gzip copies sent to a
// browser that takes them (and the page plays so in Chromium), the files
// themselves otherwise; a port already taken is said in one line, before
// anything is built, and a bad --port is refused.
// Usage: node serve_test.mjs SOURCE SITE (the source tree, the web build folder).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import zlib from 'node:zlib';
import { findChromium, launch, tempProfile } from './cdp.mjs';

const [source, site] = process.argv.slice(2).map((p) => path.resolve(p));
const serve = path.join(source, 'web', 'serve.py');
let failed = 0;

function expect(cond, what) {
  if (!cond) {
    console.log(`FAILED: ${what}`);
    failed++;
  }
}

// A port nobody listens on now, and a server holding one.
async function listening() {
  const server = net.createServer();
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return server;
}
async function freePort() {
  const server = await listening();
  const { port } = server.address();
  await new Promise((r) => server.close(r));
  return port;
}

function get(port, file, acceptEncoding) {
  return new Promise((resolve, reject) => {
    const headers = acceptEncoding === null ? {} : { 'Accept-Encoding': acceptEncoding };
    http.get({ host: '127.0.0.1', port, path: file, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

// ---- the files, compressed where the browser takes it ----
const port = await freePort();
const server = spawn('python3', [serve, String(port), site], { stdio: ['ignore', 'pipe', 'inherit'] });
await new Promise((resolve, reject) => {
  let said = '';
  server.stdout.on('data', (d) => { said += d; if (said.includes(`http://127.0.0.1:${port}/`)) resolve(); });
  server.on('exit', (code) => reject(new Error(`serve.py ended (${code}) before serving`)));
});
try {
  const cases = [
    // [address, Accept-Encoding (null: none), the file, its type, sent compressed]
    ['/zorvane.wasm', 'gzip, deflate, br', 'zorvane.wasm', 'application/wasm', true],
    ['/zorvane.js', 'deflate, gzip;q=0.5', 'zorvane.js', 'text/javascript', true],
    ['/zorvane.data', '*', 'zorvane.data', 'application/octet-stream', true],
    ['/?trace', 'gzip', 'index.html', 'text/html', true],
    ['/zorvane.wasm', null, 'zorvane.wasm', 'application/wasm', false],
    ['/zorvane.js', 'gzip;q=0, deflate', 'zorvane.js', 'text/javascript', false],
    ['/favicon.png', 'gzip', 'favicon.png', 'image/png', false],
  ];
  for (const [address, accepts, file, type, packed] of cases) {
    const what = `${address} with Accept-Encoding ${JSON.stringify(accepts)}`;
    const r = await get(port, address, accepts);
    const expected = fs.readFileSync(path.join(site, file));
    expect(r.status === 200, `${what}: status ${r.status}`);
    expect((r.headers['content-type'] ?? '').startsWith(type), `${what}: type ${r.headers['content-type']}`);
    expect((r.headers['content-encoding'] === 'gzip') === packed,
           `${what}: Content-Encoding ${r.headers['content-encoding']}`);
    const body = packed ? zlib.gunzipSync(r.body) : r.body;
    expect(body.equals(expected), `${what}: the body is not ${file}`);
    const hasCopy = fs.existsSync(path.join(site, file + '.gz'));
    expect((r.headers.vary === 'Accept-Encoding') === hasCopy, `${what}: Vary ${r.headers.vary}`);
  }
  expect((await get(port, '/no-such-file', 'gzip')).status === 404, 'a missing file is not 404');

  if (findChromium()) {
    const profile = tempProfile();
    const browser = await launch(profile);
    try {
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${port}/`);
      await page.waitFor('Module.zv.frames() > 0', 'the first frame of the page served compressed', 60000);
      expect(page.errors.length === 0, 'page errors: ' + page.errors.join('; '));
    } catch (e) {
      expect(false, e.message);
    } finally {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    }
  }
} finally {
  server.kill();
}

// ---- a port taken, a bad port ----
const holder = await listening();
const taken = holder.address().port;
const runs = [
  // [command, arguments, status, what stderr says]
  ['bash', [path.join(source, 'setup.sh'), 'web', '--port', String(taken)], 1,
   new RegExp(`^setup\\.sh web: port ${taken} is taken .*--port N\\n$`)],
  ['bash', [path.join(source, 'setup.sh'), 'web', `--port=${taken}`], 1, new RegExp(`port ${taken} is taken`)],
  ['python3', [serve, String(taken), site], 1, new RegExp(`^setup\\.sh web: port ${taken} is taken [^\\n]*\\n$`)],
  ['bash', [path.join(source, 'setup.sh'), 'web', '--port', '0'], 2, /--port takes a number from 1 to 65535, not '0'\n$/],
  ['bash', [path.join(source, 'setup.sh'), 'web', '--port', '80x'], 2, /not '80x'/],
  ['bash', [path.join(source, 'setup.sh'), 'web', '--port'], 2, /^usage: /],
];
for (const [command, args, status, says] of runs) {
  const what = [command === 'bash' ? 'setup.sh' : 'serve.py', ...args.slice(1)].join(' ');
  const r = spawnSync(command, args, { encoding: 'utf8', timeout: 60000 });
  expect(r.status === status, `${what}: exit status ${r.status}, not ${status}`);
  expect(says.test(r.stderr), `${what}: said ${JSON.stringify(r.stderr)}`);
  // Nothing was built or served: the answer comes at once.
  expect(r.stdout === '', `${what}: printed ${JSON.stringify(r.stdout.slice(0, 200))}`);
}
holder.close();

console.log(failed ? `${failed} failed` : 'serve: all passed');
process.exit(failed ? 1 : 0);
