// Starts Debian's Chromium headless through playwright-core and opens the
// built pages from file://, recording every request a page makes.
'use strict';
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { chromium } = require('playwright-core');

const PAGES = process.env.TOBREVIN_WEB_PAGES;
if (!PAGES) throw new Error('TOBREVIN_WEB_PAGES must name the folder that holds the built pages');

// Chromium's own sandbox cannot start as root; everywhere else it stays on.
function launch() {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
}

function pageUrl(name) {
  return pathToFileURL(path.join(PAGES, name)).href;
}

// Opens page file `name` in a fresh context that accepts downloads, once the
// compiled core is ready. `requests` collects the URL of every request.
async function openPage(browser, name, options = {}) {
  const context = await browser.newContext({ acceptDownloads: true, ...options });
  const page = await context.newPage();
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  const url = pageUrl(name);
  await page.goto(url);
  await page.evaluate(() => Module.ready);
  return { context, page, requests, url };
}

module.exports = { launch, openPage, pageUrl, PAGES };
