// The page's last run (app/PageRun.h): the game writes the run it is playing to the data folder
// as lastrun.sgrun at each level's end, and this asks it to when the page is hidden or left; each
// write is copied to the browser's storage with the saves (Module.saveToStorage, web/pre.js). The
// page's "download last run" link hands the stored file over as a download, for a bug report;
// `stopgo --replay lastrun.sgrun` plays it on the desktop.
// Loaded before pre.js, so that on hiding the file is written before the saves are copied.
var SG_LAST_RUN = '/saves/lastrun.sgrun';

// The stored last run's bytes, or null when there is none.
Module['sgLastRun'] = function () {
  try {
    return FS.readFile(SG_LAST_RUN);
  } catch (e) {
    return null;
  }
};

function sgLastRunLink() {
  return typeof document !== 'undefined' ? document.getElementById('lastrun') : null;
}

function sgShowLastRunLink() {
  var link = sgLastRunLink();
  if (link) link.hidden = !Module['sgLastRun']();
}

// Told by the game once it has written the file.
Module['sgLastRunWritten'] = function () {
  sgShowLastRunLink();
  if (Module['saveToStorage']) Module['saveToStorage']();
};

// A run stored by an earlier visit can be downloaded as soon as the storage has been read.
Module['postRun'] = Module['postRun'] || [];
Module['postRun'].push(sgShowLastRunLink);

if (typeof document !== 'undefined') {
  var sgWriteLastRun = function () {
    if (Module['calledRun'] && Module['_sg_write_last_run']) Module['_sg_write_last_run']();
  };
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') sgWriteLastRun();
  });
  window.addEventListener('pagehide', sgWriteLastRun);
  document.addEventListener('click', function (e) {
    var link = sgLastRunLink();
    if (!link || e.target !== link) return;
    e.preventDefault();
    var bytes = Module['sgLastRun']();
    if (!bytes) return;
    var url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    var a = document.createElement('a');
    a.href = url;
    a.download = 'lastrun.sgrun';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(url); }, 10000);
  });
}
