// How much of a phone's frame the game's own step takes: the page in headless Chromium on a
// phone's screen (390x844 CSS pixels at 3 device pixels each), the win bot playing the first
// level, with the CPU unthrottled and slowed 4 and 6 times (DevTools' CPU throttling: a
// mid-range phone is about 4). The step is timed in the page, around each animation frame's
// callback (the game's whole frame: input, simulation, the WebGL calls); the browser's own
// drawing, in its GPU process, is not in it. For each rate one line:
//   "throttle xR: step median M ms, 99th percentile P ms (N frames); frames every F ms; drawing ratio D"
// followed by the bot's line for the level. It measures and does not judge: exit 0 when every
// run played its level, 1 when one did not (the page stopped, or the bot never finished).
// Usage: node tests/web/phone-cpu.mjs SITE_FOLDER [RATE...]   (default rates 1 4 6; chromium
//        from $SG_CHROMIUM, else on PATH)
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const { serve } = await import(path.join(here, '../../web/serve.mjs'));

const site = process.argv[2];
if (!site || !fs.existsSync(path.join(site, 'index.html'))) {
  console.error(`phone-cpu.mjs: no web build in '${site ?? ''}' (scripts/web builds it)`);
  process.exit(2);
}
const rates = process.argv.slice(3).map(Number);
if (rates.some((r) => !(r >= 1 && r <= 20))) {
  console.error(`phone-cpu.mjs: a rate must be a number from 1 to 20, not '${process.argv.slice(3).join(' ')}'`);
  process.exit(2);
}
if (rates.length === 0) rates.push(1, 4, 6);
const W = 390, H = 844, RATIO = 3;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let exe = process.env.SG_CHROMIUM;
for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
  if (exe) break;
  try { exe = execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim(); } catch { /* next */ }
}
if (!exe) {
  console.error('phone-cpu.mjs: no chromium on PATH (scripts/deps browser installs it; or set SG_CHROMIUM)');
  process.exit(2);
}

// Times every animation frame's callbacks, from before the page's own scripts run: those of one
// frame (the game's and the page's frame watcher) share its timestamp and add up to its step.
// Frames are kept only while window.sgMeasuring is set (the level, not the loading page).
const timer = `(() => {
  const raf = window.requestAnimationFrame.bind(window);
  window.sgSteps = []; window.sgGaps = [];
  let last = 0;
  window.requestAnimationFrame = (callback) => raf((t) => {
    const start = performance.now();
    callback(t);
    if (!window.sgMeasuring) { last = 0; return; }
    const ms = performance.now() - start;
    if (t === last) { window.sgSteps[window.sgSteps.length - 1] += ms; return; }
    if (last) window.sgGaps.push(t - last);
    window.sgSteps.push(ms);
    last = t;
  });
})()`;

// One browser a rate, on a profile of its own (nothing stored: the bot plays the first level).
async function run(rate, base) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'stopgo-phone-cpu-'));
  const flags = ['--headless=new', '--remote-debugging-pipe', `--user-data-dir=${profile}`,
    '--use-gl=swiftshader', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-first-run',
    '--no-default-browser-check', '--disable-background-networking', '--disable-component-update',
    '--mute-audio', `--window-size=${W},${H}`, 'about:blank'];
  if (process.getuid?.() === 0) flags.unshift('--no-sandbox');
  const proc = spawn(exe, flags, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  const waiting = new Map(), consoleLines = [];
  let next = 1, buffer = Buffer.alloc(0);
  proc.stdio[4].on('data', (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (let end; (end = buffer.indexOf(0)) >= 0;) {
      const m = JSON.parse(buffer.subarray(0, end).toString());
      buffer = buffer.subarray(end + 1);
      if (m.id && waiting.has(m.id)) {
        const { resolve, reject } = waiting.get(m.id);
        waiting.delete(m.id);
        if (m.error) reject(new Error(JSON.stringify(m.error)));
        else resolve(m.result);
      } else if (m.method === 'Runtime.consoleAPICalled') {
        consoleLines.push(m.params.args.map((a) => a.value ?? '').join(' '));
      }
    }
  });
  proc.stdio[3].on('error', () => { /* the browser is gone */ });
  const send = (method, params = {}, sessionId) => new Promise((resolve, reject) => {
    const id = next++;
    waiting.set(id, { resolve, reject });
    proc.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  });
  try {
    const { targetInfos } = await send('Target.getTargets');
    const { sessionId } = await send('Target.attachToTarget',
      { targetId: targetInfos.find((t) => t.type === 'page').targetId, flatten: true });
    const tab = (method, params) => send(method, params, sessionId);
    const value = async (expression) => {
      const r = await tab('Runtime.evaluate', { expression, returnByValue: true });
      return r.exceptionDetails ? undefined : r.result.value;
    };
    const until = async (expression, seconds, what) => {
      for (const end = Date.now() + seconds * 1000; Date.now() < end; await sleep(250))
        if (await value(expression)) return;
      throw new Error(`${what}: not within ${seconds} s`);
    };
    await tab('Runtime.enable');
    await tab('Page.enable');
    await tab('Emulation.setDeviceMetricsOverride', { width: W, height: H, deviceScaleFactor: RATIO, mobile: true });
    await tab('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 1 });
    await tab('Page.addScriptToEvaluateOnNewDocument', { source: timer });
    await tab('Page.navigate', { url: `${base}?bot=win&levels=1&seed=3` });
    await until('typeof Module === "object" && Module.calledRun === true', 180, 'the game starting');
    // The page slowed once it has loaded, as a phone's CPU would run the game; the first
    // seconds (the menu, the loading page) are left out.
    await tab('Emulation.setCPUThrottlingRate', { rate });
    await sleep(3000);
    await value('window.sgMeasuring = true');
    await until('Module.sgEnded === true || window.stopped === true', 600, 'the bot playing its level');
    await value('window.sgMeasuring = false');
    const { steps, gaps, ratio } = await value(
      '({ steps: window.sgSteps, gaps: window.sgGaps, ratio: Module.canvas.width / Module.canvas.clientWidth })');
    const line = consoleLines.find((l) => /^level \d+ scene \d+: /.test(l));
    if (!line) throw new Error('the bot printed no line for its level');
    return { steps, gaps, ratio, line };
  } finally {
    proc.kill('SIGKILL');
    await new Promise((r) => (proc.exitCode !== null || proc.signalCode !== null ? r() : proc.once('exit', r)));
    // The browser's helpers may still be writing into the profile for a moment after the kill.
    try { fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }); } catch { /* left in tmp */ }
  }
}

const at = (sorted, share) => sorted[Math.min(sorted.length - 1, Math.floor(share * sorted.length))];
const server = await serve(site, 0);
const base = `http://127.0.0.1:${server.address().port}/`;
let failed = false;
for (const rate of rates) {
  try {
    const { steps, gaps, ratio, line } = await run(rate, base);
    const s = [...steps].sort((a, b) => a - b), g = [...gaps].sort((a, b) => a - b);
    console.log(`throttle x${rate}: step median ${at(s, 0.5).toFixed(2)} ms, 99th percentile ${at(s, 0.99).toFixed(2)} ms ` +
      `(${s.length} frames); frames every ${at(g, 0.5).toFixed(1)} ms; drawing ratio ${ratio.toFixed(2)}`);
    console.log(`  ${line}`);
  } catch (e) {
    console.log(`throttle x${rate}: FAIL ${e.message}`);
    failed = true;
  }
}
server.close();
process.exit(failed ? 1 : 0);
