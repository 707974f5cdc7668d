// The page's tests' adapter for Debian's Firefox ESR, headless, driven by
// puppeteer-core over WebDriver BiDi: open a page, choose files, click,
// press keys, run a script in the page, collect downloads and see every
// request. Firefox takes its colour scheme from a preference at start, so
// each scheme has a browser of its own, started when first asked for.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const downloads = require('./downloads.js');

// puppeteer's names for the keys, over BiDi.
const KEYS = { Tab: 'Tab', Enter: 'Enter', Space: ' ' };

// Offline: no updates, reports, safe-browsing lists or portal checks.
function launchOptions(scheme) {
  return {
    browser: 'firefox',
    protocol: 'webDriverBiDi',
    executablePath: '/usr/bin/firefox-esr',
    headless: true,
    extraPrefsFirefox: {
      'layout.css.prefers-color-scheme.content-override': scheme === 'dark' ? 0 : 1,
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

async function launch() {
  const browsers = {};
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tobrevin-firefox-'));
  const browserFor = (scheme) => {
    browsers[scheme] ??= puppeteer.launch(launchOptions(scheme));
    return browsers[scheme];
  };
  return {
    name: 'firefox',
    can: { blockRequests: true, scale: true },
    // Opens `url` in a fresh context of its own, `width` by `height` CSS
    // pixels at `scale` device pixels each, in colour scheme `scheme`.
    async open(url, { width = 1280, height = 900, scheme = 'light', scale = 1 } = {}) {
      const folder = fs.mkdtempSync(path.join(scratch, 'downloads-'));
      const context = await (await browserFor(scheme)).createBrowserContext(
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
        press: (key) => page.keyboard.press(KEYS[key]),
        reload: () => page.reload(),
        screenshot: (file) => page.screenshot({ path: file, fullPage: true }),
        nextDownload: () => downloads.nextDownload(folder),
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
