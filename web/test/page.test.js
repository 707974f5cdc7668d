// The page as a player meets it: its inputs and button by their names, the
// first look at a data file, dropping files, the keyboard alone, narrow
// and zoomed windows, and that it asks nothing of the network.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launch, openPage, PAGES, CASES, LOOKS } = require('./browser.js');

const growing = CASES.find((row) => row.id === 'growing');
const insideGrowing = CASES.find((row) => row.id === 'inside-growing');

let browser;
test.before(async () => { browser = await launch(); });
test.after(() => browser.close());

function fileOf(name, path) {
  return { name, mimeType: 'application/octet-stream', buffer: fs.readFileSync(path) };
}

// Picks the growing pair's files, presses Update and waits for the saved
// download; returns it.
async function updateGrowing(page, dataName = growing.data.name) {
  await page.getByLabel('Data file', { exact: true }).setInputFiles(fileOf(dataName, growing.data.path));
  await page.getByLabel('Conversion file', { exact: true })
    .setInputFiles(fileOf('tobrevin.cnv', growing.conversion));
  const downloaded = page.waitForEvent('download');
  await page.getByRole('button', { name: 'Update', exact: true }).click();
  const download = await downloaded;
  await download.path();
  return download;
}

async function statusLine(page) {
  await page.waitForFunction(() => document.querySelector('[role=status]').textContent !== '');
  return page.getByRole('status').textContent();
}

test('the inputs and the button carry their names, once each, with visible labels',
  async () => {
    const { context, page } = await openPage(browser, PAGES.plain);
    for (const name of ['Data file', 'Conversion file']) {
      const input = page.getByLabel(name, { exact: true });
      assert.equal(await input.count(), 1, name);
      assert.equal(await input.getAttribute('type'), 'file');
      assert.ok(await page.locator('label', { hasText: name }).isVisible(), `${name} label visible`);
      // Chromium gives a file input the role of a button; no other element
      // may carry the name, and the name's text is the label's alone.
      const named = page.getByRole('button', { name, exact: true });
      assert.equal(await named.count(), 1);
      assert.equal(await named.evaluate((element) => element.type), 'file');
      assert.equal(await page.getByText(name, { exact: true }).count(), 1);
    }
    const button = page.getByRole('button', { name: 'Update', exact: true });
    assert.equal(await button.count(), 1);
    assert.ok(await button.isEnabled(), 'Update is enabled with no file chosen');
    assert.equal(await page.getByRole('status').count(), 1);
    await context.close();
  });

test('a page with a conversion file inside asks only for the data file', async () => {
  const { context, page } = await openPage(browser, PAGES.inside);
  assert.equal(await page.getByLabel('Data file', { exact: true }).count(), 1);
  assert.equal(await page.getByLabel('Conversion file', { exact: true }).count(), 0);
  assert.equal(await page.locator('input[type=file]').count(), 1);
  await page.getByRole('button', { name: 'Update', exact: true }).click();
  assert.equal(await statusLine(page), 'Cannot open data file!');
  await context.close();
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
      await t.test(row.id, async () => {
        const { context, page } = await openPage(browser, row.path);
        try {
          assert.match(await page.locator('main').innerText(), /This page is damaged/);
          assert.equal(await page.locator('input[type=file]').count(), 0);
          assert.equal(await page.getByRole('button', { name: 'Update', exact: true }).count(), 0);
        } finally {
          await context.close();
        }
      });
    }
  });

test('picking a data file shows at once what tobrevin-check says of it', async (t) => {
  const { context, page } = await openPage(browser, PAGES.inside);
  t.after(() => context.close());
  const hex = (n) => '0x' + n.toString(16).padStart(4, '0');
  for (const look of LOOKS) {
    await t.test(look.path.split('/').pop(), async () => {
      await page.getByLabel('Data file', { exact: true }).setInputFiles(fileOf('tobrevin.dat', look.path));
      const verdict = page.locator('#look-verdict');
      await page.waitForFunction((word) =>
        document.getElementById('look-verdict').textContent.startsWith(word + ':'), look.verdict);
      assert.ok(await verdict.isVisible());
      const release = await page.locator('#look-release').textContent();
      const length = await page.locator('#look-length').textContent();
      const checksum = await page.locator('#look-checksum').textContent();
      if (look.header) {
        assert.equal(release, String(look.release));
        assert.equal(length, `${look.declared_length} bytes declared, ${look.size} bytes in the file`);
        assert.equal(checksum, `${hex(look.declared_checksum)} declared, ${hex(look.computed_checksum)} computed`);
      } else {
        assert.equal(release, 'no header');
        assert.match(length, new RegExp(`^only ${look.size} of`));
      }
    });
  }
});

// Drops files {name, path} on the page at once, in the order given.
async function drop(page, files) {
  const list = files.map((file) => ({ name: file.name, bytes: [...fs.readFileSync(file.path)] }));
  await page.evaluate((dropped) => {
    const transfer = new DataTransfer();
    for (const file of dropped) transfer.items.add(new File([new Uint8Array(file.bytes)], file.name));
    document.getElementById('drop-target').dispatchEvent(
      new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, list);
}

function chosen(page, label) {
  return page.getByLabel(label, { exact: true })
    .evaluate((input) => [...input.files].map((file) => file.name));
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
      await t.test(row.name, async () => {
        const { context, page } = await openPage(browser, row.page);
        try {
          await drop(page, row.files);
          assert.deepEqual(await chosen(page, 'Data file'), row.data);
          if (row.conversion === null) {
            assert.equal(await page.getByLabel('Conversion file', { exact: true }).count(), 0);
          } else {
            assert.deepEqual(await chosen(page, 'Conversion file'), row.conversion);
          }
          const note = page.locator('#drop-note');
          assert.match(await note.textContent(), row.note);
          assert.equal(await note.getAttribute('role'), null, 'the note is not the status element');
          assert.equal(await page.getByRole('status').textContent(), '', 'the status line stays empty');
          if (row.update) {
            const downloaded = page.waitForEvent('download');
            await page.getByRole('button', { name: 'Update', exact: true }).click();
            assert.equal((await downloaded).suggestedFilename(), row.data[0]);
            assert.equal(await statusLine(page), 'Done!');
          }
        } finally {
          await context.close();
        }
      });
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
    await t.test(row.name, async () => {
      const { context, page } = await openPage(browser, row.page);
      try {
        const text = (await page.locator('main').innerText()).replace(/\s+/g, ' ');
        assert.ok(text.includes(row.choose), `says "${row.choose}"`);
        assert.ok(text.includes(row.drop), `says "${row.drop}"`);
        const other = rows.find((r) => r !== row);
        assert.ok(!text.includes(other.choose), 'not the other page\'s words');
        assert.ok(!text.includes(other.drop), 'not the other page\'s words');
        assert.ok(!/drop the files/.test(text), 'no old wording left');
      } finally {
        await context.close();
      }
    });
  }
});

// A copy of `bytes` with the byte at `offset` changed.
function flippedAt(bytes, offset) {
  const copy = Buffer.from(bytes);
  copy[offset] ^= 0x5a;
  return copy;
}

test('the advice after a refused update fits what the data file is', async (t) => {
  const growingData = fs.readFileSync(growing.data.path);
  const growingConversion = fs.readFileSync(growing.conversion);
  const rows = [
    { name: 'a ready data file with a damaged conversion file',
      data: growingData, conversion: flippedAt(growingConversion, 700), line: 'Checksum error!',
      says: [/conversion file is at fault/, /Get the right, complete tobrevin\.cnv/],
      never: /backup/ },
    { name: 'a ready data file with the conversion file of other data',
      data: growingData,
      conversion: fs.readFileSync(CASES.find((row) => row.id === 'largest').conversion),
      line: 'Checksum error!', says: [/conversion file is at fault/], never: /backup/ },
    { name: 'a damaged data file',
      data: flippedAt(growingData, 700), conversion: growingConversion, line: 'Checksum error!',
      says: [/damaged or changed/, /Restore it from your backup/], never: /conversion file is at fault/ },
    { name: 'a release-26 data file',
      data: fs.readFileSync(growing.download), conversion: growingConversion, line: 'Wrong version!',
      says: [/release 26: it is already updated/], never: /not 21/ },
    { name: 'a release-20 data file',
      data: fs.readFileSync(CASES.find((row) => row.id === 'wrong-release').data.path),
      conversion: growingConversion, line: 'Wrong version!',
      says: [/release 20, not 21/], never: /already updated/ },
  ];
  const { context, page } = await openPage(browser, PAGES.plain);
  t.after(() => context.close());
  for (const row of rows) {
    await t.test(row.name, async () => {
      await page.getByLabel('Data file', { exact: true }).setInputFiles(
        { name: 'tobrevin.dat', mimeType: 'application/octet-stream', buffer: row.data });
      await page.getByLabel('Conversion file', { exact: true }).setInputFiles(
        { name: 'tobrevin.cnv', mimeType: 'application/octet-stream', buffer: row.conversion });
      await page.getByRole('button', { name: 'Update', exact: true }).click();
      assert.equal(await statusLine(page), row.line, 'the status element holds the line alone');
      const help = await page.locator('#outcome-help').textContent();
      for (const pattern of row.says) assert.match(help, pattern);
      assert.doesNotMatch(help, row.never);
    });
  }
});

test('a file longer than any data file reads "more than 262140 in the file"', async () => {
  const { context, page } = await openPage(browser, PAGES.inside);
  try {
    const ready = fs.readFileSync(LOOKS.find((look) => look.verdict === 'ready').path);
    const long = Buffer.alloc(300000);
    ready.copy(long);
    await page.getByLabel('Data file', { exact: true }).setInputFiles(
      { name: 'tobrevin.dat', mimeType: 'application/octet-stream', buffer: long });
    await page.waitForFunction(() => document.getElementById('look-verdict').textContent !== '');
    assert.equal(await page.locator('#look-length').textContent(),
      `${ready.length} bytes declared, more than 262140 in the file`);
    assert.match(await page.locator('#look-verdict').textContent(), /^ready:/);
  } finally {
    await context.close();
  }
});

test('after Update the outcome and its explanation are in view at 360 by 640', async (t) => {
  const rows = [
    { name: 'Done!', page: PAGES.inside, data: insideGrowing.data.path, line: 'Done!' },
    { name: 'a refusal', page: PAGES.inside,
      data: CASES.find((row) => row.id === 'inside-flipped-body-byte').data.path,
      line: 'Checksum error!' },
  ];
  for (const row of rows) {
    await t.test(row.name, async () => {
      const { context, page } = await openPage(browser, row.page,
        { viewport: { width: 360, height: 640 } });
      try {
        await page.getByLabel('Data file', { exact: true }).setInputFiles(fileOf('tobrevin.dat', row.data));
        await page.waitForFunction(() => document.getElementById('look-verdict').textContent !== '');
        await page.getByRole('button', { name: 'Update', exact: true }).click();
        assert.equal(await statusLine(page), row.line);
        await page.waitForFunction(() => document.activeElement.id === 'outcome-heading');
        for (const selector of ['#outcome-heading', '#outcome', '#outcome-help']) {
          const box = await page.locator(selector).boundingBox();
          assert.ok(box.y >= 0 && box.y + box.height <= 640,
            `${selector} is on screen (top ${box.y}, bottom ${box.y + box.height})`);
        }
        const focusedRole = await page.evaluate(() => document.activeElement.getAttribute('role'));
        assert.notEqual(focusedRole, 'status', 'the focus is not on the status element');
      } finally {
        await context.close();
      }
    });
  }
});

test('the keyboard alone reaches the inputs and runs the update', async () => {
  const { context, page } = await openPage(browser, PAGES.inside);
  const focused = () => page.evaluate(() =>
    document.activeElement.labels?.[0]?.textContent ?? document.activeElement.textContent);
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'Data file');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'Update');
  await page.keyboard.press('Enter');
  assert.equal(await statusLine(page), 'Cannot open data file!');

  await page.getByLabel('Data file', { exact: true })
    .setInputFiles(fileOf('tobrevin.dat', insideGrowing.data.path));
  await page.getByRole('button', { name: 'Update', exact: true }).focus();
  const downloaded = page.waitForEvent('download');
  await page.keyboard.press('Space');
  const download = await downloaded;
  assert.ok(fs.readFileSync(await download.path()).equals(fs.readFileSync(insideGrowing.download)));
  assert.equal(await statusLine(page), 'Done!');
  await context.close();
});

test('after Done! the page names the download and says the original is unchanged',
  async () => {
    // 360 px wide, and 640 px: a 1,280 px window at 200 % zoom. Nothing
    // may need scrolling sideways, even with a long file name.
    for (const [width, deviceScaleFactor] of [[360, 1], [640, 2]]) {
      const { context, page } = await openPage(browser, PAGES.plain,
        { viewport: { width, height: 800 }, deviceScaleFactor });
      const name = 'a-rather-long-name-for-the-players-saved-game-file.dat';
      await updateGrowing(page, name);
      assert.equal(await statusLine(page), 'Done!');
      const help = await page.locator('#outcome-help').textContent();
      assert.match(help, new RegExp(`download named ${name}\\.`));
      assert.match(help, /unchanged until you replace it/);
      const overflow = await page.evaluate(() =>
        document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.equal(overflow, 0, `no sideways scrolling at ${width} px`);
      await context.close();
    }
  });

test('the new data can be saved again until the next update',
  async () => {
    const { context, page } = await openPage(browser, PAGES.plain);
    await updateGrowing(page);
    const again = page.getByRole('link', { name: 'Save the new data file again' });
    const downloaded = page.waitForEvent('download');
    await again.click();
    const download = await downloaded;
    assert.equal(download.suggestedFilename(), growing.data.name);
    assert.ok(fs.readFileSync(await download.path()).equals(fs.readFileSync(growing.download)));

    const cut = CASES.find((row) => row.id === 'cut-data');
    await page.getByLabel('Data file', { exact: true }).setInputFiles(fileOf('tobrevin.dat', cut.data.path));
    await page.getByRole('button', { name: 'Update', exact: true }).click();
    await page.waitForFunction((line) =>
      document.querySelector('[role=status]').textContent === line, cut.line);
    assert.equal(await again.count(), 0, 'no link to the earlier data once an update fails');
    await context.close();
  });

test('every request the page makes goes to its own file', async () => {
  const { context, page, requests, url } = await openPage(browser, PAGES.plain);
  // Anything else would be refused, and counted.
  const refused = [];
  await context.route((u) => u.href !== url, (route) => {
    refused.push(route.request().url());
    return route.abort();
  });
  await updateGrowing(page);
  await page.reload();
  await page.evaluate(() => Module.ready);
  assert.ok(requests.length >= 2, 'the page and its reload were seen');
  assert.deepEqual(requests.filter((u) => u !== url), []);
  assert.deepEqual(refused, []);
  await context.close();
});

test('served by a plain web server, the page works and asks only for itself',
  async (t) => {
    const http = require('node:http');
    const path = require('node:path');
    const server = http.createServer((request, response) => {
      const file = path.join(path.dirname(PAGES.plain),
        path.basename(new URL(request.url, 'http://x').pathname));
      fs.readFile(file, (error, body) => {
        response.writeHead(error ? 404 : 200, { 'Content-Type': 'text/html' });
        response.end(error ? '' : body);
      });
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    t.after(() => server.close());
    const url = `http://127.0.0.1:${server.address().port}/tobrevin.html`;
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await context.newPage();
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    await page.goto(url);
    await page.evaluate(() => Module.ready);
    const download = await updateGrowing(page);
    assert.ok(fs.readFileSync(await download.path()).equals(fs.readFileSync(growing.download)));
    assert.deepEqual(requests, [url]);
    await context.close();
  });

test('a screenshot of the page after a successful update',
  async () => {
    const { context, page } = await openPage(browser, PAGES.plain,
      { viewport: { width: 720, height: 900 } });
    await updateGrowing(page);
    assert.equal(await statusLine(page), 'Done!');
    await page.screenshot({ path: process.env.TOBREVIN_WEB_SCREENSHOT, fullPage: true });
    assert.ok(fs.statSync(process.env.TOBREVIN_WEB_SCREENSHOT).size > 0);
    await context.close();
  });
