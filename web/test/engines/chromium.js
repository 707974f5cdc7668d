// The page's tests' adapter for Debian's Chromium, headless, through
// playwright-core: open a page, choose files, click, press keys, run a
// script in the page, collect downloads and see every request.
'use strict';
const fs = require('node:fs');
const { chromium } = require('playwright-core');
const { DOWNLOAD_MS } = require('./downloads.js');

const KEYS = { Tab: 'Tab', Enter: 'Enter', Space: 'Space' };

// Offline: nothing in the background, no updates, no sync. Chromium's own
// sandbox cannot start as root; everywhere else it stays on.
function launchOptions() {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return { executablePath: '/usr/bin/chromium', headless: true, args };
}

async function launch() {
  const browser = await chromium.launch(launchOptions());
  return {
    name: 'chromium',
    can: { blockRequests: true, scale: true },
    // Opens `url` in a fresh context of its own, `width` by `height` CSS
    // pixels at `scale` device pixels each, in colour scheme `scheme`.
    async open(url, { width = 1280, height = 900, scheme = 'light', scale = 1 } = {}) {
      const context = await browser.newContext({ acceptDownloads: true, colorScheme: scheme,
        viewport: { width, height }, deviceScaleFactor: scale });
      const page = await context.newPage();
      const requests = [];
      page.on('request', (request) => requests.push(request.url()));
      const downloads = [];
      const waiting = [];
      page.on('download', (download) => (waiting.length ? waiting.shift()(download) : downloads.push(download)));
      await page.goto(url);
      return {
        requests,
        evaluate: (script) => page.evaluate(script),
        choose: (selector, path) => page.setInputFiles(selector, path),
        click: (selector) => page.click(selector),
        press: (key) => page.keyboard.press(KEYS[key]),
        reload: () => page.reload(),
        screenshot: (path) => page.screenshot({ path, fullPage: true }),
        // The next download, once it is on disk: its name and bytes.
        async nextDownload() {
          const download = downloads.length ? downloads.shift() : await new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`no download came in ${DOWNLOAD_MS} ms`)), DOWNLOAD_MS);
            waiting.push((begun) => { clearTimeout(timer); resolve(begun); });
          });
          const saved = await download.path();
          return { name: download.suggestedFilename(), bytes: fs.readFileSync(saved) };
        },
        // Downloads begun and not yet taken.
        downloadsStarted: () => downloads.length,
        // Refuses every later request but those `allowed` accepts; returns
        // the list the refused URLs go into.
        async refuseRequests(allowed) {
          const refused = [];
          await context.route((u) => !allowed(u.href), (route) => {
            refused.push(route.request().url());
            return route.abort();
          });
          return refused;
        },
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

module.exports = { launch };
