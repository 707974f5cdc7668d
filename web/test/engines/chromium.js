// The page's tests' adapter for Debian's Chromium, headless, through
// playwright-core: open a page at desktop or phone size, choose files,
// click or tap, pick from a list, press keys, run a script in the page,
// collect downloads once Chromium has finished them, and see every
// request. Each page's browser languages are the first of those launch()
// was given, as Chromium's locale.
'use strict';
const fs = require('node:fs');
const { chromium } = require('playwright-core');
const { DOWNLOAD_MS } = require('./downloads.js');
const { PHONE } = require('./phone.js');

const KEYS = { Tab: 'Tab', Enter: 'Enter', Space: 'Space' };

// Offline: nothing in the background, no updates, no sync. Chromium's own
// sandbox cannot start as root; everywhere else it stays on.
function launchOptions() {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return { executablePath: '/usr/bin/chromium', headless: true, args };
}

// A phone as Chromium's mobile emulation makes one: its screen, its touch,
// its user agent and its pixel density.
function phoneContext() {
  return { viewport: { width: PHONE.width, height: PHONE.height }, isMobile: true, hasTouch: true,
    deviceScaleFactor: 3, userAgent: PHONE.chromiumUserAgent };
}

async function launch({ languages = ['en-US'] } = {}) {
  const browser = await chromium.launch(launchOptions());
  return {
    name: 'chromium',
    can: { blockRequests: true, scale: true, touch: true, phone: true, languageList: false },
    // Opens `url` in a fresh context of its own, `width` by `height` CSS
    // pixels at `scale` device pixels each, in colour scheme `scheme`; or,
    // with `phone`, as a phone in mobile emulation.
    async open(url, { width = 1280, height = 900, scheme = 'light', scale = 1, phone = false } = {}) {
      const size = phone ? phoneContext() : { viewport: { width, height }, deviceScaleFactor: scale };
      const context = await browser.newContext({ acceptDownloads: true, colorScheme: scheme,
        locale: languages[0], ...size });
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
        // Taps the file input, as a finger does, and gives the file
        // chooser that opens `path`.
        async tapToChoose(selector, path) {
          const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.tap(selector)]);
          await chooser.setFiles(path);
        },
        click: (selector) => page.click(selector),
        tap: (selector) => page.tap(selector),
        select: (selector, value) => page.selectOption(selector, value),
        press: (key) => page.keyboard.press(KEYS[key]),
        reload: () => page.reload(),
        screenshot: (path) => page.screenshot({ path, fullPage: true }),
        // The next download, once Chromium says it has finished: its name
        // and bytes, and the moment it was whole (performance.now()).
        async nextDownload({ size } = {}) {
          const download = downloads.length ? downloads.shift() : await new Promise((resolve, reject) => {
            const timer = setTimeout(() => reject(new Error(`no download began in ${DOWNLOAD_MS} ms`)), DOWNLOAD_MS);
            waiting.push((begun) => { clearTimeout(timer); resolve(begun); });
          });
          const saved = await download.path();
          const wholeAt = performance.now();
          const failure = await download.failure();
          if (failure !== null) throw new Error(`the download of ${download.suggestedFilename()} failed: ${failure}`);
          const bytes = fs.readFileSync(saved);
          if (Number.isInteger(size) && bytes.length !== size) {
            throw new Error(`Chromium finished ${download.suggestedFilename()} at ${bytes.length} bytes, not the ${size} the page saved`);
          }
          return { name: download.suggestedFilename(), bytes, wholeAt };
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
