// Times the page in Chromium, Firefox and WebKit side by side, through the
// page tests' adapters (web/test/engines/): from pressing Update to the
// saved download whole on disk (as each adapter sees it), RUNS times on one pair in a fresh page each time,
// checking every download byte for byte; then the compiled update alone
// inside the page, on the same bytes, RUNS batches of 50 calls; and the
// same update with the SHA-256 of its result that the page shows after
// saving, by the browser's own crypto.subtle and by the compiled core's
// web_sha256, each checked against the expected file's.
// Usage: node page_timing.js PAGE DATA CONVERSION EXPECTED RUNS
// (NODE_PATH must hold the page tests' node_modules; WebKit needs a
// display, so run it under xvfb-run). Prints one line for each engine: its
// name, then the medians in milliseconds of the first, the second, the
// update with crypto.subtle's SHA-256 and the update with the core's.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const ENGINES = ['chromium', 'firefox', 'webkit'];

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// The compiled update called as the page calls it, on bytes already in
// the core's memory: `count` batches of BATCH calls, each batch timed
// whole, since some engines tell the time only to the millisecond; returns
// the time of one call in each batch.
const BATCH = 50;
function coreTimes(data, conversion, count, batch) {
  const copy = (bytes) => {
    const pointer = Module._malloc(bytes.length);
    Module.HEAPU8.set(bytes, pointer);
    return pointer;
  };
  const d = copy(data);
  const c = copy(conversion);
  const times = [];
  for (let i = 0; i < count; ++i) {
    const start = performance.now();
    for (let j = 0; j < batch; ++j) {
      const line = Module.UTF8ToString(Module._web_update(d, data.length, c, conversion.length));
      if (line !== 'Done!') throw new Error(line);
    }
    times.push((performance.now() - start) / batch);
  }
  return times;
}

// The same with the SHA-256 of each result, by the browser's own
// crypto.subtle (`engine` true) or the core's web_sha256; every digest
// must be `digest`. Resolves with the time of one update and digest in
// each batch.
async function coreAndShaTimes(data, conversion, count, batch, engine, digest) {
  const copy = (bytes) => {
    const pointer = Module._malloc(bytes.length);
    Module.HEAPU8.set(bytes, pointer);
    return pointer;
  };
  const d = copy(data);
  const c = copy(conversion);
  const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
  const times = [];
  for (let i = 0; i < count; ++i) {
    const start = performance.now();
    for (let j = 0; j < batch; ++j) {
      const line = Module.UTF8ToString(Module._web_update(d, data.length, c, conversion.length));
      if (line !== 'Done!') throw new Error(line);
      const result = Module._web_result();
      const size = Module._web_result_size();
      const found = engine
        ? hex(await crypto.subtle.digest('SHA-256', Module.HEAPU8.slice(result, result + size)))
        : Module.UTF8ToString(Module._web_sha256(result, size));
      if (found !== digest) throw new Error(`SHA-256 ${found}, not ${digest}`);
    }
    times.push((performance.now() - start) / batch);
  }
  return times;
}

async function timeEngine(engine, url, files, expected, runs) {
  const { launch } = require(path.join(__dirname, '..', 'web', 'test', 'engines', `${engine}.js`));
  const browser = await launch();
  try {
    const times = [];
    for (let i = 0; i < runs; ++i) {
      const tab = await browser.open(url);
      await tab.evaluate('Module.ready.then(() => true)');
      await tab.choose('#data-file', files.data);
      await tab.choose('#conversion-file', files.conversion);
      const start = performance.now();
      await tab.click('#update');
      const download = await tab.nextDownload({ size: expected.length });
      times.push(download.wholeAt - start);
      if (!download.bytes.equals(expected)) throw new Error(`${engine}: a download differs from the new file`);
      await tab.close();
    }
    const tab = await browser.open(url);
    await tab.evaluate('Module.ready.then(() => true)');
    const data = JSON.stringify([...fs.readFileSync(files.data)]);
    const conversion = JSON.stringify([...fs.readFileSync(files.conversion)]);
    const inPage = await tab.evaluate(`(${coreTimes})(${data}, ${conversion}, ${runs}, ${BATCH})`);
    const digest = JSON.stringify(require('node:crypto').createHash('sha256').update(expected).digest('hex'));
    const withSha = {};
    for (const [name, own] of [['engine', true], ['core', false]]) {
      withSha[name] = await tab.evaluate(`(${coreAndShaTimes})(${data}, ${conversion}, ${runs}, ${BATCH},
        ${own}, ${digest})`);
    }
    await tab.close();
    return [median(times), median(inPage), median(withSha.engine), median(withSha.core)];
  } finally {
    await browser.close();
  }
}

async function main() {
  const [pagePath, dataPath, conversionPath, expectedPath, runsText] = process.argv.slice(2);
  const runs = Number(runsText);
  const expected = fs.readFileSync(expectedPath);
  const url = pathToFileURL(pagePath).href;
  for (const engine of ENGINES) {
    const [click, core, engineSha, coreSha] = await timeEngine(engine, url,
      { data: dataPath, conversion: conversionPath }, expected, runs);
    console.log(engine, click.toFixed(1), core.toFixed(2), engineSha.toFixed(2), coreSha.toFixed(2));
  }
}

main().catch((error) => { console.error(error); process.exit(1); });
