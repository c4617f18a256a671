// The browser game as a phone's player meets it, in headless Chromium (WebGL 2 through
// SwiftShader), driven over the DevTools protocol on a phone's screen (390x844 CSS pixels at 3
// device pixels each), touch only, under the browser's own autoplay policy: the site served
// compressed and cached as a host serves it, installable, drawn at ratio 2 inside the safe area;
// the first touch starts the sound, a touch on PLAY starts the level, holding the screen runs,
// the light board is green or red, letting go on red keeps the runner in play and holding on is
// caught, RETRY starts the level again, a hidden window is silent; then the saves, which must
// survive a killed browser and never be wiped or written over by a start that could not read
// them; last, the game played with no network.
// Usage: node tests/web/browser.mjs SITE_FOLDER   (chromium from $SG_CHROMIUM, else on PATH)
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const { serve } = await import(path.join(here, '../../web/serve.mjs'));

const page = process.argv[2];
if (!page || !fs.existsSync(path.join(page, 'index.html'))) {
  console.error(`browser.mjs: no web build in '${page ?? ''}' (scripts/web builds it)`);
  process.exit(2);
}
const W = 390, H = 844, RATIO = 3;  // a phone's portrait viewport in CSS pixels, and its pixel ratio
const failures = [];
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
};

function findChromium() {
  if (process.env.SG_CHROMIUM) return process.env.SG_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch { /* next */ }
  }
  console.error('browser.mjs: no chromium on PATH (scripts/deps browser installs it; or set SG_CHROMIUM)');
  process.exit(2);
}

// ---- the DevTools protocol over Chromium's debugging pipe (fd 3 in, fd 4 out) ----
class Browser {
  // `profile`: a profile folder to start on (one a killed browser left), else a new one.
  constructor(exe, profile) {
    this.profile = profile ?? fs.mkdtempSync(path.join(os.tmpdir(), 'stopgo-chromium-'));
    const flags = [
      '--headless=new', '--remote-debugging-pipe', `--user-data-dir=${this.profile}`,
      '--use-gl=swiftshader', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--no-first-run', '--no-default-browser-check', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-quic', '--mute-audio',
      `--window-size=${W},${H}`, 'about:blank',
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

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

class Tab {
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
function decodePng(png) {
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
function findBand(pic, within, is, part) {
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
function share(pic, [fx0, fy0, fx1, fy1], is) {
  const x0 = Math.round(fx0 * pic.width), x1 = Math.round(fx1 * pic.width);
  const y0 = Math.round(fy0 * pic.height), y1 = Math.round(fy1 * pic.height);
  let n = 0, all = 0;
  for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++, all++) if (is(pic.at(x, y))) n++;
  return all ? n / all : 0;
}
const greenish = ([r, g, b]) => g > 120 && g > r + 40 && g > b + 40;
const brightGreen = ([r, g, b]) => g > 170 && g > r + 60 && g > b + 40;  // PLAY, not the tracksuits
const reddish = ([r, g, b]) => r > 120 && r > g + 50 && r > b + 50;
const orange = ([r, g, b]) => r > 200 && g > 110 && g < 190 && b < 80;  // RETRY, not the red title
const differs = (a, b, box) => share(a, box, () => true) > 0 && (() => {
  let n = 0, all = 0;
  const x0 = Math.round(box[0] * a.width), x1 = Math.round(box[2] * a.width);
  const y0 = Math.round(box[1] * a.height), y1 = Math.round(box[3] * a.height);
  for (let y = y0; y < y1; y += 2) for (let x = x0; x < x1; x += 2, all++) {
    const p = a.at(x, y), q = b.at(x, y);
    if (Math.abs(p[0] - q[0]) + Math.abs(p[1] - q[1]) + Math.abs(p[2] - q[2]) > 30) n++;
  }
  return n / all;
})();

// The level and wallet a bot's summary line names.
function parseLine(lines) {
  const line = lines.find((l) => /^level \d+ scene \d+: /.test(l));
  if (!line) return null;
  const m = line.match(/^level (\d+) scene \d+: (won|lost) .* reward (\d+) coins, wallet (\d+)/);
  return m && { line, level: Number(m[1]), outcome: m[2], reward: Number(m[3]), wallet: Number(m[4]) };
}

// ---- the run ----
const server = await serve(page, 0);
const base = `http://127.0.0.1:${server.address().port}/`;
const chromium = findChromium();
let browser = new Browser(chromium);
let tab;

// The browser's first tab, as a phone shows the page.
async function attach() {
  const { targetInfos } = await browser.send('Target.getTargets');
  const target = targetInfos.find((t) => t.type === 'page');
  const { sessionId } = await browser.send('Target.attachToTarget', { targetId: target.targetId, flatten: true });
  tab = new Tab(browser, sessionId);
  tab.targetId = target.targetId;
  await tab.send('Runtime.enable');
  await tab.send('Page.enable');
  await tab.send('Network.enable');
  await tab.send('Emulation.setDeviceMetricsOverride', { width: W, height: H, deviceScaleFactor: RATIO, mobile: true });
  await tab.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
}
// The browser killed, as a phone kills a hidden tab's, and started again on what it left.
async function restart() {
  await browser.kill();
  browser = new Browser(chromium, browser.profile);
  await attach();
}
// The window really hidden (minimised, as when the player switches apps or locks the screen), or
// shown again.
async function setShown(shown) {
  const { windowId } = await browser.send('Browser.getWindowForTarget', { targetId: tab.targetId });
  await browser.send('Browser.setWindowBounds', { windowId, bounds: { windowState: shown ? 'normal' : 'minimized' } });
  await tab.until(`document.visibilityState === '${shown ? 'visible' : 'hidden'}'`, 10, shown ? 'shown' : 'hidden');
}
// A script run before the page's own in every page the tab loads, until its returned remover runs.
async function beforePage(source) {
  const { identifier } = await tab.send('Page.addScriptToEvaluateOnNewDocument', { source });
  return () => tab.send('Page.removeScriptToEvaluateOnNewDocument', { identifier });
}
// The browser's storage as a phone's may be.
const storage = {
  // The first open fails, as a busy or just-woken browser's may.
  'fails once': `(() => { const open = IDBFactory.prototype.open; let failed = false;
    IDBFactory.prototype.open = function (...a) {
      if (!failed) { failed = true; throw new DOMException('the storage is busy', 'UnknownError'); }
      return open.apply(this, a); }; })()`,
  'is missing': `Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true })`,
  'is blocked': `IDBFactory.prototype.open = function () { throw new DOMException('storage is blocked', 'SecurityError'); }`,
  // Every open is answered only once the test calls window.sgLetStorageGo(): a slow start-up read.
  'is slow': `(() => { const open = IDBFactory.prototype.open; let go; const gate = new Promise((r) => { go = r; });
    window.sgLetStorageGo = go; window.sgStorageAsked = 0;
    IDBFactory.prototype.open = function (...a) {
      window.sgStorageAsked++;
      const req = open.apply(this, a);
      for (const type of ['success', 'error'])
        Object.defineProperty(req, 'on' + type, { set(fn) { req.addEventListener(type, (e) => gate.then(() => fn.call(req, e))); } });
      return req; }; })()`,
};
// The win bot plays one level on what is stored; its line once the page has copied the win out.
async function botLevel(what, { started } = {}) {
  try {
    await tab.load(`${base}?bot=win&levels=1&seed=3`);
    if (started) await started();
    await tab.until('window.Module && Module.sgEnded === true', 300, `${what}: the bot playing its level`);
    await tab.until('Module.sgSaves !== "ready" || Module.sgSavesIdle()', 30, `${what}: the copy of the win`);
  } catch (e) {
    check(false, e.message);
    return null;
  }
  return parseLine(tab.console);
}
// The level and the coins stored after `before` (or nothing more: `kept`) are what `after` played on.
const wentOn = (before, after) => !!(before && after && before.outcome === 'won' && after.level === before.level + 1 &&
  after.wallet === before.wallet + after.reward);
const said = (a) => `level ${a?.level}, wallet ${a?.wallet}`;

try {
  await attach();

  // The menu: PLAY's green button in the lower half, over the scene.
  await tab.load(base);
  const lower = [0.1, 0.5, 0.9, 0.97];
  const playAt = (pic) => findBand(pic, lower, brightGreen, 0.25);
  let menu;
  for (let end = Date.now() + 90000; Date.now() < end;) {  // past the loading page
    menu = await tab.shot('menu');
    if (playAt(menu)) break;
    await sleep(500);
  }
  const playBox = playAt(menu);
  check(!!playBox, 'the menu shows the green PLAY button');
  check(share(menu, [0, 0, 1, 1], ([r, g, b]) => r + g + b > 30) > 0.5, 'the page is drawn (not a black canvas)');
  // Served as a host serves it: the game's files compressed (brotli where the browser takes it,
  // else gzip) under names that hold their hash, kept for good; the page itself asked after on
  // every visit; and on the next visit the game's files come from the browser's cache.
  const gameFiles = (list) => list.filter((r) => /\/stopgo\.[0-9a-f]{12}\.(js|wasm|data)$/.test(r.url));
  const served = gameFiles(tab.responses);
  const pageResponse = tab.responses.find((r) => r.url === base);
  check(served.length === 3 && served.every((r) => ['br', 'gzip'].includes(r.headers['content-encoding']) &&
      /immutable/.test(r.headers['cache-control'] ?? '') && r.headers['vary'] === 'Accept-Encoding'),
    `the game's files are served compressed and kept (${served.map((r) => `${r.url.split('/').pop()}: ${r.headers['content-encoding']}, ${r.headers['cache-control']}`).join('; ')})`);
  check(pageResponse && /no-cache/.test(pageResponse.headers['cache-control'] ?? ''),
    `the page is asked after on every visit (${pageResponse?.headers['cache-control']})`);
  const firstWire = served.reduce((n, r) => n + r.wire, 0);
  // Drawn at 2 device pixels to the CSS pixel on a phone at 3: the eye cannot tell, the frame rate can.
  const drawn = await tab.eval('[canvas.width, canvas.height]');
  check(drawn[0] === 2 * W && drawn[1] === 2 * H, `the canvas is drawn at a pixel ratio of 2 (${drawn.join('x')} for ${W}x${H} at ${RATIO})`);

  // Installable: a manifest the browser takes, with the icons phones ask for, and the offline
  // worker in charge of the page once it is installed.
  const { errors: manifestErrors, data: manifestText } = await tab.send('Page.getAppManifest');
  const manifest = manifestText ? JSON.parse(manifestText) : {};
  check(manifestErrors.length === 0 && manifest.display === 'standalone' && manifest.orientation === 'portrait' &&
      ['192x192', '512x512'].every((size) => manifest.icons?.some((i) => i.sizes === size)),
    `the page has a manifest for the home screen (${manifestErrors.map((e) => e.message).join('; ') || 'no errors'})`);
  await tab.until('navigator.serviceWorker.ready.then((r) => !!r.active)', 60, 'the offline worker installing');
  const { installabilityErrors } = await tab.send('Page.getInstallabilityErrors');
  check(installabilityErrors.length === 0,
    `the page can be added to the home screen (${installabilityErrors.map((e) => e.errorId).join(', ') || 'no errors'})`);

  // Full screen on a phone with a notch: the game keeps inside the safe area.
  const insets = { top: 47, bottom: 34, left: 0, right: 0 };
  await tab.send('Emulation.setSafeAreaInsetsOverride', { insets });
  await sleep(500);
  const box = await tab.eval('(() => { const r = canvas.getBoundingClientRect(); return [r.top, r.bottom, r.left, r.right]; })()');
  await tab.send('Emulation.setSafeAreaInsetsOverride', { insets: {} });
  await sleep(500);
  check(box[0] === insets.top && box[1] === H - insets.bottom,
    `the game keeps out of the notch and the home-indicator strip (canvas from ${box[0]} to ${box[1]} of ${H})`);

  // The browser holds the sound until a gesture; the first touch (on PLAY) lets it go, and starts the level.
  const audioState = () => tab.eval('Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none"');
  const untouched = await audioState();
  await tab.tap(W * (playBox[0] + playBox[2]) / 2, H * (playBox[1] + playBox[3]) / 2);
  await sleep(2500);
  const touched = await audioState();
  check(untouched === 'suspended' && touched === 'running', `the first touch starts the sound (audio ${untouched}, then ${touched})`);
  const ready = await tab.shot('ready');
  check(tab.console.some((l) => /(^|: )Play$/.test(l)) && tab.console.some((l) => l.includes('Page [MainMenuPage] finished transitioning to <color=#f00>off')),
    'the touch on PLAY left the menu');
  // The light at the top of the board, a round lamp about an eighth of the box at the longer
  // levels' distance (the box holds no grass or course: nothing else green or red).
  const board = [0.45, 0.05, 0.55, 0.09];
  check(share(ready, board, (p) => greenish(p) || reddish(p)) > 0.05, 'the light board shows green or red');
  // The lamp now, from a shot of its box alone: 'green', 'red', or null in the board's flip.
  const lamp = async () => {
    const clip = { x: W * board[0], y: H * board[1], width: W * (board[2] - board[0]), height: H * (board[3] - board[1]), scale: 1 };
    const pic = decodePng(Buffer.from((await tab.send('Page.captureScreenshot', { format: 'png', clip })).data, 'base64'));
    return share(pic, [0, 0, 1, 1], reddish) > 0.05 ? 'red' : share(pic, [0, 0, 1, 1], greenish) > 0.05 ? 'green' : null;
  };
  const untilLamp = async (colour, seconds) => {
    for (const end = Date.now() + seconds * 1000; Date.now() < end;) if (await lamp() === colour) return true;
    return false;
  };
  const pageOn = (name) => tab.console.filter((l) => l.includes(`Page [${name}] finished transitioning to <color=#0f0>on`)).length;
  const within = async (seconds, ok) => {
    for (const end = Date.now() + seconds * 1000; Date.now() < end; await sleep(200)) if (ok()) return true;
    return ok();
  };
  const hold = { x: W * 0.5, y: H * 0.6 };
  await untilLamp('green', 30);
  await tab.touch('touchStart', hold.x, hold.y);
  await sleep(1500);
  const running = await tab.shot('running');
  await tab.touch('touchEnd', hold.x, hold.y);
  check(differs(ready, running, [0, 0.35, 1, 1]) > 0.05, 'holding the screen runs (the view moves)');

  // Run on green and let go the moment the light turns red: the runner stays in play. Hold on
  // through the red: it is caught (one second in), shot, and the lose page comes.
  await untilLamp('green', 30);
  await tab.touch('touchStart', hold.x, hold.y);
  const turnedRed = await untilLamp('red', 30);
  await tab.touch('touchEnd', hold.x, hold.y);
  check(turnedRed && !(await within(4, () => pageOn('LosePage') > 0)), 'letting go on red keeps the runner in play');
  await untilLamp('green', 30);
  await tab.touch('touchStart', hold.x, hold.y);
  await untilLamp('red', 30);
  const caught = await within(8, () => pageOn('LosePage') > 0);
  await tab.touch('touchEnd', hold.x, hold.y);
  check(caught, 'holding on through red is caught: the lose page comes');
  // RETRY (the orange button, wherever the layout puts it) brings the level back to its start.
  await sleep(1500);  // the page's animation in
  const lose = await tab.shot('lose');
  const retry = findBand(lose, [0.05, 0.3, 0.95, 0.97], orange, 0.2);
  const menusBefore = pageOn('MainMenuPage');
  if (retry) await tab.tap(W * (retry[0] + retry[2]) / 2, H * (retry[1] + retry[3]) / 2);
  check(!!retry && await within(20, () => pageOn('MainMenuPage') > menusBefore),
    `RETRY on the lose page brings the level back to its start (${retry ? 'tapped' : 'no RETRY button found'})`);

  // Hidden, the page falls silent (it gets no frames to let the game do it), and sounds again when shown.
  const before = await audioState();
  await setShown(false);
  await sleep(500);
  const hidden = await audioState();
  await setShown(true);
  await sleep(500);
  const shown = await audioState();
  check(before === 'running' && hidden === 'suspended' && shown === 'running',
    `hidden, the page is silent, shown it sounds again (audio ${before}, then ${hidden}, then ${shown})`);

  // ---- the saves: what is stored is never lost or written over ----
  // The win bot plays a level through the page; the browser is killed once the page has copied it
  // out, and the next start plays the next level with the coins carried on.
  const first = await botLevel('a first level');
  check(first?.outcome === 'won', `the bot won a level in the browser (${first?.line ?? 'no line'})`);
  const again = gameFiles(tab.responses);
  check(again.length === 3 && again.every((r) => r.cached),
    `the next visit takes the game's files from the cache (${firstWire} bytes over the wire the first time, ${again.reduce((n, r) => n + r.wire, 0)} the next)`);
  console.log(`     the win was in the storage ${Number(await tab.eval('Module.sgCopyMs')).toFixed(0)} ms after the write`);
  await restart();
  let last = await botLevel('after a kill');
  check(wentOn(first, last), `killed after a win, the next start goes on (${said(first)}, then ${said(last)})`);

  // A start-up read that fails once is tried again: the progress is there, not started afresh.
  let undo = await beforePage(storage['fails once']);
  let next = await botLevel('after a failed read');
  await undo();
  check(wentOn(last, next) && tab.console.some((l) => l.includes('cannot read the browser storage (try 1')),
    `a failed start-up read is tried again (${said(last)}, then ${said(next)})`);
  last = next;

  // Hidden while the saves are being read (a screen lock at start-up), then killed: nothing is
  // copied out before the read has finished, so nothing stored is wiped.
  undo = await beforePage(storage['is slow']);
  await tab.load(base, { wait: false });
  await tab.until('window.sgStorageAsked > 0', 60, 'the start-up read');
  await setShown(false);
  await sleep(500);
  await tab.eval('window.sgLetStorageGo(), true');
  await tab.until('window.Module && Module.sgSaves === "ready"', 60, 'the start-up read finishing');
  await sleep(1000);
  await undo();
  await restart();
  next = await botLevel('after a hide at start-up');
  check(wentOn(last, next), `hidden at start-up and killed, the progress is kept (${said(last)}, then ${said(next)})`);
  last = next;

  // No storage, or storage the browser blocks: the game plays on, the player is told that the
  // progress will not be kept, and what was stored is left as it was.
  for (const kind of ['is missing', 'is blocked']) {
    undo = await beforePage(storage[kind]);
    let noticed = false;
    const line = await botLevel(`storage that ${kind}`, {
      started: async () => { noticed = await tab.eval('!document.getElementById("notice").hidden'); },
    });
    await undo();
    check(line?.outcome === 'won' && noticed && tab.console.some((l) => l.includes('playing on without saving')),
      `when the storage ${kind}, the game plays on with a notice (${line?.line ?? 'no line'}, notice ${noticed})`);
  }
  next = await botLevel('after the saveless starts');
  check(wentOn(last, next), `the saveless starts left the stored progress alone (${said(last)}, then ${said(next)})`);

  // Offline after the first visit: with no server at all, the page and the game come from the
  // worker's copy, and the game plays.
  server.closeAllConnections();
  await new Promise((resolve) => server.close(resolve));
  const offline = await botLevel('offline');
  check(offline?.outcome === 'won', `with no network the game starts and plays (${offline?.line ?? 'no line'})`);
} catch (e) {
  failures.push(e.message);
  console.log(`FAIL ${e.message}`);
  if (tab) console.log(tab.console.slice(-20).join('\n'));
  console.log(browser.stderr.slice(-1500));
} finally {
  await browser.close();
  if (server.listening) server.close();
}
if (failures.length) {
  console.log(`browser test: ${failures.length} failed`);
  process.exit(1);
}
console.log('browser test: all passed');
