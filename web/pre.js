// Runs before the game's main: mounts the browser's storage (IndexedDB, in the records IDBFS
// keeps) over the data folder and reads what it holds, holding main back until it has. The game
// copies the folder out after every prefs write (Module.saveToStorage, called from
// engine/sdl/Browser.cpp), and the page does it again when it is hidden or left.
//
// What is stored is never written over with less: nothing is copied out before the start-up read
// has finished and succeeded. A read that fails is tried again; when the storage cannot be read
// at all (or there is none), the game plays on in memory, never copying out, and the page says
// that progress will not be kept (Module.onSavesOff).
//
// One tab saves at a time: the tab that plays holds a lock on the saves (a Web Lock) for as long as
// it lives. A second tab reads what is stored and plays on from it, but never copies out, so it
// cannot write over the first one's progress; it says so, and says again once the first tab has
// gone that a reload lets it save.
var SG_SAVES = '/saves';
// Reads tried at start-up, and the pause before each try again (ms).
var SG_READ_TRIES = 4, SG_READ_PAUSE = 250;
// The lock the saving tab holds, and how long a start waits for it: a reload's page before it may
// still hold it for a moment (ms).
var SG_LOCK = 'stopgo-saves', SG_LOCK_WAIT = 1500;
// 'reading' until the start-up read is done, then 'ready' (copies run) or 'off' (they never do).
Module['sgSaves'] = 'reading';
// Copies that reached the storage, and the time the last one took from the write (ms), for the
// page test and for measuring.
Module['sgCopies'] = 0;
Module['sgCopyMs'] = 0;

// `kind`: 'other tab' when another tab holds the saves, else the storage cannot be used.
function sgSavesOff(why, kind) {
  Module['sgSaves'] = 'off';
  console.warn('saves: ' + why + '; playing on without saving');
  if (Module['onSavesOff']) Module['onSavesOff'](why, kind || 'storage');
}

// Calls `then(true)` once this tab holds the saves' lock (for as long as the page lives), or
// `then(false)` when another tab holds it past the wait; in that case `freed` is called once that
// tab has let it go. A browser without locks saves as before: one tab is all it can tell of.
function sgTakeSavesLock(then, freed) {
  var locks = typeof navigator !== 'undefined' && navigator.locks;
  if (!locks || typeof locks.request !== 'function' || typeof AbortController === 'undefined') {
    then(true);
    return;
  }
  var gaveUp = new AbortController();
  var timer = setTimeout(function () { gaveUp.abort(); }, SG_LOCK_WAIT);
  locks.request(SG_LOCK, { signal: gaveUp.signal }, function () {
    clearTimeout(timer);
    then(true);
    return new Promise(function () {});  // held until the page goes
  }).catch(function (e) {
    clearTimeout(timer);
    if (!gaveUp.signal.aborted) {
      console.warn('saves: cannot take the lock on the saves (' + e + '); saving as the only tab');
      then(true);
      return;
    }
    then(false);
    // Told when the other tab has gone; not kept, this tab's game not being the stored one.
    locks.request(SG_LOCK, function () { freed(); }).catch(function () {});
  });
}

function sgHasIndexedDB() {
  try {
    return typeof indexedDB !== 'undefined' && !!indexedDB;
  } catch (e) {
    return false;  // a browser that blocks storage may throw on the mere look
  }
}

// The bytes last stored for each file, by path: a copy puts only the files whose bytes differ and
// removes only those stored that are gone. Times are no guide (two writes in one millisecond).
var sgStored = {};

function sgLocalFiles() {
  var out = {};
  var check = [SG_SAVES];
  while (check.length) {
    var dir = check.pop();
    FS.readdir(dir).forEach(function (name) {
      if (name === '.' || name === '..') return;
      var p = PATH.join2(dir, name);
      var st = FS.stat(p);
      if (FS.isDir(st.mode)) {
        out[p] = { timestamp: st.mtime, mode: st.mode };
        check.push(p);
      } else if (FS.isFile(st.mode)) {
        var node = FS.lookupPath(p).node;
        // A copy of the bytes as they are now: the game writes on while the copy is under way.
        out[p] = { timestamp: st.mtime, mode: st.mode, contents: MEMFS.getFileDataAsTypedArray(node).slice() };
      }
    });
  }
  return out;
}

function sgSame(a, b) {
  if (!a || !b || a.mode !== b.mode) return false;
  if (!a.contents || !b.contents) return !a.contents && !b.contents;
  if (a.contents.length !== b.contents.length) return false;
  for (var i = 0; i < a.contents.length; i++) if (a.contents[i] !== b.contents[i]) return false;
  return true;
}

function sgRemember(files) {
  sgStored = {};
  Object.keys(files).forEach(function (p) {
    var f = files[p];
    sgStored[p] = { mode: f.mode, contents: f.contents };
  });
}

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  FS.mkdir(SG_SAVES);
  if (!sgHasIndexedDB()) {
    FS.mount(MEMFS, {}, SG_SAVES);
    sgSavesOff('this browser has no storage for pages (IndexedDB)');
    return;
  }
  FS.mount(IDBFS, {}, SG_SAVES);
  addRunDependency('saves');
  var tries = 0, owner = false;
  function read() {
    ++tries;
    FS.syncfs(true, function (err) {
      if (!err) {
        sgRemember(sgLocalFiles());
        if (owner) Module['sgSaves'] = 'ready';
        else sgSavesOff('the game is open in another tab', 'other tab');
        removeRunDependency('saves');
        return;
      }
      console.warn('saves: cannot read the browser storage (try ' + tries + ' of ' + SG_READ_TRIES + '): ' + err);
      if (tries < SG_READ_TRIES) {
        setTimeout(read, SG_READ_PAUSE * tries);
        return;
      }
      // Whatever a failed read left in the folder goes: the game starts fresh in memory and
      // the storage is never written.
      FS.unmount(SG_SAVES);
      FS.mount(MEMFS, {}, SG_SAVES);
      sgSavesOff('cannot read the browser storage');
      removeRunDependency('saves');
    });
  }
  sgTakeSavesLock(function (mine) {
    owner = mine;
    read();
  }, function () {
    console.warn('saves: the other tab has closed; a reload saves again');
    if (Module['onSavesFree']) Module['onSavesFree']();
  });
});

// One copy at a time, begun at once from the files as they are: a write during a copy gets one
// more copy after it, so the last write is in the storage once the copies are done. Each copy is
// one transaction, so a purchase or a win is stored whole or not at all; it is flushed to disk
// before it counts as done (Module.onSaved, when set, is told then). A copy that fails is warned
// of and noticed on the page; the next one puts everything that is still not stored.
var sgSaving = false, sgSaveAgain = false, sgWarned = false;
Module['saveToStorage'] = function () {
  if (Module['sgSaves'] !== 'ready') return;
  if (sgSaving) { sgSaveAgain = true; return; }
  var begun = performance.now();
  var files = sgLocalFiles();
  var put = Object.keys(files).filter(function (p) { return !sgSame(files[p], sgStored[p]); });
  var gone = Object.keys(sgStored).filter(function (p) { return !files[p]; });
  if (!put.length && !gone.length) {
    if (Module['onSaved']) Module['onSaved']();
    return;
  }
  sgSaving = true;
  var finished = function (err) {
    sgSaving = false;
    if (err) {
      delete IDBFS.dbs[SG_SAVES];  // a connection the browser closed is opened again next time
      console.warn('saves: cannot write the browser storage: ' + err);
      if (!sgWarned && Module['onSavesOff']) Module['onSavesOff']('cannot write the browser storage');
      sgWarned = true;
    } else {
      sgRemember(files);
      Module['sgCopies']++;
      Module['sgCopyMs'] = performance.now() - begun;
    }
    if (sgSaveAgain) { sgSaveAgain = false; Module['saveToStorage'](); return; }
    if (!err && Module['onSaved']) Module['onSaved']();
  };
  IDBFS.getDB(SG_SAVES, function (err, db) {
    if (err) return finished(err);
    try {
      var tx = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite', { durability: 'strict' });
      var store = tx.objectStore(IDBFS.DB_STORE_NAME);
      tx.oncomplete = function () { finished(null); };
      tx.onerror = function (e) { e.preventDefault(); };
      tx.onabort = function () { finished(tx.error || 'the copy was cut off'); };
      // Folders before the files in them; IDBFS's own records, so its start-up read takes them.
      put.sort().forEach(function (p) { store.put(files[p], p); });
      gone.sort().reverse().forEach(function (p) { store.delete(p); });
    } catch (e) {
      finished(e);
    }
  });
};
// No copy under way or waiting (the page test waits for it).
Module['sgSavesIdle'] = function () { return !sgSaving && !sgSaveAgain; };
if (typeof document !== 'undefined') {
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') Module['saveToStorage']();
  });
  window.addEventListener('pagehide', function () { Module['saveToStorage'](); });
}
