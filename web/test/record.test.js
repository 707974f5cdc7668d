// The publisher's record and words on the page, in the engine the run
// names: before Update, what the update takes beside the data file and
// whether it is that file, by words and by mark, with the next step; after
// saving, the saved file's SHA-256 beside the publisher's; an old
// conversion file without a record, of which the page says nothing; the
// publisher's words shown as text, never as markup; the way back to
// release 21 with and without a record and with a conversion file that
// holds the masks alone; and SHA-256 by the browser's own crypto.subtle
// where the page may use it and by the compiled core's where it may not.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const {
  ENGINE, PAGES, RECORD, launch, withPage, saves, statusLine, named, namedBytes,
} = require('./engine.js');

let browser;
test.before(async () => { browser = await launch(); });
test.after(() => browser.close());

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
const sizeOf = (file) => fs.statSync(file).size.toLocaleString('en');
const releaseOf = (file) => fs.readFileSync(file)[3];

// Chooses data file `data` as tobrevin.dat, and on a page without a
// conversion file inside, conversion file `conversion` as tobrevin.cnv.
async function chooseFiles(tab, data, conversion) {
  if (conversion) await tab.choose('#conversion-file', named('tobrevin.cnv', conversion));
  if (data) await tab.choose('#data-file', named('tobrevin.dat', data));
}

// Runs in the page: what verdict line `id` says (the words beside its
// marks), and the marks that show, or null while it is hidden.
function verdictShown(id) {
  const line = document.getElementById(id);
  if (line.hidden) return null;
  const marks = [...line.querySelectorAll('.mark')]
    .filter((mark) => getComputedStyle(mark).display !== 'none')
    .map((mark) => mark.classList[1]);
  const kind = ['match', 'mismatch', 'notice'].filter((name) => line.classList.contains(name));
  return { text: line.querySelector('span').textContent, kind: kind.join(' '), marks };
}
// The mark that goes with each kind of verdict.
const MARK = { match: 'mark-success', mismatch: 'mark-failure', notice: 'mark-notice' };

// The record's lines as the page shows them once its verdict line is there.
async function recordLines(tab) {
  await tab.waitFor(() => !document.getElementById('record-match').hidden);
  return tab.run((verdictSource) => {
    const verdict = eval(`(${verdictSource})`);
    const text = (id) => (document.getElementById(id).hidden ? null : document.getElementById(id).textContent);
    return { takes: text('record-takes'), yours: text('record-yours'), match: verdict('record-match') };
  }, verdictShown.toString());
}

// Asserts that verdict `shown` is of `kind`, by its class and its one
// mark, with a text that `text` matches.
function assertVerdict(shown, kind, text) {
  assert.ok(shown, `a ${kind} line is shown`);
  assert.equal(shown.kind, kind);
  assert.deepEqual(shown.marks, [MARK[kind]], 'its mark, by shape as well as by colour');
  if (typeof text === 'string') assert.equal(shown.text, text);
  else assert.match(shown.text, text);
}

const takes = `This update takes: release 21, ${sizeOf(RECORD.old)} bytes, SHA-256 ${sha256(RECORD.old)}`;
const yours = (file) =>
  `Your file: release ${releaseOf(file)}, ${sizeOf(file)} bytes, SHA-256 ${sha256(file)}`;

// Data files set beside the record, and what follows from each: the
// verdict before Update, the outcome line, and after Done! the download
// and whether it is the publisher's release-26 file.
const BESIDE = [
  { name: 'the publisher\'s release-21 file', data: RECORD.old, kind: 'match',
    text: 'Your file is the release-21 file this update was made for.',
    line: 'Done!', download: RECORD.new, saved: 'match' },
  { name: 'the publisher\'s release-26 file', data: RECORD.new, kind: 'mismatch',
    text: /^Your file is release 26 already: it is the very file this update makes/, line: 'Wrong version!' },
  { name: 'a file with a header byte of its own', data: RECORD.header40, kind: 'notice',
    text: 'Your file differs from the publisher’s only in its header, in byte 40. ' +
      'The update keeps your header bytes, so you can go ahead.',
    line: 'Done!', download: RECORD.header40Updated, saved: 'notice' },
  { name: 'a file with three header bytes of its own', data: RECORD.header0_40_41, kind: 'notice',
    text: /only in its header, in bytes 0, 40, and 41\. /, line: 'Done!' },
  { name: 'another release-21 file', data: RECORD.other, kind: 'mismatch',
    text: 'This is not the release-21 file this update was made for. ' +
      'The publisher’s README names that file by its size and SHA-256.',
    line: 'Checksum error!' },
];

test(`${ENGINE}: before Update, the file the record names beside the data file, and what that means`,
  async (t) => {
    const pages = [
      { name: 'the kit\'s page, with a recorded conversion file inside', page: RECORD.kitPage, conversion: null },
      { name: 'the plain page, with a recorded conversion file chosen', page: PAGES.plain, conversion: RECORD.recorded },
    ];
    for (const page of pages) {
      for (const row of BESIDE) {
        await t.test(`${page.name}: ${row.name}`, () => withPage(browser, page.page, {}, async (tab) => {
          await chooseFiles(tab, row.data, page.conversion);
          const lines = await recordLines(tab);
          assert.equal(lines.takes, takes);
          assert.equal(lines.yours, yours(row.data));
          assertVerdict(lines.match, row.kind, row.text);

          await tab.click('#update');
          assert.equal(await statusLine(tab), row.line);
          if (row.line !== 'Done!') {
            assert.equal(await tab.run(() => document.getElementById('saved-file').hidden), true);
            return;
          }
          const download = await tab.nextDownload();
          if (row.download) assert.ok(download.bytes.equals(fs.readFileSync(row.download)), 'the download');
          const hash = crypto.createHash('sha256').update(download.bytes).digest('hex');
          const saved = await tab.run((verdictSource) => ({
            line: document.getElementById('saved-file').hidden ? null
              : document.getElementById('saved-file-line').textContent,
            match: eval(`(${verdictSource})`)('saved-match'),
          }), verdictShown.toString());
          assert.equal(saved.line,
            `Saved file: tobrevin.dat, ${download.bytes.length.toLocaleString('en')} bytes, SHA-256 ${hash}`);
          if (row.saved === 'match') {
            assertVerdict(saved.match, 'match', 'It is the publisher’s release-26 file, byte for byte.');
          } else if (row.saved) {
            assertVerdict(saved.match, 'notice', 'From byte 64 on it is the publisher’s release-26 file; ' +
              'its header keeps your file’s own bytes, so its SHA-256 is not the publisher’s ' +
              `${sha256(RECORD.new)}.`);
          }
        }));
      }
    }
  });

test(`${ENGINE}: a file longer than any data file is named by its size alone, which the page read ` +
  'only as far as the update does', async () => {
  const size = 300000;
  const long = Buffer.concat([fs.readFileSync(RECORD.old), Buffer.alloc(size - fs.statSync(RECORD.old).size)]);
  await withPage(browser, RECORD.kitPage, {}, async (tab) => {
    await chooseFiles(tab, namedBytes('tobrevin.dat', long), null);
    const lines = await recordLines(tab);
    assert.equal(lines.yours, `Your file: release 21, ${size.toLocaleString('en')} bytes, longer than any data file`);
    assertVerdict(lines.match, 'mismatch', /^This is not the release-21 file this update was made for\. /);
  });
});

test(`${ENGINE}: the kit's page says at once what it takes; the plain page once a conversion file with ` +
  'a record is chosen, and nothing of a conversion file without one, which works as before', async (t) => {
  await t.test('the kit\'s page', () => withPage(browser, RECORD.kitPage, {}, async (tab) => {
    await tab.waitFor(() => !document.getElementById('record').hidden);
    assert.deepEqual(await tab.run(() => ({
      takes: document.getElementById('record-takes').textContent,
      yours: document.getElementById('record-yours').hidden,
      match: document.getElementById('record-match').hidden,
    })), { takes, yours: true, match: true });
  }));
  await t.test('the plain page', () => withPage(browser, PAGES.plain, {}, async (tab) => {
    const recordHidden = () => tab.run(() => document.getElementById('record').hidden);
    assert.equal(await recordHidden(), true, 'with no conversion file');
    await chooseFiles(tab, null, RECORD.recorded);
    await tab.waitFor(() => !document.getElementById('record').hidden);
    assert.equal(await tab.run(() => document.getElementById('record-takes').textContent), takes);
    await chooseFiles(tab, RECORD.old, RECORD.reversible);
    await tab.waitFor(() => !document.getElementById('first-look').hidden);
    await tab.waitFor(() => document.getElementById('record').hidden);
    await tab.click('#update');
    assert.equal(await statusLine(tab), 'Done!');
    const download = await tab.nextDownload();
    assert.ok(download.bytes.equals(fs.readFileSync(RECORD.new)));
    const after = await tab.run(() => ({ record: document.getElementById('record').hidden,
      saved: document.getElementById('saved-file').hidden, verdicts: document.querySelectorAll('.verdict:not([hidden])').length }));
    assert.deepEqual(after, { record: true, saved: true, verdicts: 0 }, 'nothing of a record');
  }));
});

test(`${ENGINE}: the publisher's words show as text, never as markup, and a link only to http or https`,
  async (t) => {
    // Runs in the page: what the publisher's box holds.
    const publisher = () => {
      const box = document.getElementById('publisher');
      const text = (id) => (document.getElementById(id) ? document.getElementById(id).textContent : null);
      const link = box.querySelector('a');
      return {
        hidden: box.hidden, heading: text('publisher-heading'), title: text('publisher-title'),
        notes: text('publisher-notes'), link: text('publisher-link'),
        href: link ? link.getAttribute('href') : null,
        opens: link ? [link.target, link.rel] : null,
        elements: [...box.querySelectorAll('*')].map((element) => element.tagName.toLowerCase()),
        notesBreakLines: document.getElementById('publisher-notes')
          ? getComputedStyle(document.getElementById('publisher-notes')).whiteSpace : null,
        scripts: document.scripts.length,
      };
    };
    const plainScripts = await withPage(browser, PAGES.plain, {}, (tab) => tab.run(() => document.scripts.length));
    await t.test('a title of markup, notes of several lines and an https link', () =>
      withPage(browser, RECORD.kitPage, {}, async (tab) => {
        const link = 'https://example.org/tobrevin?from=<page>&to=26';
        assert.deepEqual(await tab.run(publisher), {
          hidden: false, heading: 'From the publisher', title: '<script>alert(1)</script>',
          notes: 'What changes:\n- the <b>map</b> & its names\n- "quotes" stay', link, href: link,
          opens: ['_blank', 'noopener noreferrer'],
          elements: ['h2', 'p', 'p', 'p', 'a'], notesBreakLines: 'pre-line', scripts: plainScripts,
        });
      }));
    await t.test('a link that is no web address, alone', () =>
      withPage(browser, RECORD.kitPageOtherLink, {}, async (tab) => {
        const shown = await tab.run(publisher);
        assert.deepEqual([shown.hidden, shown.title, shown.notes, shown.link, shown.href, shown.elements],
          [false, null, null, 'javascript:alert(document.title)', null, ['h2', 'p']]);
      }));
    const slot = '<script id="tobrevin-publisher" type="application/json"></script>';
    const plainText = fs.readFileSync(PAGES.plain, 'utf8');
    const pages = [
      ['the plain page', PAGES.plain],
      ['the page with a conversion file inside and no words', PAGES.inside],
      ['a slot that holds no JSON', namedBytes('tobrevin.html',
        plainText.replace(slot, slot.replace('></', '>{"title": "cut</')))],
      ['a slot of JSON without the words', namedBytes('tobrevin.html',
        plainText.replace(slot, slot.replace('></', '>{"title": 7, "notes": ["a"]}</')))],
    ];
    for (const [name, page] of pages) {
      await t.test(`${name}: nothing of them`, () => withPage(browser, page, {}, async (tab) => {
        assert.equal((await tab.run(publisher)).hidden, true);
        await tab.click('#update');
        assert.equal(await statusLine(tab), 'Cannot open data file!', 'the page works all the same');
      }));
    }
  });

// Runs in the page: the way back as it stands.
function undoShown(verdictSource) {
  const verdict = eval(`(${verdictSource})`);
  const shown = (id) => !document.getElementById(id).hidden;
  return {
    offered: shown('undo'), offer: document.getElementById('undo-offer').textContent,
    button: shown('undo-button'), result: verdict('undo-result'),
    file: shown('undo-file') ? document.getElementById('undo-file').textContent : null,
    match: verdict('undo-match'),
  };
}

// Release-26 files made back into release 21: the page, the conversion
// file to choose on the plain page, and what follows.
const UNDO = [
  { name: 'with a record, as the kit makes it', page: RECORD.kitPage, data: RECORD.new,
    download: RECORD.old, match: 'It is the publisher’s release-21 file, byte for byte.' },
  { name: 'without a record', page: PAGES.plain, conversion: RECORD.reversible, data: RECORD.new,
    download: RECORD.old },
  { name: 'a header byte of its own, without a record', page: PAGES.plain, conversion: RECORD.reversible,
    data: RECORD.newHeader40, download: RECORD.header40 },
  { name: 'a header byte of its own, with a record', page: PAGES.plain, conversion: RECORD.recorded,
    data: RECORD.newHeader40, refused: /^What the page would make is not the publisher’s release-21 file: its SHA-256 .* Nothing was saved\.$/ },
  { name: 'the masks alone, without a record (--minimal)', page: PAGES.plain, conversion: RECORD.minimal,
    data: RECORD.new, refused: /^This update’s conversion file cannot make the release-21 file again: .* Nothing was saved\.$/ },
];

test(`${ENGINE}: a release-26 file made back into release 21, saved under the same name`, async (t) => {
  for (const row of UNDO) {
    await t.test(row.name, () => withPage(browser, row.page, {}, async (tab) => {
      await chooseFiles(tab, row.data, row.conversion);
      await tab.waitFor(() => !document.getElementById('undo').hidden);
      const offered = await tab.run(undoShown, verdictShown.toString());
      assert.equal(offered.offer, 'Your file is release 26. With this update’s conversion file, the page can make ' +
        'the release-21 file again from it and give it to you as a download under the same name, tobrevin.dat.');
      assert.equal(offered.button, true);
      await tab.click('#undo-button');
      await tab.waitFor(() => !document.getElementById('undo-result').hidden);
      if (row.refused) {
        const shown = await tab.run(undoShown, verdictShown.toString());
        assertVerdict(shown.result, 'mismatch', row.refused);
        assert.equal(shown.file, null);
        assert.equal(await saves(tab), 0, 'nothing was saved');
        assert.equal(tab.downloadsStarted(), 0);
        return;
      }
      const download = await tab.nextDownload();
      assert.equal(download.name, 'tobrevin.dat');
      assert.ok(download.bytes.equals(fs.readFileSync(row.download)), 'the release-21 file');
      await tab.waitFor(() => !document.getElementById('undo-note').hidden);
      const shown = await tab.run(undoShown, verdictShown.toString());
      assertVerdict(shown.result, 'match', 'Your browser saved the release-21 file as a download named ' +
        'tobrevin.dat. Your file on disk is unchanged until you replace it with the download.');
      if (row.match) {
        assert.equal(shown.file, `Saved file: tobrevin.dat, ${sizeOf(row.download)} bytes, SHA-256 ${sha256(row.download)}`);
        assertVerdict(shown.match, 'match', row.match);
      } else {
        assert.deepEqual([shown.file, shown.match], [null, null], 'nothing of a record');
      }
    }));
  }
  await t.test('the masks alone, with a record: the page says so at once, and offers no button', () =>
    withPage(browser, RECORD.kitPageMinimal, {}, async (tab) => {
      await chooseFiles(tab, RECORD.new, null);
      await tab.waitFor(() => !document.getElementById('undo').hidden);
      const shown = await tab.run(undoShown, verdictShown.toString());
      assert.match(shown.offer, /^This update’s conversion file cannot make the release-21 file again: it holds only what the update itself needs\. /);
      assert.equal(shown.button, false);
    }));
  await t.test('no way back is offered for a release-21 file', () =>
    withPage(browser, RECORD.kitPage, {}, async (tab) => {
      await chooseFiles(tab, RECORD.old, null);
      await recordLines(tab);
      assert.equal((await tab.run(undoShown, verdictShown.toString())).offered, false);
    }));
});

// Runs in the page: counts the SHA-256 digests made by the browser's own
// crypto.subtle and by the compiled core's web_sha256 from now on, and
// says whether the page may use the browser's.
function countDigests() {
  window.tobrevinDigests = { engine: 0, core: 0 };
  if (window.crypto && crypto.subtle) {
    const digest = crypto.subtle.digest.bind(crypto.subtle);
    crypto.subtle.digest = (...args) => { ++window.tobrevinDigests.engine; return digest(...args); };
  }
  // The core's export takes its final form at its first call, which
  // would replace the count.
  Module._web_sha256(0, 0);
  const core = Module._web_sha256;
  Module._web_sha256 = (...args) => { ++window.tobrevinDigests.core; return core(...args); };
  return { secure: isSecureContext, subtle: Boolean(window.crypto && crypto.subtle) };
}

// A web address of this machine that is not its loopback, where a page
// served over http is no secure context; null when it has none.
function outerAddress() {
  for (const addresses of Object.values(os.networkInterfaces())) {
    for (const address of addresses) {
      if (address.family === 'IPv4' && !address.internal) return address.address;
    }
  }
  return null;
}

test(`${ENGINE}: SHA-256 by the browser's own crypto.subtle where the page may use it, ` +
  'by the compiled core\'s where it may not', async (t) => {
  // Updates the publisher's release-21 file on the kit's page at `where`,
  // after `before` ran in the page, and checks both SHA-256 lines against
  // Node's; returns whether the page could use the browser's and how many
  // digests each made.
  const updateAndCount = (where, before) => withPage(browser, where, {}, async (tab) => {
    if (before) await tab.run(before);
    const can = await tab.run(countDigests);
    await chooseFiles(tab, RECORD.old, null);
    assert.equal((await recordLines(tab)).yours, yours(RECORD.old));
    await tab.click('#update');
    assert.equal(await statusLine(tab), 'Done!');
    await tab.nextDownload();
    assert.equal(await tab.run(() => document.getElementById('saved-file-line').textContent),
      `Saved file: tobrevin.dat, ${sizeOf(RECORD.new)} bytes, SHA-256 ${sha256(RECORD.new)}`);
    return { ...can, digests: await tab.run(() => window.tobrevinDigests) };
  });

  await t.test('opened from the disk, as players open it', async () => {
    const seen = await updateAndCount(RECORD.kitPage);
    t.diagnostic(`${ENGINE} from file://: secure context ${seen.secure}, crypto.subtle ${seen.subtle}`);
    if (seen.secure && seen.subtle) assert.deepEqual(seen.digests, { engine: 2, core: 0 });
    else assert.deepEqual(seen.digests, { engine: 0, core: 2 });
  });
  await t.test('opened from the disk in a browser without crypto.subtle', async () => {
    const seen = await updateAndCount(RECORD.kitPage, () => {
      Object.defineProperty(window.crypto, 'subtle', { value: undefined, configurable: true });
      return true;
    });
    assert.deepEqual(seen.digests, { engine: 0, core: 2 });
  });
  const address = outerAddress();
  await t.test('served over http to an address other than the loopback, no secure context',
    { skip: address === null && 'this machine has no address but its loopback' }, async () => {
      const server = http.createServer((request, response) => {
        fs.readFile(RECORD.kitPage, (error, body) => {
          response.writeHead(error ? 404 : 200, { 'Content-Type': 'text/html' });
          response.end(error ? '' : body);
        });
      });
      await new Promise((resolve) => server.listen(0, address, resolve));
      try {
        const seen = await updateAndCount(`http://${address}:${server.address().port}/kit-page.html`);
        assert.deepEqual(seen, { secure: false, subtle: false, digests: { engine: 0, core: 2 } });
      } finally {
        server.close();
      }
    });
});
