// The taking of a download that the browser writes into a folder by
// itself, without a browser (engines/downloads.js): a file is taken only
// at the size the page saved and once its bytes stop changing, and then it
// is gone from the folder.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const downloads = require('./engines/downloads.js');

const SIZE = 262140;
const whole = Buffer.alloc(SIZE, 0x5a);

function scratchFolder(t) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tobrevin-downloads-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// The next turn of the event loop: timers of no delay set before it have
// run.
const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

// WebKit writes under the final name from the start: a file that is there
// and not empty may hold half the data, and the writer may pause longer
// than the folder must stay quiet (here, not at all).
test('a file written under its final name is taken only once it has the size the page saved', async (t) => {
  const folder = scratchFolder(t);
  const file = path.join(folder, 'tobrevin.dat');
  fs.writeFileSync(file, whole.subarray(0, 131072));
  const taken = downloads.nextDownload(folder, { size: SIZE, settleMs: 0 });
  await nextTurn();
  fs.appendFileSync(file, whole.subarray(131072, 253952));
  await nextTurn();
  fs.appendFileSync(file, whole.subarray(253952));
  const download = await taken;
  assert.equal(download.name, 'tobrevin.dat');
  assert.equal(download.bytes.length, SIZE);
  assert.ok(download.bytes.equals(whole));
  assert.deepEqual(fs.readdirSync(folder), [], 'taken, the file is gone');
});

// A file may stand at its full size before all its bytes are in it.
test('a file at its full size whose bytes still change is taken once they stop', async (t) => {
  const folder = scratchFolder(t);
  const file = path.join(folder, 'tobrevin.dat');
  fs.writeFileSync(file, Buffer.alloc(SIZE));
  const taken = downloads.nextDownload(folder, { size: SIZE });
  const descriptor = fs.openSync(file, 'r+');
  fs.writeSync(descriptor, whole, 0, SIZE, 0);
  fs.closeSync(descriptor);
  const download = await taken;
  assert.ok(download.bytes.equals(whole), 'the bytes as they were last written');
});

test('a download is taken at a size, or not at all', () => {
  assert.throws(() => downloads.nextDownload(os.tmpdir(), {}), /the size the page saved/);
});
