// The text maker over small guides made for each rule (marks and their
// conditions, values, line ends, the byte-order mark, refusals), over the
// players' guides themselves, and the comparison that holds each
// translation to the English guide's structure.
#include "texts/player_text.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "texts/languages.h"

namespace tobrevin {
namespace {

// Binary mode hands over the file's bytes as they stand, with no line-end conversion. A file that
// cannot be opened gives an empty string and no failure here; the tests notice it later, because
// an empty guide has nothing marked for a text.
std::string read_guide(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The guide beside the English one in `language`.
std::string guide_in(const std::string& language) {
  std::string path = TOBREVIN_GUIDE;
  // The tag goes in before the last three characters, so the path must end in an extension of that
  // length: players.md with "de" becomes players.de.md.
  if (language != "en") path.insert(path.size() - 3, "." + language);
  return read_guide(path);
}

// Fills in what a text needs but leaves title, notes and link empty and reversible false. Tests
// count on those gaps: the conditional parts of a guide drop out until a test sets them, and a
// bare @TITLE@ is refused for lack of a value.
TextRequest request_for(TextKind kind, const std::string& language = "en") {
  TextRequest request;
  request.kind = kind;
  request.language = language;
  // The language must be one that find_language knows, since its result is used at once, with no
  // check for a missing entry.
  request.columns = find_language(language)->columns;
  TextValues& v = request.values;
  v.version = "9.8.7";
  v.old_size = "1280";
  // The two hashes have the length of a SHA-256 in hex but differ in their digit, so old and new
  // cannot be mistaken for each other in a text.
  v.old_sha256 = std::string(64, '1');
  v.new_size = "1024";
  v.new_sha256 = std::string(64, '2');
  v.language = language;
  v.language_name = "English";
  return request;
}

// The empty lines after @TITLE@ and @NOTES@ sit under the same marks as the values, so they vanish
// with them. No empty line stands between "A paragraph..." and the two reversible parts, so
// whichever sentence is kept joins that paragraph, even across a mark.
const char* const SMALL_GUIDE =
    "ignored before the first mark\n"
    "<!-- for: windows linux -->\n"
    "# Title\n"
    "<!-- for: kit if: title -->\n"
    "@TITLE@\n"
    "\n"
    "<!-- for: kit if: notes -->\n"
    "@NOTES@\n"
    "\n"
    "<!-- for: all -->\n"
    "A paragraph of `words` in version @VERSION@.\n"
    "<!-- for: kit if: reversible -->\n"
    "It goes back.\n"
    "<!-- for: kit if: not reversible -->\n"
    "It does not go back.\n"
    "<!-- for: all -->\n"
    "\n"
    "## Section\n"
    "\n"
    "- `Done!`\\\n"
    "  All is well.\n"
    "\n"
    "```\n"
    "\tcode @VERSION@\n"
    "```\n";

// The expected texts are whole, so spacing counts as much as words. The code line starts with
// twelve spaces: four of indent and eight for the guide's tab. The Windows row keeps to plain
// ASCII, so no byte-order mark comes before its title.
TEST(PlayerText, MakesEachTextFromItsMarksWithItsLineEnds) {
  const struct {
    const char* name;
    TextKind kind;
    bool reversible;
    std::string title;
    std::string notes;
    std::string expected;
  } rows[] = {
      {"Linux, plain", TextKind::LinuxKit, false, "", "",
       "Title\n=====\n\nA paragraph of words in version 9.8.7. It does not go back.\n\n\n"
       "Section\n-------\n\nDone!\n    All is well.\n\n            code 9.8.7\n"},
      {"Windows, with words, in CR LF", TextKind::WindowsKit, true, "My maps", "Line one\n\nTwo",
       "Title\r\n=====\r\n\r\nMy maps\r\n\r\nLine one\r\n\r\nTwo\r\n\r\n"
       "A paragraph of words in version 9.8.7. It goes back.\r\n\r\n\r\n"
       "Section\r\n-------\r\n\r\nDone!\r\n    All is well.\r\n\r\n            code 9.8.7\r\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TextRequest request = request_for(row.kind);
    request.values.reversible = row.reversible;
    request.values.title = row.title;
    request.values.notes = row.notes;
    const MadeText made = make_text(SMALL_GUIDE, request);
    // A failed ASSERT leaves the whole test, so the rows after it are not run; the trace names the
    // row that stopped it.
    ASSERT_TRUE(made.made) << made.fault;
    EXPECT_EQ(made.bytes, row.expected) << made.fault;
  }
}

// A value is put in as it stands: never read again as a value's name or
// as Markdown.
TEST(PlayerText, PutsValuesInAsTheyStand) {
  // Written in the guide itself, these words would fare otherwise: the backticks would be dropped,
  // @VERSION@ replaced and the bold refused. The newlines in the search show that the title has a
  // line of its own.
  TextRequest request = request_for(TextKind::LinuxKit);
  request.values.title = "`@VERSION@` **bold** <b>";
  const MadeText made = make_text(SMALL_GUIDE, request);
  ASSERT_TRUE(made.made) << made.fault;
  EXPECT_NE(made.bytes.find("\n`@VERSION@` **bold** <b>\n"), std::string::npos) << made.bytes;
}

TEST(PlayerText, GivesAWindowsTextThatIsNotPlainAsciiAByteOrderMark) {
  TextRequest request = request_for(TextKind::WindowsKit);
  // rfind with position 0 looks only at the start of the text, so 0 means "starts with" and
  // anything else gives npos. With an empty title the text is plain ASCII and must begin at once
  // with its heading.
  EXPECT_EQ(make_text(SMALL_GUIDE, request).bytes.rfind("Title\r\n", 0), 0u);
  request.values.title = "Carte für Süd";
  // The hex escape for the last byte ends at the T because T is no hex digit; a heading beginning
  // with A to F would be swallowed into it.
  EXPECT_EQ(make_text(SMALL_GUIDE, request).bytes.rfind("\xEF\xBB\xBFTitle\r\n", 0), 0u);
  request.kind = TextKind::LinuxKit;
  EXPECT_EQ(make_text(SMALL_GUIDE, request).bytes.rfind("Title\n", 0), 0u);
}

// The language decides some refusals: the mark "dos" is known in the English guide, where the
// fault is only that nothing is left for linux-kit, but unknown in the German one. The German
// dos-kit row is refused for its pair of language and text, not for the byte in it.
TEST(PlayerText, RefusesWhatItCannotMakeRightAndSaysWhere) {
  const struct {
    const char* name;
    std::string guide;
    TextKind kind;
    std::string language;
    std::string fault;
  } rows[] = {
      {"an unknown mark", "<!-- for: mac -->\nx\n", TextKind::LinuxKit, "en",
       "line 1: unknown mark 'mac'"},
      {"an unknown condition", "<!-- for: all if: sunny -->\nx\n", TextKind::LinuxKit, "en",
       "line 1: unknown condition 'sunny'"},
      {"an unknown value", "<!-- for: all -->\n@COLOUR@\n", TextKind::LinuxKit, "en",
       "line 2: no value is called @COLOUR@"},
      {"a value the text lacks", "<!-- for: all -->\n@TITLE@\n", TextKind::LinuxKit, "en",
       "line 2: @TITLE@ has no value in this text"},
      {"bold Markdown", "<!-- for: all -->\n**x**\n", TextKind::LinuxKit, "en",
       "line 2: Markdown the maker does not take"},
      {"a comment", "<!-- for: all -->\n<!-- note -->\n", TextKind::LinuxKit, "en",
       "line 2: a comment that is not a mark"},
      {"a third-level heading", "<!-- for: all -->\n### x\n", TextKind::LinuxKit, "en",
       "line 2: only # and ## headings are taken"},
      {"an open code block", "<!-- for: all -->\n```\nx\n", TextKind::LinuxKit, "en",
       "a code block is not closed"},
      {"nothing for the text", "<!-- for: dos -->\nx\n", TextKind::LinuxKit, "en",
       "nothing is marked for 'linux-kit'"},
      {"non-ASCII in the English guide", "<!-- for: all -->\nfür\n", TextKind::LinuxKit, "en",
       "line 2: not plain ASCII, as the English guide must be"},
      {"non-ASCII in a DOS text", "<!-- for: all -->\nfür\n", TextKind::DosKit, "de",
       "the guide in de gives no dos-kit text"},
      {"a mark of DOS in a translation", "<!-- for: dos -->\nx\n", TextKind::LinuxKit, "de",
       "line 1: unknown mark 'dos'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const MadeText made = make_text(row.guide, request_for(row.kind, row.language));
    EXPECT_FALSE(made.made);
    // The fault need only contain the expected words, so text around them may change without
    // breaking a row.
    EXPECT_NE(made.fault.find(row.fault), std::string::npos) << made.fault;
  }
}

// The English guide gives every text, the same bytes each time, and the
// publisher's README only the publisher's parts.
TEST(PlayerText, TheEnglishGuideGivesEveryTextTheSameEachTime) {
  const std::string guide = guide_in("en");
  for (const TextKind kind : texts_of_language("en")) {
    SCOPED_TRACE(name_of(kind));
    const MadeText first = make_text(guide, request_for(kind));
    // Checked before the comparison, so that two failures with equally empty bytes cannot pass as
    // the same text.
    ASSERT_TRUE(first.made) << first.fault;
    EXPECT_EQ(make_text(guide, request_for(kind)).bytes, first.bytes);
  }
  const MadeText readme = make_text(guide, request_for(TextKind::Publisher));
  // This also fails when the README could not be made, as empty bytes do not start with the title.
  // The bare line feeds show the publisher's line ends.
  EXPECT_EQ(readme.bytes.rfind("Tobrevin update kit\n===================\n", 0), 0u);
  EXPECT_EQ(readme.bytes.find("What the last line means"), std::string::npos);
}

TEST(PlayerText, EveryTranslationHasTheEnglishGuidesStructure) {
  const std::string english = guide_in("en");
  // Starts at 1 because the first entry is taken to be English, which is the side compared
  // against.
  for (std::size_t i = 1; i < LANGUAGE_COUNT; ++i) {
    SCOPED_TRACE(LANGUAGES[i].tag);
    EXPECT_EQ(compare_guides(english, guide_in(LANGUAGES[i].tag), LANGUAGES[i].tag), "");
  }
}

// Each way a translation can drift from the English guide is found, with
// the text, the conditions and the step where it drifts.
TEST(PlayerText, FindsWhereATranslationDrifts) {
  const std::string english = guide_in("en");
  const std::string german = guide_in("de");
  // Works on a fresh copy of the German guide each time, so every row holds one change, made at
  // the first match only. The check is an EXPECT because an ASSERT cannot stand in a function that
  // returns a value; when the German wording has moved on, it names the phrase to update here.
  const auto changed = [&](const std::string& from, const std::string& to) {
    std::string guide = german;
    const std::size_t at = guide.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) guide.replace(at, from.size(), to);
    return guide;
  };
  // Prose is free to differ, but code lines and outcome lines must match word for word, and an
  // item by its dash and value names. The last row shows why conditions are tried in combination:
  // with that part marked for none, the texts differ only when the file is not reversible.
  const struct {
    const char* name;
    std::string guide;
    std::string said;
  } rows[] = {
      {"a paragraph split in two", changed("sie, und ihr alter", "sie.\n\nUnd ihr alter"),
       "where the English guide has section"},
      {"a command changed", changed("$ sha256sum tobrevin.dat", "$ sha256sum spiel.dat"),
       "code '$ sha256sum spiel.dat' where the English guide has code '$ sha256sum tobrevin.dat'"},
      {"an outcome line translated", changed("- `Done!`\\", "- `Fertig!`\\"),
       "outcome 'Fertig!' where the English guide has outcome 'Done!'"},
      {"a value left out", changed("@OLD_SHA256@", "(siehe oben)"),
       "where the English guide has item '- @OLD_SHA256@ @OLD_SIZE@'"},
      {"a part for one condition left out",
       changed("<!-- for: kit if: not reversible -->", "<!-- for: none -->"), "not reversible"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string said = compare_guides(english, row.guide, "de");
    EXPECT_NE(said.find(row.said), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace tobrevin
