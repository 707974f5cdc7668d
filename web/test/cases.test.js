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
