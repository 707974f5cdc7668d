// The page's tests' adapter for Debian's Firefox ESR, headless, driven by
// puppeteer-core over WebDriver BiDi: open a page, choose files, click,
// pick from a list, press keys, run a script in the page, collect
// downloads once Firefox says they have ended, and see every request.
// Firefox takes its colour scheme and its languages from preferences at
// start, so each scheme has a browser of its own, started when first
// asked for, with the languages launch() was given.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const downloads = require('./downloads.js');

// puppeteer's names for the keys, over BiDi.
const KEYS = { Tab: 'Tab', Enter: 'Enter', Space: ' ' };

// Offline: no updates, reports, safe-browsing lists or portal checks.
function launchOptions(scheme, languages) {
  return {
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: '/usr/bin/firefox-esr',
    headless: true,
    extraPrefsFirefox: {
      'layout.css.prefers-color-scheme.content-override': scheme === 'dark' ? 0 : 1,
      'intl.accept_languages': languages.join(','),
      'app.update.enabled': false,
      'app.normandy.enabled': false,
      'browser.safebrowsing.malware.enabled': false,
      'browser.safebrowsing.phishing.enabled': false,
      'browser.safebrowsing.downloads.enabled': false,
      'datareporting.policy.dataSubmissionEnabled': false,
      'extensions.update.enabled': false,
      'network.captive-portal-service.enabled': false,
      'network.connectivity-service.enabled': false,
      'toolkit.telemetry.enabled': false,
    },
  };
}

// The downloads that have ended in Firefox `browser`, whole, by their
// folder: WebDriver BiDi's browsingContext.downloadEnd, whose file path
// names where each went. Puppeteer subscribes to the module already.
function endedDownloads(browser) {
  const ended = new Map();  // folder -> [{ name, wholeAt }]
  const waiting = new Map();  // folder -> [resolve]
  browser.connection.on('browsingContext.downloadEnd', (event) => {
    if (event.status !== 'complete' || !event.filepath) return;
    const folder = path.dirname(event.filepath);
    const download = { name: path.basename(event.filepath), wholeAt: performance.now() };
    const next = waiting.get(folder)?.shift();
    if (next) next(download);
    else ended.set(folder, [...(ended.get(folder) ?? []), download]);
  });
  // The next download to end in `folder`, or a failure after `ms`.
  return (folder, ms) => {
    const done = ended.get(folder)?.shift();
    if (done) return Promise.resolve(done);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(
        `Firefox ended no download in ${folder} in ${ms} ms; it holds ${JSON.stringify(fs.readdirSync(folder))}`)), ms);
      waiting.set(folder, [...(waiting.get(folder) ?? []), (download) => { clearTimeout(timer); resolve(download); }]);
    });
  };
}

async function launch({ languages = ['en-US'] } = {}) {
  const browsers = {};
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tobrevin-firefox-'));
  const browserFor = (scheme) => {
    browsers[scheme] ??= puppeteer.launch(launchOptions(scheme, languages)).then((browser) =>
      Object.assign(browser, { nextEnded: endedDownloads(browser) }));
    return browsers[scheme];
  };
  return {
    name: 'firefox',
    can: { blockRequests: true, scale: true, touch: false, phone: false, languageList: true },
    // Opens `url` in a fresh context of its own, `width` by `height` CSS
    // pixels at `scale` device pixels each, in colour scheme `scheme`.
    async open(url, { width = 1280, height = 900, scheme = 'light', scale = 1 } = {}) {
      const folder = fs.mkdtempSync(path.join(scratch, 'downloads-'));
      const browser = await browserFor(scheme);
      const context = await browser.createBrowserContext(
        { downloadBehavior: { policy: 'allow', downloadPath: folder } });
      const page = await context.newPage();
      await page.setViewport({ width, height, deviceScaleFactor: scale });
      const requests = [];
      let allowed = null;
      const refused = [];
      page.on('request', (request) => {
        requests.push(request.url());
        if (allowed === null || request.isInterceptResolutionHandled()) return;
        if (allowed(request.url())) return request.continue();
        refused.push(request.url());
        return request.abort();
      });
      await page.goto(url);
      return {
        requests,
        evaluate: (script) => page.evaluate(script),
        choose: async (selector, file) => (await page.$(selector)).uploadFile(file),
        click: (selector) => page.click(selector),
        select: (selector, value) => page.select(selector, value),
        press: (key) => page.keyboard.press(KEYS[key]),
        reload: () => page.reload(),
        screenshot: (file) => page.screenshot({ path: file, fullPage: true }),
        // The next download, once Firefox says it has ended: its name and
        // bytes, and the moment it ended (performance.now()).
        async nextDownload({ size } = {}) {
          const ended = await browser.nextEnded(folder, downloads.DOWNLOAD_MS);
          const download = downloads.take(folder, ended.name, ended.wholeAt);
          if (Number.isInteger(size) && download.bytes.length !== size) {
            throw new Error(`Firefox ended ${ended.name} at ${download.bytes.length} bytes, not the ${size} the page saved`);
          }
          return download;
        },
        downloadsStarted: () => downloads.unclaimed(folder),
        async refuseRequests(accept) {
          allowed = accept;
          await page.setRequestInterception(true);
          return refused;
        },
        close: async () => {
          await context.close();
          fs.rmSync(folder, { recursive: true, force: true });
        },
      };
    },
    async close() {
      for (const browser of Object.values(browsers)) await (await browser).close();
      fs.rmSync(scratch, { recursive: true, force: true });
    },
  };
}

module.exports = { launch };
