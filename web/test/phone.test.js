// The page on a phone, in the engine the run names: Chromium's mobile
// emulation (390 by 844 CSS pixels, touch, a phone's user agent) or WebKit
// at the same size with a phone's user agent. Files are chosen and Update
// is pressed with a finger where the engine has touch; the saved file's
// name and bytes, the outcome with what the page says after saving, the
// publisher's record and the way back to release 21 in full on the screen
// and nothing wider than it in any language; tap
// targets of at least 24 by 24 CSS pixels in both schemes; and no file
// input that filters by type, since phones grey out the files that do not
// match.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const {
  ENGINE, PAGES, CASES, RECORD, launch, withPage, statusLine, named, axeViolations,
} = require('./engine.js');
const { PHONE } = require('./engines/phone.js');

const growing = CASES.find((row) => row.id === 'growing');
const otherData = CASES.find((row) => row.id === 'largest');
const AS_PHONE = { phone: true };

let browser;
test.before(async () => { browser = await launch(); });
test.after(() => browser.close());

// Chooses `file` in the input `selector` as a player does on this phone:
// a tap that opens the file chooser where the engine has touch.
function pick(tab, selector, file) {
  return browser.can.touch ? tab.tapToChoose(selector, file) : tab.choose(selector, file);
}

// The growing pair chosen and Update tapped; the data file named `name`.
async function updateByTouch(tab, name, conversion = growing.conversion) {
  await pick(tab, '#data-file', named(name, growing.data.path));
  if (await tab.run(() => document.getElementById('conversion-file') !== null)) {
    await pick(tab, '#conversion-file', named('tobrevin.cnv', conversion));
  }
  await tab.waitFor(() => !document.getElementById('first-look').hidden);
  await tab.tap('#update');
  return statusLine(tab);
}

// Runs in the page: the elements of `ids` that are shown but not wholly on
// the screen (give or take the pixel a scroll may leave), and how far the
// page reaches past the screen's sides.
function offScreen(ids) {
  const out = ids.map((id) => document.getElementById(id)).filter((element) => !element.hidden)
    .map((element) => ({ id: element.id, box: element.getBoundingClientRect() }))
    .filter(({ box }) => box.top < -1 || box.bottom > innerHeight + 1 || box.left < -1 || box.right > innerWidth + 1)
    .map(({ id, box }) => `#${id} at ${Math.round(box.top)}..${Math.round(box.bottom)} of ${innerHeight}`);
  return { out, sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth };
}
const OUTCOME = ['outcome-heading', 'outcome', 'outcome-help', 'saved-note', 'save-again'];
const RECORD_LINES = ['record-heading', 'record-takes', 'record-yours', 'record-match'];
const UNDO_OFFER = ['undo-heading', 'undo-offer', 'undo-button'];
const UNDO_OUTCOME = ['undo-result', 'undo-file', 'undo-match', 'undo-note'];

// Runs in the page: brings each element of `ids` into view in turn, as a
// player scrolls to it, and returns those that even then are not wholly
// on the screen, or hold more than they show, and how far the page
// reaches past the screen's sides.
function eachInFull(ids) {
  const out = [];
  for (const id of ids) {
    const element = document.getElementById(id);
    if (element.hidden) {
      out.push(`#${id} is hidden`);
      continue;
    }
    element.scrollIntoView({ block: 'nearest' });
    const box = element.getBoundingClientRect();
    if (box.top < -1 || box.bottom > innerHeight + 1 || box.left < -1 || box.right > innerWidth + 1 ||
      element.scrollWidth > element.clientWidth + 1) {
      out.push(`#${id} at ${Math.round(box.left)}..${Math.round(box.right)} by ${Math.round(box.top)}..${Math.round(box.bottom)}`);
    }
  }
  return { out, sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth };
}

// On the kit's page, the publisher's release-26 file chosen by touch, its
// record's lines and the offer to go back checked to show in full; then
// the way back tapped. Returns its download.
async function undoByTouch(tab, name) {
  await pick(tab, '#data-file', named(name, RECORD.new));
  await tab.waitFor(() => !document.getElementById('undo').hidden &&
    !document.getElementById('record-match').hidden);
  assert.deepEqual(await tab.run(eachInFull, [...RECORD_LINES, ...UNDO_OFFER]), { out: [], sideways: 0 },
    'the record\'s lines and the offer to go back');
  await tab.tap('#undo-button');
  const download = await tab.nextDownload();
  await tab.waitFor(() => !document.getElementById('undo-note').hidden);
  return download;
}

test(`${ENGINE}: the page opens at a phone's size, with a phone's user agent`, async () => {
  await withPage(browser, PAGES.plain, AS_PHONE, async (tab) => {
    const phone = await tab.run(() => ({ width: innerWidth, height: innerHeight,
      agent: navigator.userAgent, coarse: matchMedia('(pointer: coarse)').matches }));
    assert.deepEqual([phone.width, phone.height], [PHONE.width, PHONE.height]);
    assert.match(phone.agent, /Mobile/);
    if (browser.can.touch) assert.ok(phone.coarse, 'a finger, not a mouse');
  });
});

test(`${ENGINE}: on a phone, files chosen and Update pressed by touch save the new data ` +
  'under the data file\'s name, and the outcome shows in full', async () => {
  await withPage(browser, PAGES.plain, AS_PHONE, async (tab) => {
    assert.equal(await updateByTouch(tab, 'tobrevin.dat'), 'Done!');
    const download = await tab.nextDownload();
    assert.equal(download.name, 'tobrevin.dat');
    assert.ok(download.bytes.equals(fs.readFileSync(growing.download)));
    const shown = await tab.run(() => ({
      help: document.getElementById('outcome-help').textContent,
      note: document.getElementById('saved-note').textContent,
      noteShown: !document.getElementById('saved-note').hidden,
    }));
    assert.match(shown.help, /^Your browser saved the new data as a download named tobrevin\.dat\. /);
    assert.ok(shown.noteShown);
    assert.match(shown.note, /^Some browsers rename a download, for example to tobrevin \(1\)\.dat or unknown\. /);
    assert.deepEqual(await tab.run(offScreen, OUTCOME), { out: [], sideways: 0 });
  });
});

test(`${ENGINE}: on a phone, a refusal and its explanation show in full`, async () => {
  await withPage(browser, PAGES.inside, AS_PHONE, async (tab) => {
    await pick(tab, '#data-file', named('tobrevin.dat', CASES.find((row) => row.id === 'inside-flipped-body-byte').data.path));
    await tab.waitFor(() => !document.getElementById('first-look').hidden);
    await tab.tap('#update');
    assert.equal(await statusLine(tab), 'Checksum error!');
    assert.deepEqual(await tab.run(offScreen, OUTCOME), { out: [], sideways: 0 });
  });
});

test(`${ENGINE}: on a phone, every language fits the screen, and shows its outcome in full`, async (t) => {
  await withPage(browser, PAGES.plain, AS_PHONE, async (tab) => {
    const languages = await tab.run(() => Object.keys(TEXTS));
    for (const tag of languages) {
      await t.test(tag, async () => {
        await tab.select('#language', tag);
        assert.equal(await tab.run(() => document.documentElement.scrollWidth - innerWidth), 0,
          'no sideways scrolling as the page opens');
        const name = `a-long-name-for-a-saved-game-${tag}.dat`;
        assert.equal(await updateByTouch(tab, name), 'Done!');
        assert.equal((await tab.nextDownload()).name, name);
        assert.deepEqual(await tab.run(offScreen, OUTCOME), { out: [], sideways: 0 });
      });
    }
  });
});

test(`${ENGINE}: on a phone, the publisher's record and the way back to release 21 show in full, ` +
  'in every language', async (t) => {
  await withPage(browser, RECORD.kitPage, AS_PHONE, async (tab) => {
    const languages = await tab.run(() => Object.keys(TEXTS));
    const expected = fs.readFileSync(RECORD.old);
    for (const tag of languages) {
      await t.test(tag, async () => {
        await tab.select('#language', tag);
        const name = `a-long-name-for-a-saved-game-${tag}.dat`;
        const download = await undoByTouch(tab, name);
        assert.equal(download.name, name);
        assert.ok(download.bytes.equals(expected), 'the release-21 file');
        // The page brings the way back's outcome into view by itself.
        assert.deepEqual(await tab.run(offScreen, UNDO_OUTCOME), { out: [], sideways: 0 }, 'as the page shows it');
        assert.deepEqual(await tab.run(eachInFull, UNDO_OUTCOME), { out: [], sideways: 0 }, 'each line');
      });
    }
  });
});

for (const scheme of ['light', 'dark']) {
  test(`${ENGINE}, ${scheme} scheme: on a phone, axe-core finds nothing, tap targets too small among it`,
    async (t) => {
      const states = [
        { name: 'the plain page', page: PAGES.plain, reach: async () => {} },
        { name: 'after Done!', page: PAGES.plain, reach: async (tab) => {
          assert.equal(await updateByTouch(tab, 'tobrevin.dat'), 'Done!');
          await tab.nextDownload();
        } },
        { name: 'after a refusal', page: PAGES.plain, reach: async (tab) =>
          assert.equal(await updateByTouch(tab, 'tobrevin.dat', otherData.conversion), 'Checksum error!') },
        { name: 'the page with a conversion file inside', page: PAGES.inside, reach: async () => {} },
        { name: 'the kit\'s page after the way back', page: RECORD.kitPage,
          reach: async (tab) => { await undoByTouch(tab, 'tobrevin.dat'); } },
      ];
      for (const state of states) {
        await t.test(state.name, () => withPage(browser, state.page, { ...AS_PHONE, scheme }, async (tab) => {
          await state.reach(tab);
          assert.deepEqual(await axeViolations(tab), []);
        }));
      }
    });
}

// axe-core lets a smaller target pass when nothing else is near it; a
// player's finger is as wide wherever the target stands.
test(`${ENGINE}: on a phone, every control is a target of at least 24 by 24 CSS pixels`, async () => {
  await withPage(browser, PAGES.plain, AS_PHONE, async (tab) => {
    assert.equal(await updateByTouch(tab, 'tobrevin.dat'), 'Done!');
    await tab.nextDownload();
    const targets = await tab.run(() => [...document.querySelectorAll('select, input, button, a[href]')]
      .filter((element) => element.getClientRects().length > 0)
      .map((element) => {
        const box = element.getBoundingClientRect();
        return { target: element.id || element.tagName, width: box.width, height: box.height };
      }));
    assert.deepEqual(targets.map((target) => target.target),
      ['language', 'data-file', 'conversion-file', 'update', 'save-again-link']);
    for (const target of targets) {
      assert.ok(target.width >= 24 && target.height >= 24,
        `#${target.target} is ${target.width} by ${target.height} CSS pixels`);
    }
  });
});

test(`${ENGINE}: on a phone, every control of the kit's page is a target of at least 24 by 24 CSS pixels`,
  async () => {
    await withPage(browser, RECORD.kitPage, AS_PHONE, async (tab) => {
      await undoByTouch(tab, 'tobrevin.dat');
      const targets = await tab.run(() => [...document.querySelectorAll('select, input, button, a[href]')]
        .filter((element) => element.getClientRects().length > 0)
        .map((element) => {
          const box = element.getBoundingClientRect();
          return { target: element.id || element.closest('[id]').id, width: box.width, height: box.height };
        }));
      assert.deepEqual(targets.map((target) => target.target),
        ['language', 'publisher-link', 'data-file', 'update', 'undo-button']);
      for (const target of targets) {
        assert.ok(target.width >= 24 && target.height >= 24,
          `#${target.target} is ${target.width} by ${target.height} CSS pixels`);
      }
    });
  });

test('no file input of any page filters by type', async (t) => {
  for (const [name, page] of [['the plain page', PAGES.plain], ['the page with a conversion file inside', PAGES.inside]]) {
    await t.test(name, () => withPage(browser, page, AS_PHONE, async (tab) => {
      const inputs = await tab.run(() => [...document.querySelectorAll('input[type=file]')]
        .map((input) => ({ id: input.id, accept: input.getAttribute('accept') })));
      assert.ok(inputs.length > 0);
      for (const input of inputs) assert.equal(input.accept, null, `#${input.id} takes any file`);
    }));
  }
});
