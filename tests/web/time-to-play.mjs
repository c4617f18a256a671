// Where the page's start goes, on a throttled link: a first visit (an empty cache, a new profile)
// of the site in headless Chromium on a phone's screen, timed from the navigation to the menu's
// PLAY button being shown, with the steps between (each file's download, the code compiled, the
// game's main, the first level loaded, the loading page off). A measurement, not a check: it fails
// only when the page does not start.
// Usage: node tests/web/time-to-play.mjs SITE_FOLDER [LINK] [RUNS] [CPU_SLOWDOWN]
//   LINK: 4g (9 Mbit/s down, 1.5 up, 170 ms round trip; the default), 3g (1.6 down, 0.75 up,
//   560 ms) or none; RUNS: how many first visits (3); CPU_SLOWDOWN: DevTools' CPU throttling rate (1).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Browser, Tab, brightGreen, decodePng, findBand, findChromium, sleep } from './devtools.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const { serve } = await import(path.join(here, '../../web/serve.mjs'));

const links = {
  '4g': { latency: 170, downloadThroughput: 9e6 / 8, uploadThroughput: 1.5e6 / 8 },
  '3g': { latency: 560, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 },
  none: null,
};
const [site, linkName = '4g', runsText = '3', cpuText = '1'] = process.argv.slice(2);
const usage = 'usage: node tests/web/time-to-play.mjs SITE_FOLDER [4g|3g|none] [RUNS] [CPU_SLOWDOWN]';
if (!site || !fs.existsSync(path.join(site, 'index.html'))) {
  console.error(`time-to-play.mjs: no site in '${site ?? ''}' (scripts/web builds it)\n${usage}`);
  process.exit(2);
}
if (!(linkName in links)) {
  console.error(`time-to-play.mjs: LINK '${linkName}' is none of ${Object.keys(links).join(', ')}\n${usage}`);
  process.exit(2);
}
const runs = Number(runsText), cpu = Number(cpuText);
if (!Number.isInteger(runs) || runs < 1 || !(cpu >= 1)) {
  console.error(`time-to-play.mjs: RUNS must be a whole number from 1, CPU_SLOWDOWN a number from 1\n${usage}`);
  process.exit(2);
}

const W = 390, H = 844, RATIO = 3;
// Every console line the page writes, with the page's own clock (ms since the navigation).
const timedConsole = `(() => { window.sgLines = [];
  for (const kind of ['log', 'warn']) {
    const write = console[kind];
    console[kind] = function (...a) { window.sgLines.push([performance.now(), a.join(' ')]); return write.apply(this, a); };
  } })()`;
// The game's own lines that mark its start.
const steps = [
  ['main', /^Stop & Go|^\[/],
  ['level loaded', /^Loaded$/],
  ['loading page off', /Page \[Loading\] finished transitioning to .*off/],
];

const server = await serve(site, 0);
const base = `http://127.0.0.1:${server.address().port}/`;
const chromium = findChromium();
const results = [];
try {
  for (let run = 1; run <= runs; run++) {
    const browser = new Browser(chromium, undefined, [W, H]);
    try {
      const { targetInfos } = await browser.send('Target.getTargets');
      const target = targetInfos.find((t) => t.type === 'page');
      const { sessionId } = await browser.send('Target.attachToTarget', { targetId: target.targetId, flatten: true });
      const tab = new Tab(browser, sessionId);
      await tab.send('Runtime.enable');
      await tab.send('Page.enable');
      await tab.send('Network.enable');
      if (links[linkName]) await tab.send('Network.emulateNetworkConditions', { offline: false, ...links[linkName] });
      if (cpu > 1) await tab.send('Emulation.setCPUThrottlingRate', { rate: cpu });
      await tab.send('Emulation.setDeviceMetricsOverride', { width: W, height: H, deviceScaleFactor: RATIO, mobile: true });
      await tab.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
      await tab.send('Page.addScriptToEvaluateOnNewDocument', { source: timedConsole });
      await tab.send('Page.navigate', { url: base });
      // PLAY as a player sees it: the green button in the lower half, looked for as often as
      // screenshots come; its time is the page's clock when the shot showed it.
      let shownAt = null;
      for (const end = Date.now() + 180000; Date.now() < end && shownAt === null;) {
        const before = await tab.eval('typeof performance === "object" ? performance.now() : 0').catch(() => 0);
        // At one pixel to the CSS pixel: quick to take and to read, so the look is frequent.
        const { data } = await tab.send('Page.captureScreenshot', { format: 'png', clip: { x: 0, y: 0, width: W, height: H, scale: 1 / RATIO } });
        const pic = decodePng(Buffer.from(data, 'base64'));
        if (findBand(pic, [0.1, 0.5, 0.9, 0.97], brightGreen, 0.25)) shownAt = before;
      }
      if (shownAt === null) throw new Error('PLAY not shown within 180 s');
      const timing = await tab.eval(`(() => ({
        files: performance.getEntriesByType('resource').filter((e) => /stopgo\\./.test(e.name))
          .map((e) => [e.name.split('/').pop(), e.responseEnd, e.encodedBodySize]),
        marks: performance.getEntriesByType('mark').map((m) => [m.name, m.startTime]),
        lines: window.sgLines,
      }))()`);
      const at = {};
      for (const [name, t] of timing.marks) at[name] = t;
      for (const [name, pattern] of steps) {
        const line = timing.lines.find(([, text]) => pattern.test(text));
        if (line) at[name] = line[0];
      }
      at['PLAY shown'] = shownAt;
      const files = timing.files.map(([name, end, bytes]) => `${name} ${(bytes / 1e3).toFixed(0)} KB in at ${(end / 1e3).toFixed(2)} s`);
      const order = Object.entries(at).sort((a, b) => a[1] - b[1]);
      console.log(`run ${run}: PLAY at ${(shownAt / 1e3).toFixed(2)} s (${linkName}, CPU x${cpu})`);
      console.log(`  ${files.join('; ')}`);
      console.log(`  ${order.map(([name, t]) => `${name} ${(t / 1e3).toFixed(2)}`).join(', ')}`);
      // SG_TIMING_LINES=1: every line the page wrote, on the page's clock.
      if (process.env.SG_TIMING_LINES === '1') for (const [t, text] of timing.lines) console.log(`    ${(t / 1e3).toFixed(3)} ${text}`);
      results.push(shownAt / 1e3);
    } finally {
      await browser.close();
    }
  }
} finally {
  server.close();
}
results.sort((a, b) => a - b);
console.log(`time to PLAY (${linkName}, CPU x${cpu}, ${runs} runs): ${results.map((r) => r.toFixed(2)).join(', ')} s; median ${results[Math.floor(results.length / 2)].toFixed(2)} s`);
