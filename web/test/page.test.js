// The page as a player meets it, in the engine the run names: its inputs
// and button, the conversion slot, the first look at a data file, dropping
// files, the advice after each refusal, files the browser cannot read or
// that are larger than any data file, one save for one press, the outcome
// taken away by another file, the keyboard alone, narrow and zoomed
// windows, and that it asks nothing of the network.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const {
  ENGINE, PAGES, CASES, LOOKS, launch, openPage, withPage, saves, statusLine, named, namedBytes,
} = require('./engine.js');

const growing = CASES.find((row) => row.id === 'growing');
const insideGrowing = CASES.find((row) => row.id === 'inside-growing');
const caseOf = (id) => CASES.find((row) => row.id === id);

let browser;
test.before(async () => { browser = await launch(); });
test.after(() => browser.close());

// Chooses the growing pair's files, the data file under `dataName`,
// presses Update and returns the download once it is on disk.
async function updateGrowing(tab, dataName = growing.data.name) {
  await tab.choose('#data-file', named(dataName, growing.data.path));
  await tab.choose('#conversion-file', named('tobrevin.cnv', growing.conversion));
  await tab.click('#update');
  return tab.nextDownload();
}

// The outcome's parts as the page shows them.
function outcomeShown(tab) {
  return tab.run(() => ({
    line: document.getElementById('outcome').textContent,
    help: document.getElementById('outcome-help').textContent,
    mark: document.getElementById('outcome-box').className,
    saveAgain: !document.getElementById('save-again').hidden,
    updateEnabled: !document.getElementById('update').disabled,
  }));
}

// The CSS width the engine gave a page asked to be `width` wide, said in
// the test's output when the engine cannot be that narrow.
async function widthGiven(t, tab, width) {
  const given = await tab.run(() => innerWidth);
  if (given !== width) t.diagnostic(`${ENGINE} cannot be ${width} px wide; it gave ${given} px`);
  return given;
}

test('the inputs and the buttons carry their names, once each, with visible labels', async () => {
  await withPage(browser, PAGES.plain, {}, async (tab) => {
    const found = await tab.run(() => {
      const leaves = (text) => [...document.body.querySelectorAll('*')]
        .filter((element) => element.children.length === 0 && element.textContent.trim() === text).length;
      const input = (id) => {
        const element = document.getElementById(id);
        const label = element.labels[0];
        return { type: element.type, labels: [...element.labels].map((l) => l.textContent),
          visible: label.getBoundingClientRect().height > 0, named: leaves(label.textContent) };
      };
      const buttons = [...document.querySelectorAll('button')];
      return {
        data: input('data-file'), conversion: input('conversion-file'),
        buttons: buttons.map((b) => ({ name: b.textContent.trim(), shown: b.getClientRects().length > 0 })),
        enabled: !buttons[0].disabled,
        statuses: document.querySelectorAll('[role=status]').length,
      };
    });
    assert.deepEqual(found.data, { type: 'file', labels: ['Data file'], visible: true, named: 1 });
    assert.deepEqual(found.conversion,
      { type: 'file', labels: ['Conversion file'], visible: true, named: 1 });
    // The way back's button shows only for a release-26 data file.
    assert.deepEqual(found.buttons,
      [{ name: 'Update', shown: true }, { name: 'Make release 21 again', shown: false }]);
    assert.ok(found.enabled, 'Update is enabled with no file chosen');
    assert.equal(found.statuses, 1);
  });
});

test('a page with a conversion file inside asks only for the data file', async () => {
  await withPage(browser, PAGES.inside, {}, async (tab) => {
    assert.deepEqual(await tab.run(() => [...document.querySelectorAll('input[type=file]')]
      .map((input) => input.labels[0].textContent)), ['Data file']);
    await tab.click('#update');
    assert.equal(await statusLine(tab), 'Cannot open data file!');
  });
});

test('the plain page holds the empty conversion slot once', () => {
  const slot = '<script id="tobrevin-conversion" type="application/octet-stream" data-length="0"></script>';
  const text = fs.readFileSync(PAGES.plain, 'latin1');
  assert.equal(text.split(slot).length - 1, 1);
  assert.equal(text.split('id="tobrevin-conversion"').length - 1, 1);
});

test('a page whose conversion slot does not hold what it declares says it is damaged, and offers no update',
  async (t) => {
    for (const row of PAGES.damaged) {
      await t.test(row.id, () => withPage(browser, row.path, {}, async (tab) => {
        const shown = await tab.run(() => ({
          text: document.querySelector('main').innerText,
          inputs: document.querySelectorAll('input').length,
          buttons: document.querySelectorAll('button').length,
        }));
        assert.match(shown.text, /This page is damaged/);
        assert.deepEqual([shown.inputs, shown.buttons], [0, 0]);
      }));
    }
  });

// Waits until the first look is shown for a file whose verdict is `word`.
function lookShown(tab, word) {
  return tab.waitFor((verdict) => !document.getElementById('first-look').hidden &&
    document.getElementById('look-verdict').textContent.startsWith(verdict + ':'), word);
}

function lookFields(tab) {
  return tab.run(() => ['look-release', 'look-length', 'look-checksum', 'look-verdict']
    .map((id) => document.getElementById(id).textContent));
}

// A count as the English page writes it.
const english = (n) => new Intl.NumberFormat('en').format(n);

test('picking a data file shows at once what tobrevin-check says of it', async (t) => {
  const tab = await openPage(browser, PAGES.inside);
  t.after(() => tab.close());
  const hex = (n) => '0x' + n.toString(16).padStart(4, '0');
  for (const look of LOOKS) {
    await t.test(path.basename(look.path), async () => {
      await tab.choose('#data-file', named('tobrevin.dat', look.path));
      await lookShown(tab, look.verdict);
      const [release, length, checksum] = await lookFields(tab);
      if (look.header) {
        assert.equal(release, String(look.release));
        assert.equal(length,
          `${english(look.declared_length)} bytes declared, ${english(look.size)} bytes in the file`);
        assert.equal(checksum, `${hex(look.declared_checksum)} declared, ${hex(look.computed_checksum)} computed`);
      } else {
        assert.equal(release, 'no header');
        assert.match(length, new RegExp(`^only ${look.size} of`));
      }
    });
  }
});

test('while a data file is read the page says so, the form is busy, and the old verdict is gone', async () => {
  await withPage(browser, PAGES.plain, {}, async (tab) => {
    await tab.choose('#data-file', named('first.dat', growing.data.path));
    await lookShown(tab, 'ready');
    // The moment the choice is made, before any byte of it can be read.
    const atOnce = await tab.run(() => {
      document.getElementById('data-file').dispatchEvent(new Event('change'));
      return { lookHidden: document.getElementById('first-look').hidden,
        state: document.getElementById('data-file-state').textContent,
        busy: document.getElementById('update-form').hasAttribute('aria-busy') };
    });
    assert.deepEqual(atOnce, { lookHidden: true, state: 'Reading first.dat\u2026', busy: true });
    await lookShown(tab, 'ready');
    await tab.waitFor(() => !document.getElementById('update-form').hasAttribute('aria-busy'));
    assert.equal(await tab.run(() => document.getElementById('data-file-state').textContent), '');
  });
});

test('a file longer than any data file reads "more than 262,140 in the file"', async () => {
  await withPage(browser, PAGES.inside, {}, async (tab) => {
    const ready = fs.readFileSync(LOOKS.find((look) => look.verdict === 'ready').path);
    const long = Buffer.alloc(300000);
    ready.copy(long);
    await tab.choose('#data-file', namedBytes('tobrevin.dat', long));
    await lookShown(tab, 'ready');
    assert.equal((await lookFields(tab))[1],
      `${english(ready.length)} bytes declared, more than 262,140 in the file`);
  });
});

test('a data file of 2,047 MiB is read only as far as the update reads, and updated', async () => {
  // A sound release-21 file followed by zeros that take no room on disk.
  const big = named('big.dat', growing.data.path);
  fs.truncateSync(big, 2047 * 1024 * 1024);
  try {
    await withPage(browser, PAGES.plain, {}, async (tab) => {
      await tab.choose('#data-file', big);
      await tab.choose('#conversion-file', named('tobrevin.cnv', growing.conversion));
      await lookShown(tab, 'ready');
      assert.equal((await lookFields(tab))[1], '1,024 bytes declared, more than 262,140 in the file');
      await tab.click('#update');
      assert.equal(await statusLine(tab), 'Done!');
      const download = await tab.nextDownload();
      assert.equal(download.name, 'big.dat');
      assert.ok(download.bytes.equals(fs.readFileSync(growing.download)));
    });
  } finally {
    fs.rmSync(big);
  }
});

test('a chosen data file that the browser can no longer read is not blamed on the player', async () => {
  await withPage(browser, PAGES.plain, {}, async (tab) => {
    const data = named('gone.dat', growing.data.path);
    await tab.choose('#data-file', data);
    await tab.choose('#conversion-file', named('tobrevin.cnv', growing.conversion));
    await lookShown(tab, 'ready');
    fs.rmSync(data);
    await tab.click('#update');
    assert.equal(await statusLine(tab), 'Cannot open data file!');
    const shown = await outcomeShown(tab);
    assert.match(shown.help,
      /^Your browser could not read the data file gone\.dat: .*Choose it again\. Nothing was saved\.$/);
    assert.doesNotMatch(shown.help, /first/);
    assert.equal(await saves(tab), 0);
    // Read again at the next choice, it gets the same words.
    await tab.run(() => document.getElementById('data-file').dispatchEvent(new Event('change')));
    await tab.waitFor(() => document.getElementById('data-file-state').textContent.includes('could not'));
    assert.equal(await tab.run(() => document.getElementById('data-file-state').textContent),
      'Your browser could not read gone.dat.');
    assert.ok(await tab.run(() => document.getElementById('first-look').hidden));
  });
});

// Drops files {name, path} on the page at once, in the order given.
function drop(tab, files) {
  const list = files.map((file) => ({ name: file.name, bytes: [...fs.readFileSync(file.path)] }));
  return tab.run((dropped) => {
    const transfer = new DataTransfer();
    for (const file of dropped) transfer.items.add(new File([new Uint8Array(file.bytes)], file.name));
    document.getElementById('drop-target').dispatchEvent(
      new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    return true;
  }, list);
}

// The names the input with id `id` holds, or null when there is none.
function chosen(tab, id) {
  return tab.run((input) => {
    const element = document.getElementById(input);
    return element && [...element.files].map((file) => file.name);
  }, id);
}

test('files dropped on the page under the names a browser gives them go where they belong',
  async (t) => {
    const cnv = growing.conversion;
    const dat = growing.data.path;
    // data and conversion: the names each input holds afterwards (null: the
    // page has no such input); note: what the drop note must say, or ''.
    const rows = [
      { name: 'a second download of the conversion file, dropped after the data file',
        page: PAGES.plain,
        files: [{ name: 'old.dat', path: dat }, { name: 'tobrevin (1).cnv', path: cnv }],
        data: ['old.dat'], conversion: ['tobrevin (1).cnv'], note: /^$/, update: true },
      { name: 'the same two, the conversion file first',
        page: PAGES.plain,
        files: [{ name: 'tobrevin (1).cnv', path: cnv }, { name: 'old.dat', path: dat }],
        data: ['old.dat'], conversion: ['tobrevin (1).cnv'], note: /^$/, update: true },
      { name: 'a conversion file named in capitals',
        page: PAGES.plain,
        files: [{ name: 'TobRevin.CNV', path: cnv }, { name: 'dropped.dat', path: dat }],
        data: ['dropped.dat'], conversion: ['TobRevin.CNV'], note: /^$/, update: true },
      { name: 'two data files',
        page: PAGES.plain,
        files: [{ name: 'first.dat', path: dat }, { name: 'second.dat', path: dat }],
        data: ['first.dat'], conversion: [],
        note: /^second\.dat was not placed: first\.dat went to the data file’s input/ },
      { name: 'two conversion files',
        page: PAGES.plain,
        files: [{ name: 'tobrevin.cnv', path: cnv }, { name: 'tobrevin (2).cnv', path: cnv }],
        data: [], conversion: ['tobrevin.cnv'],
        note: /^tobrevin \(2\)\.cnv was not placed: tobrevin\.cnv went to the conversion file’s input/ },
      { name: 'a conversion file on the page with one inside',
        page: PAGES.inside,
        files: [{ name: 'tobrevin (1).cnv', path: cnv }, { name: 'old.dat', path: insideGrowing.data.path }],
        data: ['old.dat'], conversion: null,
        note: /^This page has its conversion file inside; tobrevin \(1\)\.cnv is not needed\.$/,
        update: true },
      { name: 'two data files on the page with a conversion file inside',
        page: PAGES.inside,
        files: [{ name: 'save 1.dat', path: dat }, { name: 'save 2.dat', path: dat }],
        data: ['save 1.dat'], conversion: null,
        note: /^save 2\.dat was not placed: save 1\.dat went to the data file’s input/ },
    ];
    for (const row of rows) {
      await t.test(row.name, () => withPage(browser, row.page, {}, async (tab) => {
        await drop(tab, row.files);
        assert.deepEqual(await chosen(tab, 'data-file'), row.data);
        assert.deepEqual(await chosen(tab, 'conversion-file'), row.conversion);
        const note = await tab.run(() => ({
          text: document.getElementById('drop-note').textContent,
          role: document.getElementById('drop-note').getAttribute('role'),
          status: document.querySelector('[role=status]').textContent,
        }));
        assert.match(note.text, row.note);
        assert.equal(note.role, null, 'the note is not the status element');
        assert.equal(note.status, '', 'the status line stays empty');
        if (row.update) {
          await tab.click('#update');
          assert.equal(await statusLine(tab), 'Done!');
          assert.equal((await tab.nextDownload()).name, row.data[0]);
        }
      }));
    }
  });

test('each page asks for the files it needs, in its own words', async (t) => {
  const rows = [
    { name: 'the plain page', page: PAGES.plain,
      choose: 'Choose both files, your data file and the conversion file tobrevin.cnv, then press Update.',
      drop: 'You can also drop both files onto this page.' },
    { name: 'the page with a conversion file inside', page: PAGES.inside,
      choose: 'Choose your data file, then press Update; the conversion file for this update is inside this page.',
      drop: 'You can also drop your data file onto this page.' },
  ];
  for (const row of rows) {
    await t.test(row.name, () => withPage(browser, row.page, {}, async (tab) => {
      const text = (await tab.run(() => document.querySelector('main').innerText)).replace(/\s+/g, ' ');
      assert.ok(text.includes(row.choose), `says "${row.choose}"`);
      assert.ok(text.includes(row.drop), `says "${row.drop}"`);
      const other = rows.find((r) => r !== row);
      assert.ok(!text.includes(other.choose), 'not the other page\'s words');
      assert.ok(!text.includes(other.drop), 'not the other page\'s words');
      assert.ok(!/drop the files/.test(text), 'no old wording left');
    }));
  }
});

test('each page says how to check it with the command of each system', async (t) => {
  const commands = ['shasum -a 256 -c --ignore-missing SHA256SUMS',
    'sha256sum -c --ignore-missing SHA256SUMS', 'certutil -hashfile tobrevin.html SHA256'];
  for (const [name, page] of [['the plain page', PAGES.plain], ['the page with a conversion file inside', PAGES.inside]]) {
    await t.test(name, () => withPage(browser, page, {}, async (tab) => {
      const text = (await tab.run(() => document.querySelector('main').innerText)).replace(/\s+/g, ' ');
      for (const command of commands) assert.ok(text.includes(command), `gives "${command}"`);
      assert.ok(text.includes('on macOS, in Terminal'), 'names macOS');
    }));
  }
});

// A copy of `bytes` with the byte at `offset` changed.
function flippedAt(bytes, offset) {
  const copy = Buffer.from(bytes);
  copy[offset] ^= 0x5a;
  return copy;
}

test('the advice after a refused update fits what was chosen', async (t) => {
  const growingData = fs.readFileSync(growing.data.path);
  const growingConversion = fs.readFileSync(growing.conversion);
  const otherReady = fs.readFileSync(caseOf('equal').data.path);
  // data and conversion: [name, bytes], or null for none chosen.
  const rows = [
    { name: 'a ready data file with a damaged conversion file', page: PAGES.plain,
      data: ['tobrevin.dat', growingData], conversion: ['tobrevin.cnv', flippedAt(growingConversion, 700)],
      line: 'Checksum error!', says: [/conversion file is at fault/, /Get the right, complete tobrevin\.cnv/],
      never: /backup/ },
    { name: 'a ready data file with the conversion file of other data', page: PAGES.plain,
      data: ['tobrevin.dat', growingData],
      conversion: ['tobrevin.cnv', fs.readFileSync(caseOf('largest').conversion)],
      line: 'Checksum error!', says: [/conversion file is at fault/], never: /backup/ },
    { name: 'a damaged data file', page: PAGES.plain,
      data: ['tobrevin.dat', flippedAt(growingData, 700)], conversion: ['tobrevin.cnv', growingConversion],
      line: 'Checksum error!', says: [/damaged or changed/, /Restore it from your backup/],
      never: /conversion file is at fault/ },
    { name: 'a release-26 data file', page: PAGES.plain,
      data: ['tobrevin.dat', fs.readFileSync(growing.download)], conversion: ['tobrevin.cnv', growingConversion],
      line: 'Wrong version!', says: [/release 26: it is already updated/], never: /not 21/ },
    { name: 'a release-20 data file', page: PAGES.plain,
      data: ['tobrevin.dat', fs.readFileSync(caseOf('wrong-release').data.path)],
      conversion: ['tobrevin.cnv', growingConversion],
      line: 'Wrong version!', says: [/release 20, not 21/], never: /already updated/ },
    { name: 'the two files the wrong way round', page: PAGES.plain,
      data: ['tobrevin.cnv', growingConversion], conversion: ['tobrevin.dat', growingData],
      line: 'Wrong version!',
      says: [/^The two files seem to be the wrong way round: tobrevin\.cnv, chosen as the data file, is not one, and tobrevin\.dat, chosen as the conversion file, looks like a data file\./],
      never: /release \d+, not 21/ },
    { name: 'the two files the wrong way round, under names that say nothing', page: PAGES.plain,
      data: ['first.bin', growingConversion], conversion: ['second.bin', growingData],
      line: 'Wrong version!', says: [/^The two files seem to be the wrong way round/],
      never: /release \d+, not 21/ },
    { name: 'the conversion file as the data file, and none as the conversion file', page: PAGES.plain,
      data: ['tobrevin.cnv', growingConversion], conversion: null,
      line: 'Cannot open tobrevin.cnv!',
      says: [/^The two files seem to be the wrong way round: tobrevin\.cnv, chosen as the data file, seems to be the conversion file\./],
      never: /Choose the conversion file tobrevin\.cnv first/ },
    { name: 'the data file as the conversion file too', page: PAGES.plain,
      data: ['tobrevin.dat', growingData], conversion: ['tobrevin (1).dat', growingData],
      line: null, says: [/^tobrevin \(1\)\.dat, chosen as the conversion file, is a data file, not tobrevin\.cnv\./],
      never: /restore|backup/i },
    { name: 'a ready data file that the conversion file inside does not fit', page: PAGES.inside,
      data: ['tobrevin.dat', otherReady], conversion: null,
      line: 'Checksum error!', says: [/this page is for another release or another copy of the file/],
      never: /tobrevin\.cnv/ },
    { name: 'a damaged data file on the page with its conversion file inside', page: PAGES.inside,
      data: ['tobrevin.dat', flippedAt(growingData, 700)], conversion: null,
      line: 'Checksum error!', says: [/damaged or changed/], never: /tobrevin\.cnv/ },
    { name: 'a data file of no release on the page with its conversion file inside', page: PAGES.inside,
      data: ['tobrevin.dat', cutTo(growingData, 40)], conversion: null,
      line: 'Error reading data file!', says: [/ends early/], never: /tobrevin\.cnv/ },
    { name: 'the conversion file as the data file on the page with one inside', page: PAGES.inside,
      data: ['tobrevin.cnv', growingConversion], conversion: null,
      line: 'Wrong version!',
      says: [/^tobrevin\.cnv seems to be a conversion file, and this page has its conversion file inside\./],
      never: /release \d+, not 21/ },
  ];
  for (const row of rows) {
    await t.test(row.name, () => withPage(browser, row.page, {}, async (tab) => {
      if (row.data) await tab.choose('#data-file', namedBytes(...row.data));
      if (row.conversion) await tab.choose('#conversion-file', namedBytes(...row.conversion));
      await tab.click('#update');
      const line = await statusLine(tab);
      if (row.line) assert.equal(line, row.line);
      assert.notEqual(line, 'Done!');
      const { help } = await outcomeShown(tab);
      for (const pattern of row.says) assert.match(help, pattern);
      assert.doesNotMatch(help, row.never);
      assert.match(help, /Nothing was saved\.$/);
    }));
  }
});

function cutTo(bytes, length) {
  return bytes.subarray(0, length);
}

test('after Update the outcome and its explanation are in view at 360 by 640', async (t) => {
  const rows = [
    { name: 'Done!', data: insideGrowing.data.path, line: 'Done!' },
    { name: 'a refusal', data: caseOf('inside-flipped-body-byte').data.path, line: 'Checksum error!' },
  ];
  for (const row of rows) {
    await t.test(row.name, () => withPage(browser, PAGES.inside, { width: 360, height: 640 }, async (tab) => {
      await widthGiven(t, tab, 360);
      await tab.choose('#data-file', named('tobrevin.dat', row.data));
      await tab.waitFor(() => !document.getElementById('first-look').hidden);
      await tab.click('#update');
      assert.equal(await statusLine(tab), row.line);
      await tab.waitFor(() => document.activeElement.id === 'outcome-heading');
      const boxes = await tab.run(() => ['outcome-heading', 'outcome', 'outcome-help'].map((id) => {
        const box = document.getElementById(id).getBoundingClientRect();
        return { id, top: box.top, bottom: box.bottom, height: innerHeight };
      }));
      for (const box of boxes) {
        assert.ok(box.top >= 0 && box.bottom <= box.height,
          `#${box.id} is on screen (top ${box.top}, bottom ${box.bottom}, window ${box.height})`);
      }
      assert.notEqual(await tab.run(() => document.activeElement.getAttribute('role')), 'status',
        'the focus is not on the status element');
    }));
  }
});

test('the keyboard alone reaches the inputs and runs the update', async () => {
  await withPage(browser, PAGES.inside, {}, async (tab) => {
    const focused = () => tab.run(() =>
      document.activeElement.labels?.[0]?.textContent ?? document.activeElement.textContent);
    await tab.press('Tab');
    assert.equal(await focused(), 'Language');
    await tab.press('Tab');
    assert.equal(await focused(), 'Data file');
    await tab.press('Tab');
    assert.equal(await focused(), 'Update');
    await tab.press('Enter');
    assert.equal(await statusLine(tab), 'Cannot open data file!');

    await tab.choose('#data-file', named('tobrevin.dat', insideGrowing.data.path));
    await tab.run(() => { document.getElementById('update').focus(); return true; });
    await tab.press('Space');
    const download = await tab.nextDownload();
    assert.ok(download.bytes.equals(fs.readFileSync(insideGrowing.download)));
    assert.equal(await statusLine(tab), 'Done!');
  });
});

test('after Done! the page names the download and says the original is unchanged', async (t) => {
  // 360 px wide, and 640 px: a 1,280 px window at 200 % zoom. Nothing
  // may need scrolling sideways, even with a long file name.
  for (const [width, scale] of [[360, 1], [640, 2]]) {
    await t.test(`${width} px at ${scale * 100} %`, { skip: scale !== 1 && !browser.can.scale &&
      `${ENGINE}'s driver cannot set a device scale; Chromium and Firefox check this` },
    () => withPage(browser, PAGES.plain, { width, height: 800, scale }, async (tab) => {
      await widthGiven(t, tab, width);
      const name = 'a-rather-long-name-for-the-players-saved-game-file.dat';
      assert.equal((await updateGrowing(tab, name)).name, name);
      const shown = await outcomeShown(tab);
      assert.equal(shown.line, 'Done!');
      assert.match(shown.help, new RegExp(`download named ${name}\\.`));
      assert.match(shown.help, /unchanged until you replace it/);
      const overflow = await tab.run(() =>
        document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.equal(overflow, 0, `no sideways scrolling at ${width} px`);
    }));
  }
});

test('after saving, the page says how big the file is and what to do when the browser renamed it',
  async () => {
    await withPage(browser, PAGES.plain, {}, async (tab) => {
      const download = await updateGrowing(tab, 'save 3.dat');
      const note = await tab.run(() => {
        const element = document.getElementById('saved-note');
        return { shown: !element.hidden, text: element.textContent,
          names: [...element.querySelectorAll('[translate=no]')].map((name) => name.textContent) };
      });
      assert.ok(note.shown);
      assert.equal(note.text, 'Some browsers rename a download, for example to save 3 (1).dat or unknown. ' +
        `Then look among your downloads for the file of ${english(download.bytes.length)} bytes saved just now, ` +
        'and give it the name save 3.dat when you put it in place of your file.');
      assert.deepEqual(note.names, ['save 3 (1).dat', 'unknown', 'save 3.dat'], 'the file names are marked as names');
    });
  });

test('another language says the outcome\'s explanation again, and keeps the line as the program says it',
  async () => {
    await withPage(browser, PAGES.plain, {}, async (tab) => {
      await updateGrowing(tab);
      const before = await outcomeShown(tab);
      await tab.select('#language', 'de');
      const after = await outcomeShown(tab);
      assert.equal(after.line, 'Done!');
      assert.equal(await tab.run(() => document.getElementById('outcome').lang), 'en');
      assert.equal(after.help, await tab.run((name) => TEXTS.de.done.replace('{name}', name), growing.data.name));
      assert.notEqual(after.help, before.help);
      assert.deepEqual([after.mark, after.saveAgain, after.updateEnabled], [before.mark, before.saveAgain, false],
        'the outcome is as it was');
      await tab.select('#language', 'en');
      assert.deepEqual(await outcomeShown(tab), before);
    });
  });

test('a file name with $ in it is shown and saved as it stands', async () => {
  await withPage(browser, PAGES.plain, {}, async (tab) => {
    const name = 'cost$$ $&.dat';
    assert.equal((await updateGrowing(tab, name)).name, name);
    assert.ok((await outcomeShown(tab)).help.startsWith(
      `Your browser saved the new data as a download named ${name}. `));
  });
});

test('choosing another file takes the old outcome away', async (t) => {
  const rows = [
    { name: 'another data file', page: PAGES.plain,
      next: (tab) => tab.choose('#data-file', named('other.dat', growing.data.path)) },
    { name: 'another conversion file', page: PAGES.plain,
      next: (tab) => tab.choose('#conversion-file', named('other.cnv', growing.conversion)) },
    { name: 'a data file dropped', page: PAGES.plain,
      next: (tab) => drop(tab, [{ name: 'dropped.dat', path: growing.data.path }]) },
    { name: 'another data file on the page with its conversion file inside', page: PAGES.inside,
      next: (tab) => tab.choose('#data-file', named('other.dat', insideGrowing.data.path)) },
  ];
  for (const row of rows) {
    await t.test(row.name, () => withPage(browser, row.page, {}, async (tab) => {
      await tab.choose('#data-file', named('backup21.dat', growing.data.path));
      if (row.page === PAGES.plain) {
        await tab.choose('#conversion-file', named('tobrevin.cnv', growing.conversion));
      }
      await tab.click('#update');
      await tab.nextDownload();
      const before = await outcomeShown(tab);
      assert.equal(before.line, 'Done!');
      assert.match(before.help, /download named backup21\.dat/);
      assert.ok(before.saveAgain);
      await row.next(tab);
      assert.deepEqual(await outcomeShown(tab),
        { line: '', help: '', mark: '', saveAgain: false, updateEnabled: true });
    }));
  }
});

test('one press of Update saves once', async () => {
  await withPage(browser, PAGES.plain, {}, async (tab) => {
    await tab.choose('#data-file', named('tobrevin.dat', growing.data.path));
    await tab.choose('#conversion-file', named('tobrevin.cnv', growing.conversion));
    // Two presses at once: the second comes while the first runs.
    await tab.run(() => {
      const button = document.getElementById('update');
      button.click();
      button.click();
      return true;
    });
    assert.equal(await statusLine(tab), 'Done!');
    await tab.nextDownload();
    // A press, and Enter in the form, after Done! with nothing changed.
    const again = await tab.run(() => {
      const button = document.getElementById('update');
      button.click();
      document.getElementById('update-form').requestSubmit();
      return { disabled: button.disabled, busy: document.getElementById('update-form').hasAttribute('aria-busy') };
    });
    if (again.busy) await tab.waitFor(() => !document.getElementById('update-form').hasAttribute('aria-busy'));
    assert.equal(again.disabled, true, 'Update is disabled after Done!');
    assert.equal(await saves(tab), 1, 'downloads the page started');
    assert.equal(await tab.run(() => document.getElementById('outcome').textContent), 'Done!');
    assert.equal(tab.downloadsStarted(), 0, 'no second download reached the browser');
    // Another choice, and Update saves again.
    await tab.choose('#data-file', named('second.dat', growing.data.path));
    await tab.click('#update');
    assert.equal((await tab.nextDownload()).name, 'second.dat');
    assert.equal(await saves(tab), 2);
  });
});

// The press starts the update, which reads the chosen files before it
// converts them; a file dropped in the same moment is chosen while it runs.
test('a file chosen while an update runs leaves Update enabled after Done!', async () => {
  await withPage(browser, PAGES.plain, {}, async (tab) => {
    await tab.choose('#data-file', named('tobrevin.dat', growing.data.path));
    await tab.choose('#conversion-file', named('tobrevin.cnv', growing.conversion));
    const during = await tab.run((bytes) => {
      document.getElementById('update').click();
      const busy = document.getElementById('update-form').hasAttribute('aria-busy');
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'another.dat'));
      document.getElementById('drop-target').dispatchEvent(
        new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      return { busy, chosen: document.getElementById('data-file').files[0].name };
    }, [...fs.readFileSync(growing.data.path)]);
    assert.deepEqual(during, { busy: true, chosen: 'another.dat' }, 'the file came while the update ran');
    assert.equal(await statusLine(tab), 'Done!');
    const download = await tab.nextDownload();
    assert.equal(download.name, 'tobrevin.dat', 'the update saved the file it started with');
    assert.ok(download.bytes.equals(fs.readFileSync(growing.download)));
    assert.equal((await outcomeShown(tab)).updateEnabled, true, 'Update can be pressed for the file chosen since');
    await tab.click('#update');
    assert.equal((await tab.nextDownload()).name, 'another.dat');
  });
});

test('the new data can be saved again until the outcome is taken away', async () => {
  await withPage(browser, PAGES.plain, {}, async (tab) => {
    await updateGrowing(tab);
    await tab.click('#save-again-link');
    const download = await tab.nextDownload();
    assert.equal(download.name, growing.data.name);
    assert.ok(download.bytes.equals(fs.readFileSync(growing.download)));

    const cut = caseOf('cut-data');
    await tab.choose('#data-file', named('tobrevin.dat', cut.data.path));
    await tab.click('#update');
    await tab.waitFor((line) => document.querySelector('[role=status]').textContent === line, cut.line);
    assert.equal((await outcomeShown(tab)).saveAgain, false, 'no link to the earlier data once an update fails');
  });
});

// The compiled update keeps the new data only after "Done!": an update
// that fails, after one that worked, leaves no result and no size, neither
// the earlier data nor what the failed pass had written.
test('after a failed update the core holds no result and no size', async () => {
  const cutConversion = caseOf('cut-conversion');
  const bytes = (file) => [...fs.readFileSync(file)];
  await withPage(browser, PAGES.plain, {}, async (tab) => {
    const seen = await tab.run((data, conversion, cut) => {
      const put = (values) => {
        const pointer = Module._malloc(Math.max(values.length, 1));
        Module.HEAPU8.set(values, pointer);
        return pointer;
      };
      const update = (d, c) =>
        Module.UTF8ToString(Module._web_update(put(d), d.length, put(c), c.length));
      const left = (line) => ({ line, result: Module._web_result(), size: Module._web_result_size() });
      const done = left(update(data, conversion));
      const cutShort = left(update(data, cut));
      update(data, conversion);
      const notChosen = left(Module.UTF8ToString(Module._web_update(0, -1, put(conversion),
        conversion.length)));
      return { done, cutShort, notChosen };
    }, bytes(growing.data.path), bytes(growing.conversion), bytes(cutConversion.conversion));
    assert.equal(seen.done.line, 'Done!');
    assert.equal(seen.done.size, fs.readFileSync(growing.download).length);
    for (const [name, failed, line] of [['a pass cut short', seen.cutShort, cutConversion.line],
      ['no data file', seen.notChosen, 'Cannot open data file!']]) {
      assert.equal(failed.line, line, name);
      assert.equal(failed.result, 0, `no result after ${name}`);
      assert.equal(failed.size, 0, `no size after ${name}`);
    }
  });
});

// URLs that stay inside the page: its own file, and data its script holds.
function ownUrl(url, page) {
  return url === page || url.startsWith('data:') || url.startsWith('blob:');
}

// A plain web server on this machine for the folder of the plain page;
// `asked` collects the path of every request it gets.
async function serve(t) {
  const asked = [];
  const server = http.createServer((request, response) => {
    asked.push(request.url);
    const file = path.join(path.dirname(PAGES.plain),
      path.basename(new URL(request.url, 'http://x').pathname));
    fs.readFile(file, (error, body) => {
      response.writeHead(error ? 404 : 200, { 'Content-Type': 'text/html' });
      response.end(error ? '' : body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  return { url: `http://127.0.0.1:${server.address().port}/tobrevin.html`, asked };
}

test('every request the page makes goes to its own file', async (t) => {
  const server = await serve(t);
  const cannot = !browser.can.blockRequests &&
    `${ENGINE}'s driver can neither see nor refuse requests; Chromium and Firefox check this`;
  // Opened from the disk, where a browser may not count the page's own
  // file as a request, and from the web server, where it must.
  for (const [name, where] of [['from the disk', PAGES.plain], ['from a web server', server.url]]) {
    await t.test(`${name}, seen and refused by the browser`, { skip: cannot },
      () => withPage(browser, where, {}, async (tab) => {
        const refused = await tab.refuseRequests((url) => ownUrl(url, tab.url));
        await updateGrowing(tab);
        await tab.reload();
        await tab.evaluate('Module.ready.then(() => true)');
        if (where === server.url) {
          assert.ok(tab.requests.filter((url) => url === tab.url).length >= 2,
            'the page and its reload were seen');
        }
        assert.ok(tab.requests.length > 0, 'the requests were seen');
        assert.deepEqual(tab.requests.filter((url) => !ownUrl(url, tab.url)), []);
        assert.deepEqual(refused, []);
      }));
  }
  await t.test('no resource loaded, as the page itself counts them',
    () => withPage(browser, PAGES.plain, {}, async (tab) => {
      await updateGrowing(tab);
      const loaded = await tab.run(() => performance.getEntriesByType('resource')
        .map((entry) => entry.name).filter((name) => !/^(data|blob):/.test(name)));
      assert.deepEqual(loaded, []);
    }));
});

test('served by a plain web server, the page works and asks only for itself', async (t) => {
  const server = await serve(t);
  await withPage(browser, server.url, {}, async (tab) => {
    const download = await updateGrowing(tab);
    assert.ok(download.bytes.equals(fs.readFileSync(growing.download)));
  });
  assert.deepEqual(server.asked, ['/tobrevin.html']);
});
