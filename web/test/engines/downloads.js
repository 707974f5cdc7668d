// Downloads that a browser saves into a folder by itself (Firefox, WebKit):
// each is taken only once it is whole, then removed, so that the next one
// of the same name is seen again. Whole is the browser's own word where it
// has one (Firefox's end of a download); otherwise a file of the size the
// page saved, with no part file beside it, whose bytes then stay the same
// while the folder is quiet for SETTLE_MS.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

// How long a download may take to become whole before the test fails: a
// loaded machine of two cores takes its time.
const DOWNLOAD_MS = 60000;
// How long the folder must stay quiet, with the file at its full size,
// before its bytes count as no longer changing.
const SETTLE_MS = 200;

// What `folder` holds, but dot files: each name with its size, or -1 for
// a file that went between the listing and the look.
function listing(folder) {
  return fs.readdirSync(folder).filter((name) => !name.startsWith('.')).sort().map((name) => {
    const stat = fs.statSync(path.join(folder, name), { throwIfNoEntry: false });
    return { name, size: stat?.size ?? -1, mtime: stat?.mtimeMs ?? -1 };
  });
}

// The file of `folder` that the browser seems to have finished at `size`
// bytes: not a part file, none beside it, and of that size.
function fullSized(folder, size) {
  const files = listing(folder);
  if (files.some((file) => file.name.endsWith('.part'))) return null;
  return files.find((file) => file.size === size) ?? null;
}

// Takes the download `name` of `folder`: its bytes, then the file goes.
function take(folder, name, wholeAt) {
  const file = path.join(folder, name);
  const bytes = fs.readFileSync(file);
  fs.rmSync(file);
  return { name, bytes, wholeAt };
}

// Waits, on the folder's own change events, for a download of `size`
// bytes in `folder` whose bytes stop changing for `settleMs`; returns its
// name, its bytes and the moment it first reached that size, and removes
// it.
function nextDownload(folder, { size, settleMs = SETTLE_MS } = {}) {
  if (!Number.isInteger(size)) throw new Error('a download is taken at the size the page saved; none was given');
  return new Promise((resolve, reject) => {
    let settling = null;  // { name, mtime, bytes, since }
    let quiet = null;
    const stop = () => {
      clearTimeout(timer);
      clearTimeout(quiet);
      watcher.close();
    };
    // After a quiet spell: the same size, time and bytes as when it began.
    const settled = () => {
      const now = fullSized(folder, size);
      if (now === null || now.name !== settling.name || now.mtime !== settling.mtime) return look();
      const bytes = fs.readFileSync(path.join(folder, now.name));
      if (!bytes.equals(settling.bytes)) return look();
      stop();
      resolve(take(folder, now.name, settling.since));
    };
    const look = () => {
      clearTimeout(quiet);
      const file = fullSized(folder, size);
      if (file === null) {
        settling = null;
        return;
      }
      const since = settling?.name === file.name ? settling.since : performance.now();
      settling = { name: file.name, mtime: file.mtime, since,
        bytes: fs.readFileSync(path.join(folder, file.name)) };
      quiet = setTimeout(settled, settleMs);
    };
    const watcher = fs.watch(folder, look);
    const timer = setTimeout(() => {
      stop();
      reject(new Error(`no download of ${size} bytes whose bytes stopped changing reached ${folder} ` +
        `in ${DOWNLOAD_MS} ms; it holds ${JSON.stringify(listing(folder))}`));
    }, DOWNLOAD_MS);
    look();
  });
}

// Downloads begun or finished in `folder` and not yet taken.
function unclaimed(folder) {
  return listing(folder).length;
}

// Removes everything but the dot files from `folder`.
function empty(folder) {
  for (const name of fs.readdirSync(folder)) {
    if (!name.startsWith('.')) fs.rmSync(path.join(folder, name), { recursive: true, force: true });
  }
}

module.exports = { DOWNLOAD_MS, nextDownload, take, unclaimed, empty };
