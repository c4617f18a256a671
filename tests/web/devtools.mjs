// The DevTools protocol over headless Chromium's debugging pipe, for the page tests
// (tests/web/browser.mjs) and the start-up timing (tests/web/time-to-play.mjs): the browser, a
// tab's session, and the screenshots read back as pixels.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

export function findChromium() {
  if (process.env.SG_CHROMIUM) return process.env.SG_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch { /* next */ }
  }
  console.error('tests/web: no chromium on PATH (scripts/deps browser installs it; or set SG_CHROMIUM)');
  process.exit(2);
}

// ---- the DevTools protocol over Chromium's debugging pipe (fd 3 in, fd 4 out) ----
export class Browser {
  // `profile`: a profile folder to start on (one a killed browser left), else a new one; `size`:
  // the window's [width, height] in CSS pixels.
  constructor(exe, profile, size) {
    this.profile = profile ?? fs.mkdtempSync(path.join(os.tmpdir(), 'stopgo-chromium-'));
    const flags = [
      '--headless=new', '--remote-debugging-pipe', `--user-data-dir=${this.profile}`,
      '--use-gl=swiftshader', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-quic', '--mute-audio',
      `--window-size=${size[0]},${size[1]}`, 'about:blank',
    ];
    // Chromium refuses to start as root with its sandbox on; the project's players are not root.
    if (process.getuid?.() === 0) flags.unshift('--no-sandbox');
    this.proc = spawn(exe, flags, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    this.stderr = '';
    this.proc.stderr.on('data', (d) => { this.stderr = (this.stderr + d).slice(-4000); });
    this.proc.stdio[3].on('error', () => { /* a killed browser's pipe */ });
    this.next = 1;
    this.waiting = new Map();
    this.listeners = [];
    let buffer = Buffer.alloc(0);
    this.proc.stdio[4].on('data', (chunk) => {
      buffer = Buffer.concat([buffer, chunk]);
      let end;
      while ((end = buffer.indexOf(0)) >= 0) {
        const message = JSON.parse(buffer.subarray(0, end).toString());
        buffer = buffer.subarray(end + 1);
        if (message.id && this.waiting.has(message.id)) {
          const { resolve, reject } = this.waiting.get(message.id);
          this.waiting.delete(message.id);
          if (message.error) reject(new Error(JSON.stringify(message.error)));
          else resolve(message.result);
        } else if (message.method) {
          for (const l of this.listeners) l(message);
        }
      }
    });
  }
  send(method, params = {}, sessionId) {
    const id = this.next++;
    this.proc.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }
  // As a phone kills a hidden tab's browser: at once, nothing flushed; the profile stays.
  async kill() {
    if (this.proc.exitCode === null && this.proc.signalCode === null) {
      const exited = new Promise((resolve) => this.proc.once('exit', resolve));
      this.proc.kill('SIGKILL');
      await exited;
    }
  }
  async close() {
    const exited = new Promise((resolve) => {
      if (this.proc.exitCode !== null || this.proc.signalCode !== null) resolve();
      else this.proc.once('exit', resolve);
    });
    if (this.proc.exitCode === null && this.proc.signalCode === null)
      try { await Promise.race([this.send('Browser.close'), sleep(3000)]); } catch { /* gone */ }
    // Chromium writes into its profile until it has exited: wait for that, killing it if it lingers.
    if (!(await Promise.race([exited.then(() => true), sleep(10000).then(() => false)]))) {
      this.proc.kill('SIGKILL');
      await exited;
    }
    try {
      fs.rmSync(this.profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch (e) {
      // A leftover temporary profile says nothing of the game: the checks have been told already.
      console.warn(`browser test: could not remove ${this.profile}: ${e.message}`);
    }
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class Tab {
  constructor(browser, sessionId) {
    this.b = browser;
    this.s = sessionId;
    this.console = [];
    this.responses = [];  // every response since the last load: url, headers, from a cache, bytes over the wire
    const byId = new Map();
    browser.listeners.push((m) => {
      if (m.sessionId !== sessionId) return;
      if (m.method === 'Runtime.consoleAPICalled') this.console.push(m.params.args.map((a) => a.value ?? '').join(' '));
      else if (m.method === 'Network.responseReceived') {
        const r = m.params.response;
        const headers = Object.fromEntries(Object.entries(r.headers).map(([k, v]) => [k.toLowerCase(), v]));
        const entry = { url: r.url, status: r.status, headers, cached: !!(r.fromDiskCache || r.fromServiceWorker || r.fromPrefetchCache), wire: 0 };
        byId.set(m.params.requestId, entry);
        this.responses.push(entry);
      } else if (m.method === 'Network.loadingFinished' && byId.has(m.params.requestId)) {
        byId.get(m.params.requestId).wire = m.params.encodedDataLength;
      }
    });
  }
  send(method, params) { return this.b.send(method, params, this.s); }
  async eval(expression) {
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
    return r.result.value;
  }
  async until(expression, seconds, what) {
    const end = Date.now() + seconds * 1000;
    while (Date.now() < end) {
      if (await this.eval(expression)) return true;
      await sleep(250);
    }
    throw new Error(`${what}: not within ${seconds} s`);
  }
  async load(url, { wait = true } = {}) {
    this.console = [];
    this.responses = [];
    await this.eval('window.sgStale = true');  // the page before is told from the page after
    if (url) await this.send('Page.navigate', { url });
    else await this.send('Page.reload', { ignoreCache: true });
    if (!wait) return;
    // The runtime is up once main has run (the storage read first, the assets loaded).
    await this.until('!window.sgStale && typeof Module === "object" && Module.calledRun === true', 120,
      'the game starting');
  }
  touch(type, x, y) {
    return this.send('Input.dispatchTouchEvent', { type, touchPoints: type === 'touchEnd' ? [] : [{ x, y }] });
  }
  async tap(x, y) {
    await this.touch('touchStart', x, y);
    await sleep(120);
    await this.touch('touchEnd', x, y);
  }
  // The page as shown; kept as NAME.png in $SG_WEB_SHOTS when that is set, to look at.
  async shot(name) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    const png = Buffer.from(data, 'base64');
    if (name && process.env.SG_WEB_SHOTS) fs.writeFileSync(path.join(process.env.SG_WEB_SHOTS, `${name}.png`), png);
    return decodePng(png);
  }
}

// ---- PNG (8-bit RGB or RGBA, as Chromium writes them) to pixels ----
export function decodePng(png) {
  let pos = 8, width = 0, height = 0, channels = 4;
  const idat = [];
  while (pos < png.length) {
    const len = png.readUInt32BE(pos);
    const type = png.toString('ascii', pos + 4, pos + 8);
    const body = png.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') idat.push(body);
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * channels);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = v & 255;
    }
  }
  return { width, height, at: (x, y) => { const i = (y * width + x) * channels; return [out[i], out[i + 1], out[i + 2]]; } };
}

// The box (fractions of the picture) around the tallest run of rows in `within` where `is`
// accepts more than `part` of the pixels, and the columns it accepts there, or null: a wide
// button wherever the layout puts it, not a text or the scattered pixels of its colour elsewhere.
export function findBand(pic, within, is, part) {
  const x0 = Math.round(within[0] * pic.width), x1 = Math.round(within[2] * pic.width);
  const y0 = Math.round(within[1] * pic.height), y1 = Math.round(within[3] * pic.height);
  let best = null, run = null;
  for (let y = y0; y <= y1; y++) {
    let n = 0, first = -1, last = -1;
    if (y < y1) for (let x = x0; x < x1; x++) if (is(pic.at(x, y))) { n++; if (first < 0) first = x; last = x; }
    if (y < y1 && n > part * (x1 - x0)) {
      run = run ?? { top: y, left: first, right: last };
      run.left = Math.min(run.left, first); run.right = Math.max(run.right, last); run.bottom = y;
    } else if (run) {
      if (!best || run.bottom - run.top > best.bottom - best.top) best = run;
      run = null;
    }
  }
  return best && [best.left / pic.width, best.top / pic.height, best.right / pic.width, best.bottom / pic.height];
}

// The share of the pixels in a box (fractions of the picture) that `is` accepts.
export function share(pic, [fx0, fy0, fx1, fy1], is) {
  const x0 = Math.round(fx0 * pic.width), x1 = Math.round(fx1 * pic.width);
  const y0 = Math.round(fy0 * pic.height), y1 = Math.round(fy1 * pic.height);
  let n = 0, all = 0;
  for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++, all++) if (is(pic.at(x, y))) n++;
  return all ? n / all : 0;
}
export const greenish = ([r, g, b]) => g > 120 && g > r + 40 && g > b + 40;
export const brightGreen = ([r, g, b]) => g > 170 && g > r + 60 && g > b + 40;  // PLAY, not the tracksuits
export const reddish = ([r, g, b]) => r > 120 && r > g + 50 && r > b + 50;
export const orange = ([r, g, b]) => r > 200 && g > 110 && g < 190 && b < 80;  // RETRY, not the red title
export const differs = (a, b, box) => share(a, box, () => true) > 0 && (() => {
  let n = 0, all = 0;
  const x0 = Math.round(box[0] * a.width), x1 = Math.round(box[2] * a.width);
  const y0 = Math.round(box[1] * a.height), y1 = Math.round(box[3] * a.height);
  for (let y = y0; y < y1; y += 2) for (let x = x0; x < x1; x += 2, all++) {
    const p = a.at(x, y), q = b.at(x, y);
    if (Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]) > 30) n++;
  }
  return n / all;
})();
