// The table of cases written by the project's fixtures (make_cases.cpp),
// run on the built pages: for each case the outcome line in the status
// element, whether a download happens, and its name and bytes.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, openPage, CASES } = require('./browser.js');

// How long a case that must not save anything waits for a download that
// would be wrong, after the outcome line is shown.
const QUIET_MS = 300;

// Runs `row` on a fresh page: picks its files, presses Update, and returns
// the status line and the downloads that came.
async function runCase(browser, row) {
  const { context, page } = await openPage(browser, row.page);
  try {
    const downloads = [];
    page.on('download', (download) => downloads.push(download));
    if (row.data) {
      await page.getByLabel('Data file', { exact: true }).setInputFiles({
        name: row.data.name, mimeType: 'application/octet-stream',
        buffer: fs.readFileSync(row.data.path),
      });
    }
    if (row.conversion) {
      await page.getByLabel('Conversion file', { exact: true }).setInputFiles({
        name: 'tobrevin.cnv', mimeType: 'application/octet-stream',
        buffer: fs.readFileSync(row.conversion),
      });
    }
    const downloaded = row.download ? page.waitForEvent('download') : null;
    await page.getByRole('button', { name: 'Update', exact: true }).click();
    const status = page.getByRole('status');
    await page.waitForFunction(() => document.querySelector('[role=status]').textContent !== '');
    const line = await status.textContent();
    const childElements = await status.evaluate((element) => element.children.length);
    let saved = null;
    if (downloaded) {
      const download = await downloaded;
      saved = { name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path()) };
    } else {
      await page.waitForTimeout(QUIET_MS);
    }
    return { line, childElements, downloads: downloads.length, saved };
  } finally {
    await context.close();
  }
}

test('every case of the fixtures\' table gives its line, and saves only after Done!', async (t) => {
  const browser = await launch();
  t.after(() => browser.close());
  for (const row of CASES) {
    await t.test(`${path.basename(row.page)}: ${row.id}`, async () => {
      const result = await runCase(browser, row);
      assert.equal(result.line, row.line);
      assert.equal(result.childElements, 0, 'the status element holds the line alone');
      assert.equal(result.downloads, row.download ? 1 : 0);
      if (row.download) {
        assert.equal(result.saved.name, row.data.name);
        assert.ok(result.saved.bytes.equals(fs.readFileSync(row.download)),
          'the download holds the new data file byte for byte');
      }
    });
  }
});
