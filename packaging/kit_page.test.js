// The page of each kit that check_kit.sh made, in headless Chromium through
// the page tests' own adapter (web/test/engine.js): it asks for the data
// file alone, turns the pair's old file into its new file byte for byte,
// and asks for nothing beyond its own file.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { launch, withPage, statusLine, named } = require(path.join(process.env.TOBREVIN_WEB_TEST, 'engine.js'));

const KITS = JSON.parse(fs.readFileSync(process.env.TOBREVIN_KITS, 'utf8'));

let browser;
test.before(async () => { browser = await launch(); });
test.after(() => browser.close());

for (const kit of KITS) {
  test(`the page of the ${kit.name} kit updates its old file to its new file`, () =>
    withPage(browser, path.join(kit.kit, 'tobrevin.html'), {}, async (tab) => {
      assert.deepEqual(await tab.run(() => [...document.querySelectorAll('input[type=file]')]
        .map((input) => input.labels[0].textContent)), ['Data file']);
      await tab.choose('#data-file', named('tobrevin.dat', kit.old));
      await tab.click('#update');
      // The outcome line first: any other line means that no download comes.
      assert.equal(await statusLine(tab), 'Done!');
      const download = await tab.nextDownload();
      assert.equal(download.name, 'tobrevin.dat');
      assert.ok(download.bytes.equals(fs.readFileSync(kit.new)), 'the download is the new file');
      assert.deepEqual(tab.requests.filter((url) => url !== tab.url), []);
    }));
}
