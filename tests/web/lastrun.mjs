// The page's last run as a player sending a bug report meets it, in headless Chromium on a phone's
// screen (the same browser and screen as tests/web/browser.mjs): PLAY tapped, a few seconds of
// holding and letting go, the window hidden (minimised); then the recording must be in the
// browser's storage, the page's "download last run" link must hand it over as a download, and the
// desktop's `stopgo --replay` must play the downloaded file to a level line.
// Usage: node tests/web/lastrun.mjs SITE_FOLDER DESKTOP_STOPGO
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Browser, Tab, findBand, findChromium, sleep, brightGreen } from './devtools.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { serve } = await import(path.join(here, '../../web/serve.mjs'));

const [page, native] = process.argv.slice(2);
if (!page || !fs.existsSync(path.join(page, 'index.html')) || !native || !fs.existsSync(native)) {
  console.error('usage: node tests/web/lastrun.mjs SITE_FOLDER DESKTOP_STOPGO (scripts/web builds the site)');
  process.exit(2);
}
const W = 390, H = 844;
const failures = [];
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures.push(what);
};

const server = await serve(page, 0);
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = new Browser(findChromium(), undefined, [W, H]);
const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'stopgo-lastrun-'));
try {
  const { targetInfos } = await browser.send('Target.getTargets');
  const targetId = targetInfos.find((t) => t.type === 'page').targetId;
  const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
  const tab = new Tab(browser, sessionId);
  await tab.send('Runtime.enable');
  await tab.send('Page.enable');
  await tab.send('Emulation.setDeviceMetricsOverride', { width: W, height: H, deviceScaleFactor: 3, mobile: true });
  await tab.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
  await browser.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, eventsEnabled: true });
  const setShown = async (shown) => {
    const { windowId } = await browser.send('Browser.getWindowForTarget', { targetId });
    await browser.send('Browser.setWindowBounds', { windowId, bounds: { windowState: shown ? 'normal' : 'minimized' } });
    await tab.until(`document.visibilityState === '${shown ? 'visible' : 'hidden'}'`, 10, shown ? 'shown' : 'hidden');
  };

  await tab.load(base);
  check(await tab.eval('document.getElementById("lastrun").hidden'), 'a first visit offers no last run');
  let playBox = null;
  for (let end = Date.now() + 90000; !playBox && Date.now() < end; await sleep(500))
    playBox = findBand(await tab.shot('lastrun-menu'), [0.1, 0.5, 0.9, 0.97], brightGreen, 0.25);
  check(!!playBox, 'the menu shows the green PLAY button');
  if (playBox) await tab.tap(W * (playBox[0] + playBox[2]) / 2, H * (playBox[1] + playBox[3]) / 2);
  await sleep(2500);
  for (let i = 0; i < 3; i++) {
    await tab.touch('touchStart', W / 2, H * 0.6);
    await sleep(700);
    await tab.touch('touchEnd', W / 2, H * 0.6);
    await sleep(500);
  }

  // Hidden: the run is written and copied to the storage with the saves.
  await setShown(false);
  await tab.until('Module.sgSavesIdle() && Module.sgSaves === "ready"', 30, 'the copy on hiding');
  const stored = await tab.eval(`new Promise((done) => {
    const open = indexedDB.open('/saves');
    open.onerror = () => done(-1);
    open.onsuccess = () => {
      const get = open.result.transaction('FILE_DATA').objectStore('FILE_DATA').get('/saves/lastrun.sgrun');
      get.onerror = () => done(-1);
      get.onsuccess = () => done(get.result && get.result.contents ? get.result.contents.length : 0);
    };
  })`);
  check(stored > 16, `hidden, the page's storage holds the last run (${stored} bytes)`);
  await setShown(true);

  // The link, shown now, downloads the stored file.
  check(!(await tab.eval('document.getElementById("lastrun").hidden')), 'the page shows "download last run"');
  await tab.shot('lastrun-link');
  await tab.eval('document.getElementById("lastrun").click(), true');
  const file = path.join(downloads, 'lastrun.sgrun');
  for (let end = Date.now() + 20000; !fs.existsSync(file) && Date.now() < end;) await sleep(200);
  const got = fs.existsSync(file) ? fs.statSync(file).size : 0;
  check(got === stored, `the link downloads lastrun.sgrun (${got} bytes, ${stored} stored)`);

  // The desktop plays the page's run: refused it is not, and it ends on the level's line.
  if (got) {
    let out = '', status = 0;
    try {
      out = execFileSync(native, ['--replay', file], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], timeout: 120000 });
    } catch (e) {
      status = e.status;
      out = `${e.stdout ?? ''}${e.stderr ?? ''}`;
    }
    const line = out.split('\n').find((l) => /^level \d+ scene \d+: /.test(l));
    check(status === 0 && !!line, `stopgo --replay plays the downloaded run (exit ${status}: ${line ?? out.trim().slice(0, 300)})`);
  }
} catch (e) {
  check(false, e.message);
} finally {
  await browser.close();
  server.close();
  fs.rmSync(downloads, { recursive: true, force: true });
}
if (failures.length) {
  console.error(`lastrun.mjs: ${failures.length} failed: ${failures.join('; ')}`);
  process.exit(1);
}
