// Runs before the game's main: mounts the browser's storage (IndexedDB, through IDBFS) over the
// data folder and reads what it holds, holding main back until it has. The game copies the folder
// back after every prefs write (Module.saveToStorage, called from platform/sdl/Browser.cpp), and
// the page does it again when it is hidden or left.
var SG_SAVES = '/saves';
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir(SG_SAVES);
  FS.mount(IDBFS, {}, SG_SAVES);
  addRunDependency('saves');
  FS.syncfs(true, function (err) {
    if (err) console.warn('saves: cannot read the browser storage: ' + err);
    removeRunDependency('saves');
  });
});

// One copy at a time; a write during a copy gets one more copy after it, so the last write is
// always in the storage once the copies are done (Module.onSaved, when set, is told then).
var sgSaving = false, sgSaveAgain = false;
Module['saveToStorage'] = function () {
  if (sgSaving) { sgSaveAgain = true; return; }
  sgSaving = true;
  FS.syncfs(false, function (err) {
    sgSaving = false;
    if (err) console.warn('saves: cannot write the browser storage: ' + err);
    if (sgSaveAgain) { sgSaveAgain = false; Module['saveToStorage'](); return; }
    if (Module['onSaved']) Module['onSaved']();
  });
};
if (typeof document !== 'undefined') {
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') Module['saveToStorage']();
  });
  window.addEventListener('pagehide', function () { Module['saveToStorage'](); });
}
