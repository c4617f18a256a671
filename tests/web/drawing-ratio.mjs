// The page's drawing ratio under slow and quick frames: the frame watcher of web/index.html run
// on its own, fed animation frames at chosen intervals. Slow frames lower the ratio a step at a
// time to the floor (480 pixels across) and no further; good frames raise it again only after a
// long run, and a raise that brings slow frames back is undone and tried again twice as late;
// frames a hidden page never had are not counted.
// Usage: node tests/web/drawing-ratio.mjs   (exit 1 on a failed check)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const here = path.dirname(fileURLToPath(import.meta.url));
const page = fs.readFileSync(path.join(here, '../../web/index.html'), 'utf8');
const start = page.indexOf('  function watchFrames(');
const end = page.indexOf('\n  }\n', start);
assert.ok(start >= 0 && end > start, 'web/index.html has no frame watcher (function watchFrames)');

// A phone 390 CSS pixels wide at pixel ratio 3, the page capping it at 2.
function phone() {
  const page = { frame: null, resizes: 0, now: 0 };  // the page as the watcher sees it
  const context = vm.createContext({
    maxPixelRatio: 2,
    canvas: { clientWidth: 390 },
    Module: { calledRun: true },
    Event: class { constructor(type) { this.type = type; } },
    requestAnimationFrame: (f) => { page.frame = f; },
  });
  context.window = { Module: context.Module, dispatchEvent: (e) => { if (e.type === 'resize') page.resizes++; } };
  vm.runInContext(`${pageSource}\nwatchFrames(function () { return 3; });`, context);
  // `n` frames `gap` ms apart.
  page.frames = (n, gap) => {
    for (let i = 0; i < n; i++) {
      page.now += gap;
      page.frame(page.now);
    }
  };
  page.ratio = () => context.Module.sgDrawingRatio;
  return page;
}
const pageSource = page.slice(start, end + 4);
const run = 60, slow = 1000 / 30, good = 1000 / 60;
const floor = 480 / 390;
const failures = [];
const check = (what, f) => {
  try {
    f();
    console.log(`ok   ${what}`);
  } catch (e) {
    console.log(`FAIL ${what}: ${e.message}`);
    failures.push(what);
  }
};

check('slow frames lower the ratio a step a run, a run to settle between, down to the floor and no further', () => {
  const p = phone();
  p.frames(1, good);  // the first frame has no interval
  const seen = [];
  for (let k = 0; k < 12; k++) {
    p.frames(run, slow);
    seen.push(Number((p.ratio() ?? 2).toFixed(4)));
  }
  assert.deepEqual(seen, [1.75, 1.75, 1.5, 1.5, 1.25, 1.25, 1.2308, 1.2308, 1.2308, 1.2308, 1.2308, 1.2308]);
  assert.equal(p.resizes, 4, 'one resize a change');
});

check('good frames raise it a step only after ten runs, and on as long as they stay good', () => {
  const p = phone();
  p.frames(1, good);
  p.frames(run * 7, slow);  // at the floor, its run to settle to come
  assert.ok(Math.abs(p.ratio() - floor) < 1e-9);
  p.frames(run * 10, good);  // the run to settle, then nine good ones
  assert.ok(Math.abs(p.ratio() - floor) < 1e-9, `raised before ten good runs (${p.ratio()})`);
  p.frames(run, good);
  assert.ok(Math.abs(p.ratio() - (floor + 0.25)) < 1e-9, `not raised after ten good runs (${p.ratio()})`);
  p.frames(run * 11, good);  // the run that judges the raise, then ten more
  assert.ok(Math.abs(p.ratio() - (floor + 0.5)) < 1e-9, `not raised again (${p.ratio()})`);
  p.frames(run * 40, good);
  assert.equal(p.ratio(), 2, 'never above the cap');
});

check('a raise that brings slow frames back is undone, and the next try waits twice as long', () => {
  const p = phone();
  p.frames(1, good);
  p.frames(run * 7, slow);  // at the floor, its run to settle to come
  p.frames(run * 11, good);
  const raised = p.ratio();
  assert.ok(raised > floor + 0.2);
  p.frames(run, good);  // the run after a change settles
  p.frames(run, slow);  // the next judges the raise: it did not hold
  assert.ok(Math.abs(p.ratio() - floor) < 1e-9, `not taken back (${p.ratio()})`);
  p.frames(run * 20, good);  // the settling run, then nineteen good ones: ten are not enough now
  assert.ok(Math.abs(p.ratio() - floor) < 1e-9, `tried again too soon (${p.ratio()})`);
  p.frames(run, good);
  assert.ok(p.ratio() > floor + 0.2, `never tried again (${p.ratio()})`);
});

check('the time a hidden page had no frames is in no run', () => {
  const p = phone();
  p.frames(1, good);
  for (let k = 0; k < run * 3; k++) {
    p.frames(1, good);
    p.frames(1, 5000);  // hidden for five seconds after every frame
  }
  assert.equal(p.ratio(), 2);
  assert.equal(p.resizes, 0);
});

process.exit(failures.length ? 1 : 0);
