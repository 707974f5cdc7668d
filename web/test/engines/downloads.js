// Downloads that a browser saves into a folder by itself (Firefox, WebKit):
// each is taken once it is whole on disk, then removed, so that the next
// one of the same name is seen again.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

// How long a download may take to reach the disk before the test fails.
const DOWNLOAD_MS = 20000;

// Files of `folder` that the browser has finished: not a part file, and
// not empty (no new data file is), with no part file beside them. The
// browser's own short-lived files may go between the listing and the look.
function finished(folder) {
  const names = fs.readdirSync(folder).filter((name) => !name.startsWith('.'));
  if (names.some((name) => name.endsWith('.part'))) return [];
  const size = (name) => fs.statSync(path.join(folder, name), { throwIfNoEntry: false })?.size ?? 0;
  return names.filter((name) => size(name) > 0).sort();
}

// Waits for the next finished download in `folder`, on the folder's own
// change events; returns its name and bytes and removes it.
function nextDownload(folder) {
  return new Promise((resolve, reject) => {
    let watcher = null;
    let timer = null;
    const look = () => {
      const [name] = finished(folder);
      if (name === undefined) return;
      clearTimeout(timer);
      watcher.close();
      const file = path.join(folder, name);
      const bytes = fs.readFileSync(file);
      fs.rmSync(file);
      resolve({ name, bytes });
    };
    watcher = fs.watch(folder, look);
    timer = setTimeout(() => {
      watcher.close();
      reject(new Error(`no download reached ${folder} in ${DOWNLOAD_MS} ms; it holds ` +
        JSON.stringify(fs.readdirSync(folder))));
    }, DOWNLOAD_MS);
    look();
  });
}

// Downloads begun or finished in `folder` and not yet taken.
function unclaimed(folder) {
  return fs.readdirSync(folder).filter((name) => !name.startsWith('.')).length;
}

// Removes everything but the dot files from `folder`.
function empty(folder) {
  for (const name of fs.readdirSync(folder)) {
    if (!name.startsWith('.')) fs.rmSync(path.join(folder, name), { recursive: true, force: true });
  }
}

module.exports = { DOWNLOAD_MS, nextDownload, unclaimed, empty };
