// Starts Debian's Chromium headless through playwright-core and opens the
// pages from file://, recording every request a page makes. The pages and
// the cases come from the folder that make_cases.cpp wrote.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { chromium } = require('playwright-core');

const CASES_FOLDER = process.env.TOBREVIN_WEB_CASES;
if (!CASES_FOLDER) throw new Error('TOBREVIN_WEB_CASES must name the folder of the page\'s cases');
const readJson = (name) => JSON.parse(fs.readFileSync(path.join(CASES_FOLDER, name), 'utf8'));
// The plain page (tobrevin.html as built), the page with the growing pair's
// conversion file inside, and damaged copies of that one.
const PAGES = readJson('pages.json');
const CASES = readJson('cases.json');
const LOOKS = readJson('looks.json');

// Chromium's own sandbox cannot start as root; everywhere else it stays on.
function launch() {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
}

function pageUrl(file) {
  return pathToFileURL(file).href;
}

// Opens the page at path `file` in a fresh context that accepts downloads,
// once the compiled core is ready. `requests` collects the URL of every
// request.
async function openPage(browser, file, options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const url = pageUrl(file);
  await page.goto(url);
  await page.evaluate(() => Module.ready);
  return { context, page, requests, url };
}

module.exports = { launch, openPage, pageUrl, PAGES, CASES, LOOKS };
