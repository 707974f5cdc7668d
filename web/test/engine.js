// What the page's tests share, in whichever engine TOBREVIN_WEB_ENGINE
// names (chromium, firefox or webkit; see engines/): the pages, cases and
// files of the publisher's record that make_cases.cpp wrote, files under
// the names a test gives them, a page opened with the core ready and its
// saves recorded, downloads taken once whole, axe-core's findings, and
// waits on the page's own state.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const ENGINE = process.env.TOBREVIN_WEB_ENGINE;
if (!['chromium', 'firefox', 'webkit'].includes(ENGINE)) {
  throw new Error('TOBREVIN_WEB_ENGINE must be chromium, firefox or webkit');
}
const { launch } = require(`./engines/${ENGINE}.js`);

const CASES_FOLDER = process.env.TOBREVIN_WEB_CASES;
if (!CASES_FOLDER) throw new Error('TOBREVIN_WEB_CASES must name the folder of the page\'s cases');
const readJson = (name) => JSON.parse(fs.readFileSync(path.join(CASES_FOLDER, name), 'utf8'));
// The plain page (tobrevin.html as built), the page with the growing pair's
// conversion file inside, and damaged copies of that one.
const PAGES = readJson('pages.json');
const CASES = readJson('cases.json');
const LOOKS = readJson('looks.json');
// The files and pages of the publisher's record: a shrinking pair, its
// conversion files with and without the record and the old file's rest,
// data files that are and are not the publisher's, and pages with a
// recorded conversion file and the publisher's words inside.
const RECORD = readJson('record.json');

// How long a wait on the page's state may last before the test fails: a
// loaded machine of two cores takes its time.
const WAIT_MS = 60000;

// The source of a call of `fn` with `args` (JSON values), to run in a page.
function call(fn, ...args) {
  return `(${fn})(...${JSON.stringify(args)})`;
}

// Runs in the page: keeps, in window.tobrevinSaves, each download the
// page starts, by its script or by the player's click on its link: the
// name, and the size of the data the page handed the browser for it.
function countSaves() {
  window.tobrevinSaves = [];
  const sizes = new Map();
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = function (blob) {
    const url = createObjectURL.call(URL, blob);
    sizes.set(url, blob.size);
    return url;
  };
  document.addEventListener('click', (event) => {
    const link = event.target.closest && event.target.closest('a[download]');
    if (link) window.tobrevinSaves.push({ name: link.download, size: sizes.get(link.href) ?? null });
  }, true);
  return true;
}

// Runs in the page: resolves with the first true value of the function
// whose source is `source`, called with `args`, checked again at each
// animation frame, or fails after `ms`.
function waitInPage(source, args, ms) {
  const check = eval(`(${source})`);
  const deadline = performance.now() + ms;
  return new Promise((resolve, reject) => {
    const again = () => {
      let value;
      try {
        value = check(...args);
      } catch (error) {
        return reject(error);
      }
      if (value) return resolve(value);
      if (performance.now() > deadline) return reject(new Error(`still false after ${ms} ms: ${source}`));
      setTimeout(again, 10);
    };
    again();
  });
}

// Opens the page at path or URL `where` (options as the adapter's open
// takes them) once the compiled core is ready. The tab gains `url`,
// `run(fn, ...args)`, which calls fn in the page and returns its value, and
// `waitFor(fn, ...args)`, which waits until fn returns something true.
// Its choose and tapToChoose return once the page has read and judged the
// file, as a player sees it done: the lines that this adds above Update
// have moved it by then, so that a click that follows lands on it.
async function openPage(browser, where, options = {}) {
  const url = /^https?:/.test(where) ? where : pathToFileURL(where).href;
  const tab = await browser.open(url, options);
  tab.url = url;
  tab.run = (fn, ...args) => tab.evaluate(call(fn, ...args));
  tab.waitFor = (fn, ...args) => tab.evaluate(call(waitInPage, fn.toString(), args, WAIT_MS));
  for (const way of ['choose', 'tapToChoose']) {
    const choose = tab[way];
    if (!choose) continue;
    tab[way] = async (selector, file) => {
      await tab.run((input) => { window.tobrevinBefore = document.querySelector(input).files[0]; }, selector);
      await choose(selector, file);
      await tab.waitFor((input) => {
        const now = document.querySelector(input).files[0];
        return now !== undefined && now !== window.tobrevinBefore &&
          !document.getElementById('update-form').hasAttribute('aria-busy');
      }, selector);
    };
  }
  await tab.evaluate('Module.ready.then(() => true)');
  await tab.evaluate(call(countSaves));
  // The next download the page started, once the browser has it whole at
  // the size the page saved: its name and bytes.
  let taken = 0;
  const nextDownload = tab.nextDownload;
  tab.nextDownload = async () => {
    const saved = await tab.waitFor((i) => window.tobrevinSaves[i], taken++);
    return nextDownload({ size: saved.size });
  };
  return tab;
}

// Runs `body(tab)` on a page opened as openPage does, and closes it after.
async function withPage(browser, where, options, body) {
  const tab = await openPage(browser, where, options);
  try {
    return await body(tab);
  } finally {
    await tab.close();
  }
}

// The downloads the page's script has started so far.
function saves(tab) {
  return tab.run(() => window.tobrevinSaves.length);
}

// What axe-core finds on the page as it is now, with its check of tap
// targets (at least 24 by 24 CSS pixels) on: each violation's rule, impact
// and the elements it names.
let axeSource = null;
async function axeViolations(tab) {
  axeSource ??= fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
  if (!await tab.evaluate('typeof axe === "object"')) {
    await tab.evaluate(`(function () { ${axeSource}\n; return typeof axe; })()`);
  }
  return tab.evaluate(`axe.run(document, { resultTypes: ['violations'],
      rules: { 'target-size': { enabled: true } } })
    .then((result) => result.violations.map((v) => ({ id: v.id, impact: v.impact,
      nodes: v.nodes.map((node) => node.target.join(' ')) })))`);
}

// The outcome line, once there is one.
async function statusLine(tab) {
  await tab.waitFor(() => document.querySelector('[role=status]').textContent !== '');
  return tab.run(() => document.querySelector('[role=status]').textContent);
}

// A copy of file `source` named `name`, in a folder of its own, so that a
// page sees the name a test gives it.
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), `tobrevin-page-${ENGINE}-`));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));
let copies = 0;
function named(name, source) {
  const folder = path.join(scratch, String(++copies));
  fs.mkdirSync(folder);
  const file = path.join(folder, name);
  fs.copyFileSync(source, file);
  return file;
}
// A file named `name` holding `bytes`, as named() makes it.
function namedBytes(name, bytes) {
  const folder = path.join(scratch, String(++copies));
  fs.mkdirSync(folder);
  const file = path.join(folder, name);
  fs.writeFileSync(file, bytes);
  return file;
}

module.exports = {
  ENGINE, PAGES, CASES, LOOKS, RECORD, launch, openPage, withPage, saves, statusLine, named, namedBytes,
  axeViolations,
};
