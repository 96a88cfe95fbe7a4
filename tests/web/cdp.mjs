// A headless Chromium driven over the DevTools protocol through a pipe: no
// package to install, no port to open. Chromium is found on PATH (chromium,
// chromium-browser, google-chrome) or named by $CHROMIUM.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// The browser a variable names, else the first of NAMES on PATH (null: none).
export function findOnPath(variable, names) {
  if (process.env[variable]) return process.env[variable];
  for (const name of names) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* not this one */ }
  }
  return null;
}

export const findChromium = () =>
  findOnPath('CHROMIUM', ['chromium', 'chromium-browser', 'google-chrome']);

// `options.display`: a window on that X display (its own choice of
// compositing, as a player's browser makes it) instead of headless with
// software compositing; `options.size`: the window's size.
export async function launch(profile, options = {}) {
  const exe = findChromium();
  if (!exe) throw new Error('no chromium on PATH (set CHROMIUM)');
  const where = options.display ? [] : ['--headless', '--disable-gpu'];
  const flags = [...where, '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--remote-debugging-pipe',
    `--user-data-dir=${profile}`, `--window-size=${options.size ?? '1280,1024'}`];
  // Chromium's sandbox cannot start as root; nobody else goes without it.
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  const env = options.display ? { ...process.env, DISPLAY: options.display } : process.env;
  const proc = spawn(exe, [...flags, 'about:blank'],
                     { env, stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
  const browser = new Browser(proc, () => stderr);
  await browser.send('Target.setDiscoverTargets', { discover: true });
  return browser;
}

class Browser {
  constructor(proc, stderr) {
    this.proc = proc;
    this.stderr = stderr;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffer = '';
    proc.stdio[4].on('data', (chunk) => {
      buffer += chunk.toString('utf8');
      let end;
      while ((end = buffer.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        this.dispatch(message);
      }
    });
    proc.on('exit', (code) => {
      for (const { reject } of this.pending.values())
        reject(new Error(`chromium ended (${code}): ${this.stderr()}`));
      this.pending.clear();
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}`));
      else waiting.resolve(message.result);
      return;
    }
    for (const l of this.listeners)
      if (l.method === message.method && l.sessionId === message.sessionId) l.handler(message.params);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.proc.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  on(method, sessionId, handler) {
    this.listeners.push({ method, sessionId, handler });
  }

  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    // The page believes it has the focus, as a player's tab in front would.
    await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });
    return page;
  }

  async close() {
    try { await this.send('Browser.close'); } catch { /* gone already */ }
    await new Promise((resolve) => {
      if (this.proc.exitCode !== null) return resolve();
      const timer = setTimeout(() => { this.proc.kill('SIGKILL'); resolve(); }, 5000);
      this.proc.on('exit', () => { clearTimeout(timer); resolve(); });
    });
  }
}

class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.console = [];
    this.errors = [];
    browser.on('Runtime.consoleAPICalled', sessionId, (p) => {
      this.console.push({ type: p.type, text: p.args.map((a) => a.value ?? a.description).join(' ') });
    });
    browser.on('Runtime.exceptionThrown', sessionId, (p) => {
      this.errors.push(p.exceptionDetails.exception?.description ?? p.exceptionDetails.text);
    });
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  async goto(url) {
    const loaded = new Promise((resolve) => this.browser.on('Page.loadEventFired', this.sessionId, resolve));
    await this.send('Page.navigate', { url });
    await loaded;
  }

  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails)
      throw new Error(`${expression}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
    return r.result.value;
  }

  // Waits until `expression` is true in the page, polling every 20 ms. A
  // page that is being loaded again has none of its elements for a moment:
  // an expression that throws is tried again, and its error is told if the
  // wait runs out.
  async waitFor(expression, what, timeoutMs = 30000) {
    const until = Date.now() + timeoutMs;
    let error = null;
    for (;;) {
      try {
        const v = await this.evaluate(expression);
        if (v) return v;
        error = null;
      } catch (e) {
        error = e;
      }
      if (Date.now() > until)
        throw new Error(`timed out waiting for ${what}${error ? ` (${error.message})` : ''}`);
      await new Promise((r) => setTimeout(r, 20));
    }
  }

  mouse(type, x, y, extra = {}) {
    return this.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1, ...extra });
  }

  // A touch event: POINTS ([{ x, y, id }]) are the touches down after it.
  touch(type, points) {
    return this.send('Input.dispatchTouchEvent',
                     { type, touchPoints: points.map(({ x, y, id }) => ({ x, y, id })) });
  }

  // A phone's screen of WIDTH x HEIGHT CSS pixels, touch its only pointer.
  async phone(width, height) {
    await this.send('Emulation.setDeviceMetricsOverride',
                    { width, height, deviceScaleFactor: 3, mobile: true });
    await this.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  }

  // `extra`: the event's other fields (modifiers: 2 for Ctrl; text for the
  // character a keyDown types).
  key(type, key, code, keyCode, extra = {}) {
    return this.send('Input.dispatchKeyEvent',
                     { type, key, code, windowsVirtualKeyCode: keyCode, ...extra });
  }
}

export function tempProfile() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'zorvane-web-'));
}

// ---- the checks of a browser test ----
// Each check runs in a browser of its own with a fresh profile (`body` gets
// the browser and the profile's folder), says how long it took, and counts;
// finish() prints the count and ends the process, with 1 when any failed.
const tally = { passed: 0, failed: 0 };

export async function check(name, body) {
  const profile = tempProfile();
  const browser = await launch(profile);
  const began = Date.now();
  try {
    await body(browser, profile);
    console.log(`ok: ${name} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
    tally.passed++;
  } catch (e) {
    console.log(`FAILED: ${name}: ${e.stack}`);
    tally.failed++;
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

export function expect(cond, what) {
  if (!cond) throw new Error(what);
}

export function finish() {
  console.log(`${tally.passed} passed, ${tally.failed} failed`);
  process.exit(tally.failed ? 1 : 0);
}
