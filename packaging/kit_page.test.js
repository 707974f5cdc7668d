// The page of each kit that check_kit.sh made, in headless Chromium through
// the page tests' own adapter (web/test/engine.js): it asks for the data
// file alone, turns the pair's old file into its new file byte for byte,
// and asks for nothing beyond its own file. The kit made with German texts
// and the publisher's words opens in the browser's own language, and its
// title, markup as it is, stays characters: no script of it runs.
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

for (const kit of KITS.filter((k) => k.title !== undefined)) {
  test(`the page of the ${kit.name} kit holds its title as characters and opens in the player's language`, async () => {
    const japanese = await launch({ languages: ['ja-JP'] });
    try {
      await withPage(japanese, path.join(kit.kit, 'tobrevin.html'), {}, async (tab) => {
        const seen = await tab.run(() => {
          const slot = document.getElementById('tobrevin-publisher');
          return {
            lang: document.documentElement.lang,
            words: JSON.parse(slot.textContent),
            scripts: document.scripts.length,
            inSlot: slot.children.length,
          };
        });
        assert.equal(seen.lang, 'ja', `a kit made with --language ${kit.language} opens in the browser's language`);
        assert.equal(seen.words.title, kit.title);
        assert.equal(seen.inSlot, 0, 'the slot holds text alone');
        // The title's <script> is no element: the kit's page has the plain
        // page's scripts alone.
        const plain = KITS.find((k) => k.title === undefined);
        const plainScripts = await withPage(japanese, path.join(plain.kit, 'tobrevin.html'), {},
          (other) => other.run(() => document.scripts.length));
        assert.equal(seen.scripts, plainScripts);
      });
    } finally {
      await japanese.close();
    }
  });
}
