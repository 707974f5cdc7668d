// The page's tests' adapter for WebKit: Debian's WebKitWebDriver starting
// the MiniBrowser of libwebkit2gtk-4.1, driven by plain W3C WebDriver calls
// from node's fetch. It has no headless mode: run it under xvfb-run. The
// MiniBrowser saves downloads into $HOME without asking, so the driver gets
// a HOME of its own, emptied before each page; a download is taken once it
// has the size the page saved and its bytes stop changing, since WebKit
// writes it under its final name from the start and says nothing when it
// ends. The window is full-screen, without the MiniBrowser's toolbar, so
// that it can be as narrow as a phone. It has no request blocking, no
// device scale and no touch; its colour scheme and user agent are set at
// start, so a change of either starts a new session. WebKitGTK takes the
// page's languages from the C library's locale: launch() builds one for the
// first language it is given, and without any runs in C.UTF-8, which
// WebKit reports as the language "C".
'use strict';
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const downloads = require('./downloads.js');
const { PHONE } = require('./phone.js');

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const KEYS = { Tab: '\uE004', Enter: '\uE007', Space: '\uE00D' };
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
// How long the driver may take to answer its first call.
const START_MS = 20000;
// How long a new session may take: the MiniBrowser started and its first
// page shown. A session that does not come by then is asked for once
// more.
const SESSION_MS = 60000;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The C library's locale for BCP 47 tag `tag` with a region (de-DE:
// de_DE.UTF-8), built from Debian's locale sources into `folder`, the
// LOCPATH the browser is given.
function localeFor(tag, folder) {
  const source = tag.replace('-', '_');
  const name = `${source}.UTF-8`;
  const built = spawnSync('localedef', ['-i', source, '-f', 'UTF-8', path.join(folder, name)],
    { encoding: 'utf8' });
  if (!fs.existsSync(path.join(folder, name))) {
    throw new Error(`localedef could not build the locale ${name} for WebKit's languages ` +
      `(Debian: apt-get install locales): ${built.error ?? built.stderr}`);
  }
  return name;
}

// Starts the driver with the environment `env`; resolves once it answers,
// with the function that makes its calls.
async function startDriver(env) {
  const port = await freePort();
  const driver = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`],
    { env, stdio: ['ignore', 'ignore', 'inherit'] });
  const exited = new Promise((resolve) => driver.once('exit', resolve));
  const base = `http://127.0.0.1:${port}`;
  async function call(method, route, body, { timeoutMs } = {}) {
    const response = await fetch(base + route, {
      method, headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: timeoutMs === undefined ? undefined : AbortSignal.timeout(timeoutMs),
    });
    const answer = await response.json();
    if (answer.value?.error) throw new Error(`WebDriver ${method} ${route}: ${answer.value.error}: ${answer.value.message}`);
    return answer.value;
  }
  const deadline = Date.now() + START_MS;
  for (;;) {
    const started = await Promise.race([call('GET', '/status').then(() => true, () => false),
      exited.then(() => { throw new Error('WebKitWebDriver ended before it answered'); })]);
    if (started) break;
    if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not answer in ${START_MS} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return { call, stop: () => { driver.kill(); return exited; } };
}

async function launch({ languages } = {}) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tobrevin-webkit-'));
  const locales = path.join(home, '.locales');
  fs.mkdirSync(locales);
  const env = { ...process.env, HOME: home, LOCPATH: locales,
    LC_ALL: languages ? localeFor(languages[0], locales) : 'C.UTF-8' };
  delete env.LANGUAGE;
  const driver = await startDriver(env);
  let session = null;  // { id, scheme, phone }

  async function sessionFor(scheme, phone) {
    if (session && session.scheme === scheme && session.phone === phone) return session.id;
    if (session) await driver.call('DELETE', `/session/${session.id}`);
    const args = ['--automation', '--full-screen'];
    if (scheme === 'dark') args.push('--dark-mode');
    if (phone) args.push(`--user-agent=${PHONE.webkitUserAgent}`);
    session = null;
    const asked = { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: MINIBROWSER, args } } } };
    // Under load, a MiniBrowser once could not open the display that the
    // ones before and after it used: the driver then waits for it for
    // ever. Such a start is tried once more; a second failure is the test's.
    let created;
    try {
      created = await driver.call('POST', '/session', asked, { timeoutMs: SESSION_MS });
    } catch (first) {
      console.log(`# WebKit: no session (${first.message}); asking once more`);
      created = await driver.call('POST', '/session', asked, { timeoutMs: SESSION_MS });
    }
    session = { id: created.sessionId, scheme, phone };
    // Scripts may run longer than the waits inside the page (engine.js), so
    // that a wait that ends unmet says itself what it waited for.
    await driver.call('POST', `/session/${session.id}/timeouts`, { script: 90000, pageLoad: 30000 });
    return session.id;
  }

  return {
    name: 'webkit',
    can: { blockRequests: false, scale: false, touch: false, phone: true, languageList: false },
    // Opens `url` in the one window, sized so that its page is `width` by
    // `height` CSS pixels, in colour scheme `scheme`; or, with `phone`, at
    // a phone's size with its user agent. `scale` other than 1 cannot be
    // had.
    async open(url, { width = 1280, height = 900, scheme = 'light', phone = false } = {}) {
      const id = await sessionFor(scheme, phone);
      if (phone) [width, height] = [PHONE.width, PHONE.height];
      const call = (method, route, body) => driver.call(method, `/session/${id}${route}`, body);
      const script = (source) => call('POST', '/execute/sync', { script: `return ${source}`, args: [] });
      downloads.empty(home);
      await call('POST', '/url', { url: 'about:blank' });
      const [chromeWidth, chromeHeight] = await script('[outerWidth - innerWidth, outerHeight - innerHeight]');
      // With no window manager, the window under the pointer has the
      // keyboard's focus, and the pointer starts at the screen's middle.
      const place = async (outerWidth, outerHeight) => {
        const [screenWidth, screenHeight] = await script('[screen.width, screen.height]');
        await call('POST', '/window/rect', { width: outerWidth, height: outerHeight,
          x: Math.max(0, Math.floor((screenWidth - outerWidth) / 2)),
          y: Math.max(0, Math.floor((screenHeight - outerHeight) / 2)) });
      };
      await place(width + chromeWidth, height + chromeHeight);
      await call('POST', '/url', { url });
      const element = async (selector) =>
        (await call('POST', '/element', { using: 'css selector', value: selector }))[ELEMENT];
      return {
        requests: null,
        evaluate: script,
        choose: async (selector, file) => call('POST', `/element/${await element(selector)}/value`, { text: file }),
        click: async (selector) => call('POST', `/element/${await element(selector)}/click`, {}),
        // No touch: a tap is a click.
        tap: async (selector) => call('POST', `/element/${await element(selector)}/click`, {}),
        select: async (selector, value) =>
          call('POST', `/element/${await element(`${selector} option[value="${value}"]`)}/click`, {}),
        press: (key) => call('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard',
          actions: [{ type: 'keyDown', value: KEYS[key] }, { type: 'keyUp', value: KEYS[key] }] }] }),
        reload: () => call('POST', '/refresh', {}),
        // The window, grown to hold the whole page first; its bars may
        // have grown since the page opened (a download adds one).
        async screenshot(file) {
          const [full, bars] = await script('[document.documentElement.scrollHeight, outerHeight - innerHeight]');
          await place(width + chromeWidth, full + bars);
          await script('scrollTo(0, 0)');
          await script('new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))');
          fs.writeFileSync(file, Buffer.from(await call('GET', '/screenshot'), 'base64'));
        },
        // The next download, whole; the bar the MiniBrowser shows for it
        // takes room from the page, so the window grows back to keep the
        // page at the size asked for.
        async nextDownload(expected) {
          const download = await downloads.nextDownload(home, expected);
          const [barsWidth, barsHeight] = await script('[outerWidth - innerWidth, outerHeight - innerHeight]');
          await place(width + barsWidth, height + barsHeight);
          return download;
        },
        downloadsStarted: () => downloads.unclaimed(home),
        refuseRequests: null,
        close: () => call('POST', '/url', { url: 'about:blank' }),
      };
    },
    async close() {
      if (session) await driver.call('DELETE', `/session/${session.id}`);
      await driver.stop();
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

module.exports = { launch };
