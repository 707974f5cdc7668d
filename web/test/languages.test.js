// The page in each of its languages, in the engine the run names: every
// table has the English one's keys and parts, with a form for each plural
// of its language; no English is left in another language but the outcome
// line, the file names and the program's and game's names; each language
// shows a whole update and a refusal, the publisher's record and the way
// back, and axe-core finds nothing in it, in both colour schemes; the browser's own first language chooses the
// page's; and the player's choice holds for the visit, kept nowhere. One
// browser and one page serve all the languages of a scheme.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const {
  ENGINE, PAGES, CASES, RECORD, launch, openPage, withPage, statusLine, named, axeViolations,
} = require('./engine.js');

const growing = CASES.find((row) => row.id === 'growing');
// A sound release-21 file with the conversion file of other data.
const otherData = CASES.find((row) => row.id === 'largest');
const SCHEMES = ['light', 'dark'];

// What the page fills in for the parts of a text its caller does not give.
const NAMES = { game: 'Tobrevin', company: 'Kelvane', cnv: 'tobrevin.cnv', dat: 'tobrevin.dat',
  unknown: 'unknown' };
// Words that are no language's: the names, the systems' and the hash's
// among them, and the unit that several of these languages write as
// English does.
const NO_LANGUAGE = ['tobrevin', 'kelvane', 'byte', 'bytes', 'macos', 'linux', 'windows', 'sha'];
// English words that are words of another language too: loanwords its
// speakers use with a player, and words spelt the same by chance (German
// "was", what; French "place"; Portuguese "for", the verb), and the names
// the systems give their programs in these languages: macOS's Terminal,
// Windows's "Prompt de Comando" and "Prompt dei comandi".
const SHARED = {
  de: ['browser', 'download', 'downloads', 'was', 'terminal'],
  fr: ['page', 'conversion', 'place', 'terminal'],
  es: ['terminal'],
  'pt-BR': ['for', 'terminal', 'prompt'],
  it: ['file', 'browser', 'prompt'],
};
const PLURAL_CATEGORIES = ['zero', 'one', 'two', 'few', 'many', 'other'];

let browser;
let TEXTS;
let LANGUAGES;
let vocabulary;
test.before(async () => {
  browser = await launch();
  // The order of the languages as an array: a driver need not keep the
  // order of an object's keys.
  [TEXTS, LANGUAGES] = await withPage(browser, PAGES.plain, {}, (tab) =>
    tab.run(() => [TEXTS, Object.keys(TEXTS)]));
  vocabulary = new Set(textsOf(TEXTS.en).flatMap(wordsOf)
    .filter((word) => word.length >= 3 && !NO_LANGUAGE.includes(word)));
});
test.after(() => browser.close());

// Every text of a table, each plural form apart.
function textsOf(table) {
  return Object.values(table).flatMap((value) => (typeof value === 'string' ? [value] : Object.values(value)));
}

// The words of `text`, in lower case, without its {parts}.
function wordsOf(text) {
  return text.replace(/\{\w+\}/g, ' ').toLowerCase().match(/\p{L}+/gu) ?? [];
}

// The English words in `text`, on a page in language `tag`.
function englishIn(text, tag) {
  return wordsOf(text).filter((word) => vocabulary.has(word) && !(SHARED[tag] ?? []).includes(word));
}

// The {parts} of `text`, sorted.
function partsOf(text) {
  return [...text.matchAll(/\{(\w+)\}/g)].map((match) => match[1]).sort();
}

// Text `key` of language `tag` as the page shows it, with `values` and
// NAMES for its parts.
function rendered(tag, key, values = {}) {
  return TEXTS[tag][key].replace(/\{(\w+)\}/g,
    (all, part) => (part === 'button' ? TEXTS[tag].update : values[part] ?? NAMES[part]));
}

// Sentences as the page puts them one after another in language `tag`.
function sentences(tag, ...texts) {
  return texts.join(TEXTS[tag].sentenceGap);
}

// Runs in the page: every text the page shows or keeps for later (the
// title, each text node, and the texts of attributes that a reader hears),
// but those an element marked translate="no" holds: the outcome line, the
// file names, the game's name and the languages' own names in the chooser;
// and the publisher's own words, in whatever language the publisher wrote.
function shownTexts() {
  const texts = [document.title];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const own = '#publisher-title, #publisher-notes, #publisher-link';
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.parentElement.closest(`[translate="no"], script, style, ${own}`)) continue;
    if (node.textContent.trim() !== '') texts.push(node.textContent);
  }
  for (const element of document.querySelectorAll('[aria-label], [title], [alt], [placeholder]')) {
    for (const name of ['aria-label', 'title', 'alt', 'placeholder']) {
      if (element.hasAttribute(name)) texts.push(element.getAttribute(name));
    }
  }
  return texts;
}

// The English the page in language `tag` shows, each text with its English
// words; none on a page in English.
async function englishShown(tab, tag) {
  if (tag === 'en') return [];
  const texts = await tab.run(shownTexts);
  return texts.map((text) => ({ text, english: englishIn(text, tag) }))
    .filter((found) => found.english.length > 0);
}

test(`${ENGINE}: every table has the English one's keys and parts, and a form for each plural of its language`,
  async (t) => {
    const categories = await withPage(browser, PAGES.plain, {}, (tab) => tab.run((tags) =>
      Object.fromEntries(tags.map((tag) => [tag, new Intl.PluralRules(tag).resolvedOptions().pluralCategories])),
    LANGUAGES));
    const keys = Object.keys(TEXTS.en).sort();
    assert.equal(LANGUAGES[0], 'en', 'English comes first, and is the page\'s language when none fits');
    assert.equal(new Set(LANGUAGES.map((tag) => TEXTS[tag].name)).size, LANGUAGES.length, 'each name once');
    for (const tag of LANGUAGES) {
      await t.test(tag, () => {
        assert.deepEqual(Intl.getCanonicalLocales(tag), [tag], 'a BCP 47 tag as it is written');
        assert.deepEqual(Object.keys(TEXTS[tag]).sort(), keys, 'the same keys, none missing and none more');
        for (const key of keys) {
          const [english, text] = [TEXTS.en[key], TEXTS[tag][key]];
          assert.equal(typeof text, typeof english, key);
          if (typeof english === 'string') {
            assert.deepEqual(partsOf(text), partsOf(english), `the parts of ${key}`);
            continue;
          }
          const forms = Object.keys(text);
          for (const category of categories[tag]) assert.ok(forms.includes(category), `${key} has its ${category} form`);
          for (const form of forms) {
            assert.ok(PLURAL_CATEGORIES.includes(form), `${key}: ${form} is a plural category`);
            assert.deepEqual(partsOf(text[form]), ['n'], `${key}.${form} has its count`);
          }
        }
      });
    }
  });

test(`${ENGINE}: no table but the English one holds an English word, or an English text`, async (t) => {
  for (const tag of LANGUAGES.filter((other) => other !== 'en')) {
    await t.test(tag, () => {
      for (const [key, value] of Object.entries(TEXTS[tag])) {
        const forms = typeof value === 'string' ? { [key]: value } : value;
        for (const [form, text] of Object.entries(forms)) {
          assert.deepEqual(englishIn(text, tag), [], `${key} (${form}): ${text}`);
          const english = typeof value === 'string' ? TEXTS.en[key] : TEXTS.en[key][form] ?? TEXTS.en[key].other;
          const words = wordsOf(english).filter((word) => !NO_LANGUAGE.includes(word));
          if (words.length > 0 && key !== 'name') assert.notEqual(text, english, `${key} is translated`);
        }
      }
    });
  }
});

test(`${ENGINE}: the chooser lists each language by its own name, and the page takes the one chosen`,
  async () => {
    await withPage(browser, PAGES.plain, {}, async (tab) => {
      const options = await tab.run(() => [...document.querySelectorAll('#language option')]
        .map((option) => ({ tag: option.value, lang: option.lang, name: option.textContent })));
      assert.deepEqual(options, LANGUAGES.map((tag) => ({ tag, lang: tag, name: TEXTS[tag].name })));
      assert.equal(await tab.run(() => document.getElementById('language').labels[0].textContent), 'Language');
      for (const tag of LANGUAGES) {
        await tab.select('#language', tag);
        const page = await tab.run(() => ({ lang: document.documentElement.lang, title: document.title,
          heading: document.querySelector('h1').textContent, button: document.getElementById('update').textContent,
          label: document.getElementById('language').labels[0].textContent }));
        assert.deepEqual(page, { lang: tag, title: TEXTS[tag].title, heading: TEXTS[tag].title,
          button: TEXTS[tag].update, label: TEXTS[tag].language }, tag);
      }
    });
  });

for (const scheme of SCHEMES) {
  test(`${ENGINE}, ${scheme} scheme: each language shows a whole update and a refusal in its own words, ` +
    'and axe-core finds nothing', async (t) => {
    const tab = await openPage(browser, PAGES.plain, { scheme });
    t.after(() => tab.close());
    const expected = fs.readFileSync(growing.download);
    for (const tag of LANGUAGES) {
      await t.test(tag, async () => {
        await tab.select('#language', tag);
        assert.equal(await tab.run(() => document.documentElement.lang), tag);
        const name = `save ${tag}.dat`;
        await tab.choose('#data-file', named(name, growing.data.path));
        await tab.choose('#conversion-file', named('tobrevin.cnv', growing.conversion));
        await tab.waitFor(() => !document.getElementById('first-look').hidden);
        await tab.click('#update');
        assert.equal(await statusLine(tab), 'Done!');
        const download = await tab.nextDownload();
        assert.equal(download.name, name);
        assert.ok(download.bytes.equals(expected), 'the download is the new data file');
        assert.equal(await tab.run(() => document.getElementById('outcome-help').textContent),
          rendered(tag, 'done', { name }));
        assert.deepEqual(await englishShown(tab, tag), [], 'after Done!');
        assert.deepEqual(await axeViolations(tab), [], 'after Done!');

        await tab.choose('#conversion-file', named('tobrevin.cnv', otherData.conversion));
        await tab.click('#update');
        assert.equal(await statusLine(tab), 'Checksum error!');
        assert.equal(await tab.run(() => document.getElementById('outcome-help').textContent),
          sentences(tag, rendered(tag, 'soundConversionWrong'), rendered(tag, 'nothingSaved')));
        assert.deepEqual(await englishShown(tab, tag), [], 'after a refusal');
        assert.deepEqual(await axeViolations(tab), [], 'after a refusal');
      });
    }
  });
}

for (const scheme of SCHEMES) {
  test(`${ENGINE}, ${scheme} scheme: each language shows the publisher's record and the way back to ` +
    'release 21 in its own words, and axe-core finds nothing', async (t) => {
    const tab = await openPage(browser, RECORD.kitPage, { scheme });
    t.after(() => tab.close());
    const expected = fs.readFileSync(RECORD.old);
    const shown = (id) => tab.run((which) => document.getElementById(which).textContent, id);
    for (const tag of LANGUAGES) {
      await t.test(tag, async () => {
        await tab.select('#language', tag);
        await tab.choose('#data-file', named('tobrevin.dat', RECORD.header40));
        await tab.waitFor(() => document.getElementById('record-match').classList.contains('notice'));
        assert.equal(await shown('publisher-heading'), TEXTS[tag].publisherHeading);
        assert.match(await shown('record-match'), / 40/, 'the header byte, named');
        assert.deepEqual(await englishShown(tab, tag), [], 'with a header byte of its own');
        assert.deepEqual(await axeViolations(tab), [], 'with a header byte of its own');

        const name = `save ${tag}.dat`;
        await tab.choose('#data-file', named(name, RECORD.new));
        await tab.waitFor(() => !document.getElementById('undo').hidden &&
          document.getElementById('record-match').classList.contains('mismatch'));
        assert.equal(await shown('undo-offer'), rendered(tag, 'undoOffer', { name }));
        await tab.click('#undo-button');
        const download = await tab.nextDownload();
        assert.equal(download.name, name);
        assert.ok(download.bytes.equals(expected), 'the release-21 file');
        await tab.waitFor(() => !document.getElementById('undo-match').hidden);
        assert.equal(await tab.run(() => document.querySelector('#undo-result span').textContent),
          rendered(tag, 'undoDone', { name }));
        assert.equal(await tab.run(() => document.querySelector('#undo-match span').textContent),
          rendered(tag, 'undoMatch'));
        assert.deepEqual(await englishShown(tab, tag), [], 'after the way back');
        assert.deepEqual(await axeViolations(tab), [], 'after the way back');
      });
    }
  });
}

test(`${ENGINE}: the page with a conversion file inside, and a damaged page, say nothing in English ` +
  'in another language', async (t) => {
  for (const [name, page] of [['inside', PAGES.inside], ['damaged', PAGES.damaged[0].path]]) {
    await t.test(name, () => withPage(browser, page, {}, async (tab) => {
      for (const tag of LANGUAGES) {
        await tab.select('#language', tag);
        assert.deepEqual(await englishShown(tab, tag), [], tag);
      }
    }));
  }
});

test(`${ENGINE}: the browser's own languages choose the page's`, async (t) => {
  // languages: the browser's, the most wanted first; page: the page's
  // language, from what the browser says it wants. A browser that gives a
  // page one language alone says only tr-TR, which the page does not
  // speak: English. Firefox gives the list, and pt-PT is Portuguese.
  const rows = [
    { languages: ['de-DE'], page: () => 'de' },
    { languages: ['ja-JP'], page: () => 'ja' },
    { languages: ['pt-BR'], page: () => 'pt-BR' },
    { languages: ['tr-TR', 'pt-PT'], page: (wanted) => (wanted.includes('pt-PT') ? 'pt-BR' : 'en') },
  ];
  for (const row of rows) {
    await t.test(row.languages.join(', '), async () => {
      const own = await launch({ languages: row.languages });
      try {
        await withPage(own, PAGES.plain, {}, async (tab) => {
          const seen = await tab.run(() => ({ languages: [...navigator.languages],
            lang: document.documentElement.lang, chosen: document.getElementById('language').value }));
          const given = own.can.languageList ? row.languages : row.languages.slice(0, 1);
          assert.deepEqual(seen.languages.slice(0, given.length), given, 'the browser\'s languages');
          const page = row.page(seen.languages);
          assert.deepEqual([seen.lang, seen.chosen], [page, page]);
          assert.deepEqual(await englishShown(tab, page), [], 'as it opens');
          await tab.choose('#data-file', named('tobrevin.dat', growing.data.path));
          await tab.choose('#conversion-file', named('tobrevin.cnv', growing.conversion));
          await tab.click('#update');
          assert.equal(await statusLine(tab), 'Done!');
          await tab.nextDownload();
          assert.deepEqual(await englishShown(tab, page), [], 'after Done!');
        });
      } finally {
        await own.close();
      }
    });
  }
});

test(`${ENGINE}: the language chosen holds for the visit, and is kept nowhere`, async () => {
  await withPage(browser, PAGES.plain, {}, async (tab) => {
    await tab.select('#language', 'ja');
    await tab.choose('#data-file', named('tobrevin.dat', growing.data.path));
    await tab.choose('#conversion-file', named('tobrevin.cnv', growing.conversion));
    await tab.click('#update');
    assert.equal(await statusLine(tab), 'Done!');
    await tab.nextDownload();
    const kept = await tab.run(() => {
      const stored = (storage) => {
        try {
          return storage.length;
        } catch (e) {
          return 0;
        }
      };
      return { lang: document.documentElement.lang, url: location.href, cookie: document.cookie,
        local: stored(localStorage), session: stored(sessionStorage) };
    });
    assert.deepEqual(kept, { lang: 'ja', url: tab.url, cookie: '', local: 0, session: 0 });
    if (tab.requests) {
      assert.deepEqual(tab.requests.filter((url) => url !== tab.url && !/^(data|blob):/.test(url)), [],
        'nothing was sent');
    }
    await tab.reload();
    await tab.evaluate('Module.ready.then(() => true)');
    assert.equal(await tab.run(() => document.documentElement.lang), 'en', 'a new visit starts afresh');
  });
});
