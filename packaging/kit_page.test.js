// The page of each kit that check_kit.sh made, in headless Chromium through
// the page tests' own browser adapter (web/test/browser.js): it asks for
// the data file alone, turns the pair's old file into its new file byte for
// byte, and asks for no file, conversion file or anything else, beyond its
// own.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, openPage } = require(path.join(process.env.TOBREVIN_WEB_TEST, 'browser.js'));

const KITS = JSON.parse(fs.readFileSync(process.env.TOBREVIN_KITS, 'utf8'));

let browser;
test.before(async () => { browser = await launch(); });
test.after(() => browser.close());

for (const kit of KITS) {
  test(`the page of the ${kit.name} kit updates its old file to its new file`, async () => {
    const { context, page, requests, url } = await openPage(browser, path.join(kit.kit, 'tobrevin.html'));
    try {
      assert.equal(await page.getByLabel('Conversion file', { exact: true }).count(), 0);
      assert.equal(await page.locator('input[type=file]').count(), 1);
      await page.getByLabel('Data file', { exact: true }).setInputFiles({
        name: 'tobrevin.dat', mimeType: 'application/octet-stream', buffer: fs.readFileSync(kit.old),
      });
      const downloaded = page.waitForEvent('download');
      downloaded.catch(() => {});
      await page.getByRole('button', { name: 'Update', exact: true }).click();
      // The outcome line first: any other line means that no download comes.
      await page.waitForFunction(() => document.querySelector('[role=status]').textContent !== '');
      assert.equal(await page.getByRole('status').textContent(), 'Done!');
      const download = await downloaded;
      assert.equal(download.suggestedFilename(), 'tobrevin.dat');
      assert.ok(fs.readFileSync(await download.path()).equals(fs.readFileSync(kit.new)),
        'the download is the new file');
      assert.deepEqual(requests.filter((u) => u !== url), []);
    } finally {
      await context.close();
    }
  });
}
