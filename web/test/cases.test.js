// The table of cases written by the project's fixtures (make_cases.cpp),
// run on the pages in the engine the run names: for each case the outcome
// line in the status element, whether a download happens, and its name and
// bytes.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { ENGINE, CASES, launch, withPage, saves, statusLine, named } = require('./engine.js');

// Runs `row` on a fresh page: picks its files, presses Update, and returns
// the status line, what the page saved, and what reached the disk.
function runCase(browser, row) {
  return withPage(browser, row.page, {}, async (tab) => {
    if (row.data) await tab.choose('#data-file', named(row.data.name, row.data.path));
    if (row.conversion) await tab.choose('#conversion-file', named('tobrevin.cnv', row.conversion));
    await tab.click('#update');
    const line = await statusLine(tab);
    const childElements = await tab.run(() => document.querySelector('[role=status]').children.length);
    // The page starts its download before it shows the line.
    const started = await saves(tab);
    const saved = row.download ? await tab.nextDownload() : null;
    return { line, childElements, started, saved, unclaimed: tab.downloadsStarted() };
  });
}

test(`${ENGINE}: every case of the fixtures' table gives its line, and saves only after Done!`, async (t) => {
  const browser = await launch();
  t.after(() => browser.close());
  for (const row of CASES) {
    await t.test(`${path.basename(row.page)}: ${row.id}`, async () => {
      const result = await runCase(browser, row);
      assert.equal(result.line, row.line);
      assert.equal(result.childElements, 0, 'the status element holds the line alone');
      assert.equal(result.started, row.download ? 1 : 0, 'downloads the page started');
      assert.equal(result.unclaimed, 0, 'no other download reached the browser');
      if (row.download) {
        assert.equal(result.saved.name, row.data.name);
        assert.ok(result.saved.bytes.equals(fs.readFileSync(row.download)),
          'the download holds the new data file byte for byte');
      }
    });
  }
});

// What the page will show of the publisher's record, read by the compiled
// core inside the page (web_record, web_sha256): the record of the shared
// case's conversion file names the SHA-256 that Node computes of the two
// files, and a damaged record is called so.
test(`${ENGINE}: the core inside the page reads the publisher's record`, async (t) => {
  const crypto = require('node:crypto');
  const browser = await launch();
  t.after(() => browser.close());
  const sound = CASES.find((row) => row.id === 'shared-record--a-sound-pair');
  const damaged = CASES.find((row) => row.id === 'shared-damaged-record--ignored');
  const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
  // Reads the record of `conversion` and the SHA-256 of `data` inside the
  // page, WebRecord's fields at their offsets in the 32-bit core.
  const inPage = (conversion, data) => withPage(browser, sound.page, {}, (tab) => tab.evaluate(`(() => {
    const put = (text) => {
      const bytes = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
      const at = Module._malloc(bytes.length);
      Module.HEAPU8.set(bytes, at);
      return [at, bytes.length];
    };
    const [conversion, conversionSize] = put('${conversion.toString('base64')}');
    const [data, dataSize] = put('${data.toString('base64')}');
    const record = Module._web_record(conversion, conversionSize);
    const word = (offset) => Module.HEAP32[(record + offset) >> 2];
    return {
      status: Module.UTF8ToString(word(0)),
      oldSize: word(4), oldSha256: Module.UTF8ToString(record + 8),
      newSize: word(76), newSha256: Module.UTF8ToString(record + 80),
      newDeclaredLength: word(148),
      oldRelease: Module.HEAPU8[record + 152 + 3],
      dataSha256: Module.UTF8ToString(Module._web_sha256(data, dataSize)),
    };
  })()`));

  const data = fs.readFileSync(sound.data.path);
  const expected = fs.readFileSync(sound.download);
  const read = await inPage(fs.readFileSync(sound.conversion), data);
  assert.deepEqual(read, {
    status: 'valid', oldSize: data.length, oldSha256: sha256(data), newSize: expected.length,
    newSha256: sha256(expected), newDeclaredLength: expected.length, oldRelease: 21,
    dataSha256: sha256(data),
  });
  const ignored = await inPage(fs.readFileSync(damaged.conversion), data);
  assert.equal(ignored.status, 'damaged');
});
