// Times the page in headless Chromium: from pressing Update to the saved
// download, RUNS times on one pair, checking every download byte for byte.
// Usage: node page_timing.js PAGE DATA CONVERSION EXPECTED RUNS
// (NODE_PATH must hold playwright-core). Prints the median in milliseconds.
'use strict';
const fs = require('node:fs');
const { pathToFileURL } = require('node:url');
const { chromium } = require('playwright-core');

async function main() {
  const [pagePath, dataPath, conversionPath, expectedPath, runsText] = process.argv.slice(2);
  const runs = Number(runsText);
  const expected = fs.readFileSync(expectedPath);
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
  try {
    const file = (name, path) => ({ name, mimeType: 'application/octet-stream', buffer: fs.readFileSync(path) });
    const times = [];
    // A fresh page for each run: Chromium holds back a page's automatic
    // downloads after the first several.
    for (let i = 0; i < runs; ++i) {
      const context = await browser.newContext({ acceptDownloads: true });
      const page = await context.newPage();
      await page.goto(pathToFileURL(pagePath).href);
      await page.evaluate(() => Module.ready);
      await page.getByLabel('Data file', { exact: true }).setInputFiles(file('tobrevin.dat', dataPath));
      await page.getByLabel('Conversion file', { exact: true }).setInputFiles(file('tobrevin.cnv', conversionPath));
      const button = page.getByRole('button', { name: 'Update', exact: true });
      const downloaded = page.waitForEvent('download');
      const start = performance.now();
      await button.click();
      const download = await downloaded;
      const saved = await download.path();
      times.push(performance.now() - start);
      if (!fs.readFileSync(saved).equals(expected)) throw new Error('a download differs from the new file');
      await context.close();
    }
    times.sort((a, b) => a - b);
    const middle = Math.floor(times.length / 2);
    const median = times.length % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    console.log(median.toFixed(1));
  } finally {
    await browser.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
