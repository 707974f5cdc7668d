// How the page looks, in the engine the run names, in the light and the
// dark scheme: axe-core finds nothing, tap targets too small among it, at
// 1280 and 360 px wide in any of its states, success and failure differ in
// colour and mark as well as words, and so do the record's verdicts, the
// focus is visible, the keyboard reaches the way back, the text keeps a readable measure, and the page is
// one file. Screenshots of a successful update go to
// TOBREVIN_WEB_SCREENSHOTS, one for each engine and scheme.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  ENGINE, PAGES, CASES, RECORD, launch, withPage, statusLine, named, axeViolations,
} = require('./engine.js');

const growing = CASES.find((row) => row.id === 'growing');
const SCHEMES = ['light', 'dark'];

let browser;
test.before(async () => { browser = await launch(); });
test.after(() => browser.close());

// Updates with the growing pair's data file and conversion file
// `conversion` on the plain page, and waits for the outcome line.
async function updateWith(tab, conversion) {
  await tab.choose('#data-file', named('tobrevin.dat', growing.data.path));
  await tab.choose('#conversion-file', named('tobrevin.cnv', conversion));
  await tab.click('#update');
  return statusLine(tab);
}
const done = (tab) => updateWith(tab, growing.conversion);
const refused = (tab) => updateWith(tab, CASES.find((row) => row.id === 'largest').conversion);

// On the kit's page, chooses `data` and waits for the record's verdict,
// and for the offer to go back when `data` is of release 26.
async function chooseOnKitPage(tab, data) {
  await tab.choose('#data-file', named('tobrevin.dat', data));
  await tab.waitFor(() => !document.getElementById('record-match').hidden);
}

// The page's states that axe looks at: each page as it opens, the plain
// page after each kind of outcome, and the kit's page with its record's
// lines, after saving and after the way back.
const STATES = [
  { name: 'the plain page', page: PAGES.plain, reach: async () => {} },
  { name: 'the plain page after Done!', page: PAGES.plain,
    reach: async (tab) => assert.equal(await done(tab), 'Done!') },
  { name: 'the plain page after a refusal', page: PAGES.plain,
    reach: async (tab) => assert.equal(await refused(tab), 'Checksum error!') },
  { name: 'the page with a conversion file inside', page: PAGES.inside, reach: async () => {} },
  { name: 'a damaged page', page: PAGES.damaged[0].path, reach: async () => {} },
  { name: 'the kit\'s page, a file with a header byte of its own saved', page: RECORD.kitPage,
    reach: async (tab) => {
      await chooseOnKitPage(tab, RECORD.header40);
      await tab.click('#update');
      assert.equal(await statusLine(tab), 'Done!');
      await tab.nextDownload();
      await tab.waitFor(() => !document.getElementById('saved-file').hidden);
    } },
  { name: 'the kit\'s page after the way back', page: RECORD.kitPage,
    reach: async (tab) => {
      await chooseOnKitPage(tab, RECORD.new);
      await tab.click('#undo-button');
      await tab.nextDownload();
      await tab.waitFor(() => !document.getElementById('undo-match').hidden);
    } },
];

for (const scheme of SCHEMES) {
  for (const width of [1280, 360]) {
    test(`${ENGINE}, ${scheme} scheme, ${width} px wide: axe-core finds nothing`, async (t) => {
      for (const state of STATES) {
        await t.test(state.name, () => withPage(browser, state.page, { width, height: 900, scheme }, async (tab) => {
          const given = await tab.run(() => innerWidth);
          if (given !== width) t.diagnostic(`${ENGINE} cannot be ${width} px wide; it gave ${given} px`);
          assert.equal(await tab.run(() => matchMedia('(prefers-color-scheme: dark)').matches), scheme === 'dark');
          await state.reach(tab);
          assert.deepEqual(await axeViolations(tab), []);
        }));
      }
    });
  }
}

// The luminance of CSS colour `rgb` ("rgb(r, g, b)"), from 0 to 1.
function luminance(rgb) {
  const [r, g, b] = rgb.match(/[\d.]+/g).slice(0, 3).map((v) => {
    const c = Number(v) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// How the outcome looks: the box's border and background, the line's
// colour, and which marks show.
function outcomeLook(tab) {
  return tab.run(() => {
    const style = (id) => getComputedStyle(document.getElementById(id));
    const shows = (selector) => getComputedStyle(document.querySelector(selector)).display !== 'none';
    return {
      border: style('outcome-box').borderLeftColor, background: style('outcome-box').backgroundColor,
      line: style('outcome').color, success: shows('#outcome-box .mark-success'), failure: shows('#outcome-box .mark-failure'),
    };
  });
}

for (const scheme of SCHEMES) {
  test(`${ENGINE}, ${scheme} scheme: the page follows the scheme`, async () => {
    await withPage(browser, PAGES.plain, { scheme }, async (tab) => {
      const colours = await tab.run(() => {
        const style = getComputedStyle(document.documentElement);
        return { background: style.backgroundColor, text: style.color };
      });
      const [background, text] = [luminance(colours.background), luminance(colours.text)];
      if (scheme === 'dark') assert.ok(background < 0.1 && text > 0.6, JSON.stringify(colours));
      else assert.ok(background > 0.8 && text < 0.1, JSON.stringify(colours));
    });
  });

  test(`${ENGINE}, ${scheme} scheme: success and failure differ in colour and mark, not only in words`,
    async () => {
      const looks = {};
      for (const [name, reach] of [['success', done], ['failure', refused]]) {
        await withPage(browser, PAGES.plain, { scheme }, async (tab) => {
          await reach(tab);
          looks[name] = await outcomeLook(tab);
        });
      }
      assert.deepEqual([looks.success.success, looks.success.failure], [true, false], 'the success mark alone');
      assert.deepEqual([looks.failure.success, looks.failure.failure], [false, true], 'the failure mark alone');
      for (const part of ['border', 'background', 'line']) {
        assert.notEqual(looks.success[part], looks.failure[part], `the ${part} differs`);
      }
    });
}

test(`${ENGINE}: the keyboard's focus is visible`, async () => {
  await withPage(browser, PAGES.plain, {}, async (tab) => {
    for (const id of ['language', 'data-file', 'conversion-file', 'update']) {
      await tab.press('Tab');
      const focus = await tab.run(() => {
        const element = document.activeElement;
        const style = getComputedStyle(element);
        return { id: element.id, style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
      });
      assert.equal(focus.id, id);
      assert.notEqual(focus.style, 'none', `#${id} shows its focus`);
      assert.ok(focus.width >= 2, `#${id}'s focus outline is ${focus.width} px wide`);
    }
  });
});

test(`${ENGINE}: the keyboard reaches the publisher's link and the way back, with its focus visible, ` +
  'and the way back works from it', async () => {
  await withPage(browser, RECORD.kitPage, {}, async (tab) => {
    await chooseOnKitPage(tab, RECORD.new);
    await tab.run(() => { document.activeElement.blur(); return true; });
    const reached = [];
    for (let i = 0; i < 5; ++i) {
      await tab.press('Tab');
      reached.push(await tab.run(() => {
        const element = document.activeElement;
        const style = getComputedStyle(element);
        return { id: element.id || element.closest('[id]').id, style: style.outlineStyle,
          width: parseFloat(style.outlineWidth) };
      }));
    }
    assert.deepEqual(reached.map((focus) => focus.id),
      ['language', 'publisher-link', 'data-file', 'update', 'undo-button']);
    for (const focus of reached) {
      assert.notEqual(focus.style, 'none', `#${focus.id} shows its focus`);
      assert.ok(focus.width >= 2, `#${focus.id}'s focus outline is ${focus.width} px wide`);
    }
    await tab.press('Enter');
    const download = await tab.nextDownload();
    assert.ok(download.bytes.equals(fs.readFileSync(RECORD.old)), 'the release-21 file');
  });
});

// How each kind of verdict line looks: which marks show beside it, and
// the colour of the one that does.
test(`${ENGINE}: a match, a mismatch and a difference the update keeps differ in mark, not only in words`,
  async () => {
    const marks = {};
    for (const [kind, data] of [['match', RECORD.old], ['mismatch', RECORD.other], ['notice', RECORD.header40]]) {
      await withPage(browser, RECORD.kitPage, {}, async (tab) => {
        await chooseOnKitPage(tab, data);
        marks[kind] = await tab.run(() => [...document.querySelectorAll('#record-match .mark')]
          .filter((mark) => getComputedStyle(mark).display !== 'none')
          .map((mark) => ({ mark: mark.classList[1], colour: getComputedStyle(mark).color })));
      });
    }
    assert.deepEqual(Object.values(marks).map((shown) => shown.map((one) => one.mark)),
      [['mark-success'], ['mark-failure'], ['mark-notice']]);
    assert.equal(new Set(Object.values(marks).map((shown) => shown[0].colour)).size, 3, 'three colours too');
  });

test(`${ENGINE}: the text keeps a readable measure, each step in a box of its own`, async () => {
  await withPage(browser, PAGES.plain, { width: 1280 }, async (tab) => {
    const layout = await tab.run(() => {
      const em = parseFloat(getComputedStyle(document.body).fontSize);
      const box = (id) => document.getElementById(id).closest('.step');
      return {
        measure: document.querySelector('main').getBoundingClientRect().width / em,
        steps: new Set([box('data-file'), box('conversion-file'), box('update')]).size,
        framed: ['data-file', 'conversion-file', 'update']
          .every((id) => getComputedStyle(box(id)).borderTopStyle !== 'none'),
      };
    });
    assert.ok(layout.measure >= 30 && layout.measure <= 42, `the column is ${layout.measure} em wide`);
    assert.equal(layout.steps, 3);
    assert.ok(layout.framed);
  });
});

test('the page is one file: no style sheet, script, font or image from anywhere else', () => {
  const text = fs.readFileSync(PAGES.plain, 'utf8');
  assert.deepEqual(text.match(/<link\b[^>]*>/g), ['<link rel="icon" href="data:,">']);
  assert.deepEqual(text.match(/<(script|img|iframe)\b[^>]*\bsrc=/g), null);
  assert.deepEqual(text.match(/url\((?!data:)/g), null);
  assert.deepEqual(text.match(/@import/g), null);
});

test(`${ENGINE}: screenshots of a successful update in both schemes`, async () => {
  for (const scheme of SCHEMES) {
    await withPage(browser, PAGES.plain, { width: 720, height: 900, scheme }, async (tab) => {
      assert.equal(await done(tab), 'Done!');
      await tab.nextDownload();
      await tab.run(() => { document.activeElement.blur(); return true; });
      await tab.evaluate('new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))');
      const file = path.join(process.env.TOBREVIN_WEB_SCREENSHOTS, `${ENGINE}-${scheme}.png`);
      fs.rmSync(file, { force: true });
      await tab.screenshot(file);
      assert.ok(fs.readFileSync(file).subarray(1, 4).equals(Buffer.from('PNG')), `${file} is a picture`);
    });
  }
});
