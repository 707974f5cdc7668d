// Times the page in headless Chromium: from pressing Update to the saved
// download, RUNS times on one pair, checking every download byte for byte.
// Usage: node page_timing.js PAGE DATA CONVERSION EXPECTED RUNS
// (NODE_PATH must hold playwright-core). Prints the median in milliseconds,
// then the median of RUNS calls of the compiled update alone inside the page.
'use strict';
const fs = require('node:fs');
const { pathToFileURL } = require('node:url');
const { chromium } = require('playwright-core');

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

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
    // The compiled update alone, called as the page calls it, on the same
    // bytes already in the core's memory.
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(pathToFileURL(pagePath).href);
    await page.evaluate(() => Module.ready);
    const coreTimes = await page.evaluate(([data, conversion, count]) => {
      const copy = (bytes) => {
        const pointer = Module._malloc(bytes.length);
        Module.HEAPU8.set(bytes, pointer);
        return pointer;
      };
      const d = copy(data);
      const c = copy(conversion);
      const result = [];
      for (let i = 0; i < count; ++i) {
        const start = performance.now();
        const line = Module.UTF8ToString(Module._web_update(d, data.length, c, conversion.length));
        result.push(performance.now() - start);
        if (line !== 'Done!') throw new Error(line);
      }
      return result;
    }, [[...fs.readFileSync(dataPath)], [...fs.readFileSync(conversionPath)], runs]);
    console.log(median(times).toFixed(1), median(coreTimes).toFixed(2));
  } finally {
    await browser.close();
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
