// The page of each kit that check_kit.sh made, in headless Chromium through
// the page tests' own adapter (web/test/engine.js): it asks for the data
// file alone, says at once which file it takes by the publisher's record
// inside, knows the pair's old file for that file, turns it into the new
// file byte for byte and says that the saved file is the publisher's; it
// makes the old file again from the new one, or says at once that a kit
// made with --minimal cannot; and it asks for nothing beyond its own file.
// The kit made with German texts and the publisher's words opens in the
// browser's own language, and its title, markup as it is, stays
// characters: no script of it runs.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { launch, withPage, statusLine, named } = require(path.join(process.env.TOBREVIN_WEB_TEST, 'engine.js'));

const KITS = JSON.parse(fs.readFileSync(process.env.TOBREVIN_KITS, 'utf8'));

let browser;
test.before(async () => { browser = await launch(); });
test.after(() => browser.close());

const sha256 = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
// What `file` is in the record's lines: its size in bytes and its SHA-256.
const sizeAndSha = (file) => {
  const bytes = fs.readFileSync(file);
  return `${bytes.length.toLocaleString('en')} bytes, SHA-256 ${sha256(bytes)}`;
};
// Runs in the page: the words of verdict line `id`, or null while it is hidden.
const verdict = (id) => (document.getElementById(id).hidden ? null
  : document.querySelector(`#${id} span`).textContent);

for (const kit of KITS) {
  const page = path.join(kit.kit, 'tobrevin.html');
  test(`the page of the ${kit.name} kit updates its old file to its new file`, () =>
    withPage(browser, page, {}, async (tab) => {
      assert.deepEqual(await tab.run(() => [...document.querySelectorAll('input[type=file]')]
        .map((input) => input.labels[0].textContent)), ['Data file']);
      await tab.waitFor(() => !document.getElementById('record').hidden);
      assert.equal(await tab.run(() => document.getElementById('record-takes').textContent),
        `This update takes: release 21, ${sizeAndSha(kit.old)}`);
      await tab.choose('#data-file', named('tobrevin.dat', kit.old));
      await tab.waitFor(() => !document.getElementById('record-match').hidden);
      assert.equal(await tab.run(verdict, 'record-match'),
        'Your file is the release-21 file this update was made for.');
      await tab.click('#update');
      // The outcome line first: any other line means that no download comes.
      assert.equal(await statusLine(tab), 'Done!');
      const download = await tab.nextDownload();
      assert.equal(download.name, 'tobrevin.dat');
      assert.ok(download.bytes.equals(fs.readFileSync(kit.new)), 'the download is the new file');
      assert.equal(await tab.run(verdict, 'saved-match'), 'It is the publisher’s release-26 file, byte for byte.');
      assert.deepEqual(tab.requests.filter((url) => url !== tab.url), []);
    }));

  const reversible = !kit.name.endsWith('-minimal');
  test(`the page of the ${kit.name} kit ${reversible ? 'makes its old file again from its new file'
    : 'says at once that it cannot make the old file again'}`, () =>
    withPage(browser, page, {}, async (tab) => {
      await tab.choose('#data-file', named('tobrevin.dat', kit.new));
      await tab.waitFor(() => !document.getElementById('undo').hidden);
      const button = () => tab.run(() => !document.getElementById('undo-button').hidden);
      if (!reversible) {
        assert.equal(await button(), false);
        assert.match(await tab.run(() => document.getElementById('undo-offer').textContent),
          /^This update’s conversion file cannot make the release-21 file again/);
        return;
      }
      assert.equal(await button(), true);
      await tab.click('#undo-button');
      const download = await tab.nextDownload();
      assert.equal(download.name, 'tobrevin.dat');
      assert.ok(download.bytes.equals(fs.readFileSync(kit.old)), 'the download is the old file');
      await tab.waitFor(() => !document.getElementById('undo-match').hidden);
      assert.equal(await tab.run(verdict, 'undo-match'), 'It is the publisher’s release-21 file, byte for byte.');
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
