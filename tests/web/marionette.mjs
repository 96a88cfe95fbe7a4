// A headless Firefox driven over Marionette, its own protocol on a local
// TCP port: no package beyond the browser, no WebSocket. Firefox is found on
// PATH (firefox-esr, firefox) or named by $FIREFOX.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { findOnPath } from './cdp.mjs';

export const findFirefox = () => findOnPath('FIREFOX', ['firefox-esr', 'firefox']);

// Starts Firefox with PROFILE (a folder of its own) and opens a session.
export async function launchFirefox(profile) {
  const exe = findFirefox();
  if (!exe) throw new Error('no firefox on PATH (set FIREFOX)');
  // Port 0: Firefox picks one and writes it into the profile.
  fs.writeFileSync(path.join(profile, 'user.js'), [
    'user_pref("marionette.port", 0);',
    'user_pref("browser.shell.checkDefaultBrowser", false);',
    'user_pref("datareporting.policy.dataSubmissionEnabled", false);',
    'user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);',
    'user_pref("app.update.disabledForTesting", true);',
    'user_pref("browser.startup.homepage_override.mstone", "ignore");',
    'user_pref("media.autoplay.default", 0);',
  ].join('\n'));
  const proc = spawn(exe, ['--headless', '--marionette', '--no-remote', '--profile', profile,
                           '--width', '1280', '--height', '1024', 'about:blank'],
                     { stdio: ['ignore', 'ignore', 'pipe'], env: { ...process.env, MOZ_CRASHREPORTER_DISABLE: '1' } });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
  const portFile = path.join(profile, 'MarionetteActivePort');
  for (const until = Date.now() + 60000; !fs.existsSync(portFile); ) {
    if (proc.exitCode !== null || Date.now() > until)
      throw new Error(`firefox did not open Marionette: ${stderr}`);
    await new Promise((r) => setTimeout(r, 100));
  }
  const port = +fs.readFileSync(portFile, 'utf8').trim();
  const driver = new Firefox(proc, await connect(port));
  await driver.hello;
  await driver.send('WebDriver:NewSession', { capabilities: {} });
  return driver;
}

function connect(port) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => resolve(socket));
    socket.on('error', reject);
  });
}

class Firefox {
  constructor(proc, socket) {
    this.proc = proc;
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    let buffer = Buffer.alloc(0);
    let greeted;
    this.hello = new Promise((r) => { greeted = r; });
    // Each message is "LENGTH:JSON"; the first is the server's greeting.
    socket.on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      for (;;) {
        const colon = buffer.indexOf(':');
        if (colon < 0) return;
        const length = +buffer.subarray(0, colon).toString();
        if (buffer.length < colon + 1 + length) return;
        const message = JSON.parse(buffer.subarray(colon + 1, colon + 1 + length).toString());
        buffer = buffer.subarray(colon + 1 + length);
        if (!Array.isArray(message)) { greeted(message); continue; }
        const [, id, error, result] = message;
        const waiting = this.pending.get(id);
        if (!waiting) continue;
        this.pending.delete(id);
        if (error) waiting.reject(new Error(`${waiting.name}: ${error.error}: ${error.message}`));
        else waiting.resolve(result);
      }
    });
  }

  send(name, params = {}) {
    const id = this.nextId++;
    const text = JSON.stringify([0, id, name, params]);
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, name });
      this.socket.write(`${Buffer.byteLength(text)}:${text}`);
    });
  }

  async goto(url) {
    await this.send('WebDriver:Navigate', { url });
  }

  // The value of EXPRESSION in the page (awaited when it is a promise).
  async evaluate(expression) {
    const r = await this.send('WebDriver:ExecuteAsyncScript', {
      script: `const done = arguments[arguments.length - 1];
        Promise.resolve().then(() => (${expression})).then((v) => done({ v }), (e) => done({ e: String(e) }));`,
      args: [], scriptTimeout: 120000,
    });
    if (r.value.e !== undefined) throw new Error(`${expression}: ${r.value.e}`);
    return r.value.v;
  }

  async waitFor(expression, what, timeoutMs = 30000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      const v = await this.evaluate(expression);
      if (v) return v;
      if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  // A click of the left button at (X, Y) in the page's CSS pixels.
  click(x, y) {
    return this.send('WebDriver:PerformActions', { actions: [{ type: 'pointer', id: 'mouse',
      parameters: { pointerType: 'mouse' }, actions: [
        { type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' },
        { type: 'pointerDown', button: 0 }, { type: 'pause', duration: 30 },
        { type: 'pointerUp', button: 0 }] }] });
  }

  async close() {
    try { await this.send('Marionette:Quit'); } catch { /* gone already */ }
    this.socket.destroy();
    await new Promise((resolve) => {
      if (this.proc.exitCode !== null) return resolve();
      const timer = setTimeout(() => { this.proc.kill('SIGKILL'); resolve(); }, 10000);
      this.proc.on('exit', () => { clearTimeout(timer); resolve(); });
    });
  }
}
