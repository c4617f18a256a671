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
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Browser, Tab, decodePng, differs, findBand, findChromium, share, sleep,
  brightGreen, greenish, orange, reddish } from './devtools.mjs';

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
let browser = new Browser(chromium, undefined, [W, H]);
let tab;

// A tab of the browser, shown as a phone shows the page.
async function attachTo(targetId) {
  const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
  const t = new Tab(browser, sessionId);
  t.targetId = targetId;
  await t.send('Runtime.enable');
  await t.send('Page.enable');
  await t.send('Network.enable');
  await t.send('Emulation.setDeviceMetricsOverride', { width: W, height: H, deviceScaleFactor: RATIO, mobile: true });
  await t.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
  return t;
}
// The browser's first tab.
async function attach() {
  const { targetInfos } = await browser.send('Target.getTargets');
  tab = await attachTo(targetInfos.find((t) => t.type === 'page').targetId);
}
// The browser killed, as a phone kills a hidden tab's, and started again on what it left.
async function restart() {
  await browser.kill();
  browser = new Browser(chromium, browser.profile, [W, H]);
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

  // The menu: PLAY's green button in the lower half, over the scene. The page's file system notes
  // every file the game opens (to hold the sprites it ships first to those drawn by then).
  const undoReads = await beforePage(`(() => { const t = setInterval(() => {
    if (typeof Module === 'object') { Module.logReadFiles = true; clearInterval(t); } }, 1); })()`);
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
  await undoReads();
  // What the menu drew came with the game's first files: none of the sprites the page fetches
  // after the start (web/first-sprites.txt) was wanted before PLAY showed.
  const early = await tab.eval(`(() => { const later = new Set((pageFiles['stopgo-later.data'] || {}).paths || []);
    return Object.keys(FS.readFiles || {}).filter((p) => later.has(p)); })()`);
  check(early.length === 0, `the menu draws only the sprites shipped before the start (drawn from the later files: ${early.join(', ') || 'none'})`);
  // A finger hits a target of 44 CSS pixels: PLAY, SHOP and HOME (found by their colours) are no smaller.
  const gold = ([r, g, b]) => r > 200 && g > 150 && b < 130;
  const blue = ([r, g, b]) => b > 180 && b > r + 60 && g > 100;
  // Every row with a few of the colour's pixels: a round button's top and bottom rows too.
  const shopBox = findBand(menu, [0.5, 0.75, 1, 0.97], gold, 0.01);
  const homeBox = findBand(menu, [0, 0.75, 0.5, 0.97], blue, 0.01);
  const px = (b) => b ? `${Math.round((b[2] - b[0]) * W)}x${Math.round((b[3] - b[1]) * H)}` : 'not found';
  const big = (b) => !!b && (b[2] - b[0]) * W >= 44 && (b[3] - b[1]) * H >= 44;
  check(big(playBox) && big(shopBox) && big(homeBox),
    `the menu's buttons are at least 44 px (PLAY ${px(playBox)}, SHOP ${px(shopBox)}, HOME ${px(homeBox)})`);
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
  // Drawn at 2 device pixels to the CSS pixel on a phone at 3: the eye cannot tell, the frame rate
  // can. Where frames have run slow the page may have lowered it, never below 480 pixels across.
  const [dw, dh, ratio] = await tab.eval('[canvas.width, canvas.height, Module.sgDrawingRatio]');
  check(ratio <= 2 && ratio * W >= 480 && Math.abs(dw - ratio * W) <= 1 && Math.abs(dh - ratio * H) <= 1,
    `the canvas is drawn at a pixel ratio of 2, or lowered to no less than 480 pixels across (${dw}x${dh} at ${ratio} for ${W}x${H} at ${RATIO})`);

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

  // Back on the menu, held sideways: the portrait game's buttons would be too small to hit, so the
  // game covers the screen with its turn-your-phone hint, which takes the taps (one on PLAY's
  // place starts nothing). Upright again, the menu is back.
  await tab.send('Emulation.setDeviceMetricsOverride', { width: H, height: W, deviceScaleFactor: RATIO, mobile: true,
    screenOrientation: { type: 'landscapePrimary', angle: 90 } });
  await sleep(1500);
  const sideways = await tab.shot('sideways');
  const hint = ([r, g, b]) => r < 45 && g < 50 && b < 60 && b > r;  // the hint's dark blue-grey cover
  const column = await tab.eval('(() => { const r = canvas.getBoundingClientRect(); return [r.left / innerWidth, r.top / innerHeight, r.right / innerWidth, r.bottom / innerHeight]; })()');
  const covered = share(sideways, column, hint);
  const startsBefore = tab.console.filter((l) => /(^|: )Play$/.test(l)).length;
  await tab.tap(H / 2, W * 0.75);
  await sleep(1000);
  const playedSideways = tab.console.filter((l) => /(^|: )Play$/.test(l)).length > startsBefore;
  await tab.send('Emulation.setDeviceMetricsOverride', { width: W, height: H, deviceScaleFactor: RATIO, mobile: true,
    screenOrientation: { type: 'portraitPrimary', angle: 0 } });
  await sleep(1500);
  check(covered > 0.6 && !playedSideways && !!playAt(await tab.shot()),
    `held sideways, the game shows its turn-your-phone hint and takes no tap through it (${(covered * 100).toFixed(0)}% covered, PLAY ${playedSideways ? 'started' : 'not started'})`);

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

  // A purchase by touch: SHOP, then the skin next to the one worn (150 coins, the wallet holds
  // more); it becomes the worn one (its tile turns green), the coins are paid, and the purchase
  // is stored whole: the starts after this one go on from the wallet less its price. The shop's
  // sprites come in the later files, held back here until the shop is open: it shows nothing of
  // them until they are in, then shows them (not plain rectangles).
  const undoHold = await beforePage(`(() => { const fetched = window.fetch; let go; const gate = new Promise((r) => { go = r; });
    window.sgLetLaterGo = go;
    window.fetch = function (url, ...rest) {
      return String(url).includes('stopgo-later.') ? gate.then(() => fetched.call(this, url, ...rest)) : fetched.call(this, url, ...rest); }; })()`);
  await tab.load(base);
  await undoHold();
  let atMenu = null;
  for (let end = Date.now() + 60000; Date.now() < end;) {
    atMenu = await tab.shot();
    if (playAt(atMenu)) break;
    await sleep(500);
  }
  const shopAt = findBand(atMenu, [0.5, 0.75, 1, 0.97], gold, 0.05);
  if (shopAt) await tab.tap(W * (shopAt[0] + shopAt[2]) / 2, H * (shopAt[1] + shopAt[3]) / 2);
  await sleep(1500);
  const worn = ([r, g, b]) => g > 200 && r > 80 && r < 160 && b > 80 && b < 160;  // the worn skin's tile
  const waiting = await tab.shot('shop-arriving');
  await tab.eval('window.sgLetLaterGo(), true');
  await tab.until('Module.sgFilesArriving === false', 60, 'the later files coming in');
  await sleep(500);
  const shop = await tab.shot('shop');
  const closeBox = findBand(shop, [0.72, 0.2, 1, 0.5], reddish, 0.01);
  const tile0 = findBand(shop, [0, 0.3, 1, 0.75], worn, 0.05);
  // The worn skin's picture inside its tile: a runner, not a white square.
  const white = ([r, g, b]) => r > 235 && g > 235 && b > 235;
  const whiteInTile = tile0 ? share(shop, tile0, white) : 1;
  const greenBefore = tile0 ? share(waiting, tile0, worn) : 1;
  check(!!tile0 && greenBefore < 0.1 && whiteInTile < 0.2,
    `the shop's sprites, held back, show once they are in (${tile0 ? `the worn tile ${(greenBefore * 100).toFixed(0)}% green before, ${(whiteInTile * 100).toFixed(0)}% white after` : 'no worn tile'})`);
  let tile1 = null, price = 150;
  if (tile0) {
    // The next tile along the row: the tiles are 220 canvas units wide, 240 apart.
    const x = (tile0[0] + tile0[2]) / 2 + (tile0[2] - tile0[0]) * 240 / 220, y = (tile0[1] + tile0[3]) / 2;
    await tab.tap(W * x, H * y);
    await sleep(1500);
    const bought = await tab.shot('bought');
    tile1 = findBand(bought, [0, 0.3, 1, 0.75], worn, 0.05);
    check(!!tile1 && tile1[0] > tile0[2],
      `a skin bought by touch in the shop is worn (${tile1 ? 'its tile turned green' : 'no tile turned green'})`);
  } else check(false, `the shop opens by touch on SHOP (${shopAt ? 'no worn skin shown' : 'no SHOP button found'})`);
  check(big(closeBox), `the shop's close button is at least 44 px (${px(closeBox)})`);
  await tab.until('Module.sgSavesIdle()', 30, 'the copy of the purchase');
  await restart();
  if (tile1) last = { ...last, wallet: last.wallet - price };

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
  // The second of these plays on a phone's slow CPU (DevTools' throttling, 4 times slower): the
  // same level from the same start plays out the same. Its time is held loosely: the bot, like a
  // player, sees the board only once a frame, and the frames are longer there.
  const fresh = {};
  for (const kind of ['is missing', 'is blocked']) {
    undo = await beforePage(storage[kind]);
    const slow = kind === 'is blocked';
    if (slow) await tab.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    let noticed = false;
    const line = await botLevel(`storage that ${kind}`, {
      started: async () => { noticed = await tab.eval('!document.getElementById("notice").hidden'); },
    });
    if (slow) await tab.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    await undo();
    fresh[kind] = line;
    check(line?.outcome === 'won' && noticed && tab.console.some((l) => l.includes('playing on without saving')),
      `when the storage ${kind}, the game plays on with a notice (${line?.line ?? 'no line'}, notice ${noticed})`);
  }
  const timeOf = (l) => Number(l?.line.match(/ after ([0-9.]+) s/)?.[1]);
  const [quick, throttled] = [fresh['is missing'], fresh['is blocked']];
  check(!!quick && !!throttled && quick.level === throttled.level && quick.outcome === throttled.outcome &&
      quick.reward === throttled.reward && Math.abs(timeOf(quick) - timeOf(throttled)) <= 0.2 * timeOf(quick),
    `on a CPU 4 times slower the level plays out the same (${quick?.line ?? 'no line'}; ${throttled?.line ?? 'no line'})`);
  // Two tabs at once: the first holds the saves; a second one opened beside it plays on from what
  // is stored but never writes over it, and says so; once the first is closed, it says that a
  // reload saves again, and that reload plays on as the first tab did.
  await tab.load(base);
  await tab.until('Module.sgSaves === "ready"', 30, 'the first tab taking the saves');
  const firstTab = tab;
  tab = await attachTo((await browser.send('Target.createTarget', { url: 'about:blank', newWindow: true })).targetId);
  let secondNotice = '';
  const secondLine = await botLevel('a second tab', {
    started: async () => {
      secondNotice = await tab.eval('document.getElementById("notice").hidden ? "" : document.getElementById("notice").textContent');
    },
  });
  await browser.send('Target.closeTarget', { targetId: firstTab.targetId });
  const freed = await tab.until('document.getElementById("notice").textContent.includes("reload")', 20, 'the second tab told')
    .catch(() => false);
  check(secondLine?.outcome === 'won' && secondLine.level === last.level + 1 && /open in another tab/.test(secondNotice) && freed,
    `a second tab plays on from the saves with a notice and is told when the first has gone (${secondLine?.line ?? 'no line'}; "${secondNotice}")`);
  next = await botLevel('after the saveless starts');
  check(wentOn(last, next), `the saveless starts and the second tab left the stored progress alone (${said(last)}, then ${said(next)})`);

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
