// The page as a player meets it: its inputs and button by their names, the
// first look at a data file, dropping files, the keyboard alone, narrow
// and zoomed windows, and that it asks nothing of the network.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { launch, openPage, PAGES } = require('./browser.js');

const CASES = JSON.parse(fs.readFileSync(process.env.TOBREVIN_WEB_CASES, 'utf8'));
const LOOKS = JSON.parse(fs.readFileSync(process.env.TOBREVIN_WEB_LOOKS, 'utf8'));
const builtInMain = process.env.TOBREVIN_WEB_BUILT_IN === '1';
const growing = CASES.find((row) => row.id === 'growing');
const builtinGrowing = CASES.find((row) => row.id === 'builtin-growing');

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
  { skip: builtInMain && 'tobrevin.html has a conversion file built in' }, async () => {
    const { context, page } = await openPage(browser, 'tobrevin.html');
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

test('a page with a conversion file built in asks only for the data file', async () => {
  const pages = builtInMain ? ['tobrevin-builtin.html', 'tobrevin.html'] : ['tobrevin-builtin.html'];
  for (const name of pages) {
    const { context, page } = await openPage(browser, name);
    assert.equal(await page.getByLabel('Data file', { exact: true }).count(), 1);
    assert.equal(await page.getByLabel('Conversion file', { exact: true }).count(), 0);
    assert.equal(await page.locator('input[type=file]').count(), 1);
    await page.getByRole('button', { name: 'Update', exact: true }).click();
    assert.equal(await statusLine(page), 'Cannot open data file!');
    await context.close();
  }
});

test('picking a data file shows at once what tobrevin-check says of it', async (t) => {
  const { context, page } = await openPage(browser, 'tobrevin-builtin.html');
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

test('files dropped on the page: tobrevin.cnv in any case is the conversion file',
  { skip: builtInMain && 'tobrevin.html has a conversion file built in' }, async () => {
    const { context, page } = await openPage(browser, 'tobrevin.html');
    const files = [
      { name: 'TobRevin.CNV', bytes: [...fs.readFileSync(growing.conversion)] },
      { name: 'dropped.dat', bytes: [...fs.readFileSync(growing.data.path)] },
    ];
    await page.evaluate((list) => {
      const transfer = new DataTransfer();
      for (const file of list) transfer.items.add(new File([new Uint8Array(file.bytes)], file.name));
      document.getElementById('drop-target').dispatchEvent(
        new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, files);
    const chosen = (label) => page.getByLabel(label, { exact: true })
      .evaluate((input) => [...input.files].map((file) => file.name));
    assert.deepEqual(await chosen('Data file'), ['dropped.dat']);
    assert.deepEqual(await chosen('Conversion file'), ['TobRevin.CNV']);
    const downloaded = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Update', exact: true }).click();
    assert.equal((await downloaded).suggestedFilename(), 'dropped.dat');
    assert.equal(await statusLine(page), 'Done!');
    await context.close();
  });

test('the keyboard alone reaches the inputs and runs the update', async () => {
  const { context, page } = await openPage(browser, 'tobrevin-builtin.html');
  const focused = () => page.evaluate(() =>
    document.activeElement.labels?.[0]?.textContent ?? document.activeElement.textContent);
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'Data file');
  await page.keyboard.press('Tab');
  assert.equal(await focused(), 'Update');
  await page.keyboard.press('Enter');
  assert.equal(await statusLine(page), 'Cannot open data file!');

  await page.getByLabel('Data file', { exact: true })
    .setInputFiles(fileOf('tobrevin.dat', builtinGrowing.data.path));
  await page.getByRole('button', { name: 'Update', exact: true }).focus();
  const downloaded = page.waitForEvent('download');
  await page.keyboard.press('Space');
  const download = await downloaded;
  assert.ok(fs.readFileSync(await download.path()).equals(fs.readFileSync(builtinGrowing.download)));
  assert.equal(await statusLine(page), 'Done!');
  await context.close();
});

test('after Done! the page names the download and says the original is unchanged',
  { skip: builtInMain && 'tobrevin.html has a conversion file built in' }, async () => {
    // 360 px wide, and 640 px: a 1,280 px window at 200 % zoom. Nothing
    // may need scrolling sideways, even with a long file name.
    for (const [width, deviceScaleFactor] of [[360, 1], [640, 2]]) {
      const { context, page } = await openPage(browser, 'tobrevin.html',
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
  { skip: builtInMain && 'tobrevin.html has a conversion file built in' }, async () => {
    const { context, page } = await openPage(browser, 'tobrevin.html');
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
  const pageName = builtInMain ? 'tobrevin-builtin.html' : 'tobrevin.html';
  const { context, page, requests, url } = await openPage(browser, pageName);
  // Anything else would be refused, and counted.
  const refused = [];
  await context.route((u) => u.href !== url, (route) => {
    refused.push(route.request().url());
    return route.abort();
  });
  if (builtInMain) {
    await page.getByLabel('Data file', { exact: true }).setInputFiles(fileOf('x.dat', builtinGrowing.data.path));
    const downloaded = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Update', exact: true }).click();
    await (await downloaded).path();
  } else {
    await updateGrowing(page);
  }
  await page.reload();
  await page.evaluate(() => Module.ready);
  assert.ok(requests.length >= 2, 'the page and its reload were seen');
  assert.deepEqual(requests.filter((u) => u !== url), []);
  assert.deepEqual(refused, []);
  await context.close();
});

test('served by a plain web server, the page works and asks only for itself',
  { skip: builtInMain && 'tobrevin.html has a conversion file built in' }, async (t) => {
    const http = require('node:http');
    const path = require('node:path');
    const server = http.createServer((request, response) => {
      const file = path.join(PAGES, path.basename(new URL(request.url, 'http://x').pathname));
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
  { skip: builtInMain && 'tobrevin.html has a conversion file built in' }, async () => {
    const { context, page } = await openPage(browser, 'tobrevin.html',
      { viewport: { width: 720, height: 900 } });
    await updateGrowing(page);
    assert.equal(await statusLine(page), 'Done!');
    await page.screenshot({ path: process.env.TOBREVIN_WEB_SCREENSHOT, fullPage: true });
    assert.ok(fs.statSync(process.env.TOBREVIN_WEB_SCREENSHOT).size > 0);
    await context.close();
  });
