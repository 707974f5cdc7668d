// The kit's files as made in memory from small hand-made templates: the
// page's slot filled with the conversion file, SHA256SUMS over the files to
// upload, the publisher's README with the pair's sums, and the same bytes
// from the same pair, with the archives alone following the time.
#include "kit/kit.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/archives.h"
#include "kit/checksums.h"
#include "in_memory/page_slot.h"
#include "fixtures/fixtures.h"

namespace tobrevin {
namespace {

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

const std::string EMPTY_SLOT = EMPTY_CONVERSION_SLOT;
const std::string EMPTY_WORDS_SLOT = EMPTY_PUBLISHER_SLOT;

KitTemplates small_templates() {
  KitTemplates templates;
  templates.page =
      "<!doctype html><title>t</title>" + EMPTY_SLOT + EMPTY_WORDS_SLOT + "<p>page</p>\n";
  templates.windows_program = bytes_of("MZ windows");
  templates.dos_program = bytes_of("dos program");
  templates.linux_program = bytes_of("\x7f" "ELF linux");
  return templates;
}

// The bytes of standard base64 `text`; stops at the first '='.
Bytes from_base64(const std::string& text) {
  const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes bytes;
  unsigned group = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    // A character's index in the alphabet is its six-bit value. One outside the alphabet would
    // give npos and spoil the group, so the page test also expects the text to hold none.
    group = group << 6 | static_cast<unsigned>(alphabet.find(c));
    bits += 6;
    // A byte is taken as soon as eight bits are held, and the bits below it wait for the next
    // character. For "TW", T is 19 and W is 22, so group is 19 * 64 + 22 = 1238 with 12 bits held;
    // bits drops to 4, and 1238 >> 4 is 77, the letter M. Bits already used stay above in group,
    // and the cast to eight bits drops them.
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<std::uint8_t>(group >> bits));
    }
  }
  return bytes;
}

class KitFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    pair_.old_whole = make_data_file(1280, 21, 1);
    pair_.pair.old_file.bytes = pair_.old_whole;
    pair_.pair.old_file.look = look_at(pair_.old_whole);
    // NEW carries a tail past its declared length, which the update never
    // writes: the README's sum is of what the update gives.
    Bytes new_file = make_data_file(1024, 26, 2);
    given_ = new_file;
    new_file.push_back(0x77);
    pair_.pair.new_file.bytes = new_file;
    pair_.pair.new_file.look = look_at(new_file);
    conversion_ = make_reversible_conversion(pair_.old_whole, new_file);
  }

  // The texts of the pair, as `wording` asks.
  KitTexts texts(const Bytes& conversion, const KitWording& wording = KitWording{}) const {
    KitTexts texts;
    std::string fault;
    EXPECT_TRUE(make_pair_texts(wording, conversion, pair_, texts, fault)) << fault;
    return texts;
  }

  std::map<std::string, Bytes> made(std::int64_t time = KIT_FIXED_TIME,
                                    const KitWording& wording = KitWording{}) const {
    std::vector<KitFile> files;
    EXPECT_TRUE(make_kit_files(small_templates(), conversion_, wording.words,
                               texts(conversion_, wording), time, files));
    std::map<std::string, Bytes> by_name;
    for (const KitFile& file : files) by_name[file.name] = file.bytes;
    EXPECT_EQ(by_name.size(), files.size());
    return by_name;
  }

  KitPair pair_;
  Bytes given_;
  Bytes conversion_;
};

TEST_F(KitFiles, AreTheSixFilesBesideTheConversionFile) {
  std::vector<KitFile> files;
  ASSERT_TRUE(make_kit_files(small_templates(), conversion_, PublisherWords{}, texts(conversion_),
                             KIT_FIXED_TIME, files));
  std::vector<std::string> names;
  for (const KitFile& file : files) names.push_back(file.name);
  EXPECT_EQ(names, (std::vector<std::string>{"tobrevin.html", "tobrevin-" TOBREVIN_VERSION
                                             "-windows.zip",
                                             "tobrevin-" TOBREVIN_VERSION "-dos.zip",
                                             "tobrevin-" TOBREVIN_VERSION "-linux.tar.gz",
                                             "README.txt", "SHA256SUMS"}));
}

TEST_F(KitFiles, ThePageHoldsTheConversionFileInItsSlotAndIsOtherwiseThePlainPage) {
  const std::string page = text_of(made().at("tobrevin.html"));
  const std::string opening =
      "<script id=\"tobrevin-conversion\" type=\"application/octet-stream\" data-length=\"" +
      std::to_string(conversion_.size()) + "\">";
  const std::size_t at = page.find(opening);
  ASSERT_NE(at, std::string::npos) << page;
  const std::size_t text_at = at + opening.size();
  const std::size_t end = page.find("</script>", text_at);
  ASSERT_NE(end, std::string::npos);
  const std::string text = page.substr(text_at, end - text_at);
  EXPECT_EQ(text.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(text.size() % 4, 0u);
  EXPECT_EQ(from_base64(text), conversion_);
  EXPECT_EQ(page.substr(0, at) + EMPTY_SLOT + page.substr(end + 9), small_templates().page);
}

// The files the README says to upload, and no other: not the README.txt
// that is the publisher's alone.
TEST_F(KitFiles, Sha256sumsCoversEveryFileToUploadInOrderOfName) {
  std::map<std::string, Bytes> files = made();
  const std::string sums = text_of(files.at("SHA256SUMS"));
  files.erase("SHA256SUMS");
  files.erase("README.txt");
  files["tobrevin.cnv"] = conversion_;
  std::string expected;
  for (const auto& [name, bytes] : files) expected += hex_of(sha256_of(bytes)) + "  " + name + "\n";
  EXPECT_EQ(sums, expected);
}

TEST_F(KitFiles, TheReadmeGivesTheSumsOfTheFileTakenAndTheFileGiven) {
  const std::string readme = text_of(made().at("README.txt"));
  EXPECT_NE(readme.find("release 21, the file it takes: 1280 bytes, SHA-256\n    " +
                        hex_of(sha256_of(pair_.old_whole)) + "\n"),
            std::string::npos)
      << readme;
  EXPECT_NE(readme.find("release 26, the file it gives: 1024 bytes, SHA-256\n    " +
                        hex_of(sha256_of(given_)) + "\n"),
            std::string::npos)
      << readme;
  for (const char* name : {"tobrevin.html", "tobrevin-" TOBREVIN_VERSION "-windows.zip",
                           "tobrevin-" TOBREVIN_VERSION "-dos.zip",
                           "tobrevin-" TOBREVIN_VERSION "-linux.tar.gz", "tobrevin.cnv",
                           "SHA256SUMS"}) {
    // Each file's name heads a paragraph of its own.
    std::string heading = "\n";
    heading.append(name).append("\n");
    EXPECT_NE(readme.find(heading), std::string::npos) << name;
  }
  EXPECT_NE(readme.find("tobrevin-revert also rebuilds"), std::string::npos);

  // With OLD's tail left out the file cannot go back, and the README says so.
  const Bytes minimal = make_conversion(pair_.old_whole, pair_.pair.new_file.bytes);
  EXPECT_NE(text_of(texts(minimal).publisher).find("tobrevin-revert cannot rebuild"),
            std::string::npos);
}

TEST_F(KitFiles, TheSamePairGivesTheSameBytesAndOnlyTheArchivesFollowTheTime) {
  const std::map<std::string, Bytes> first = made(KIT_FIXED_TIME);
  EXPECT_EQ(made(KIT_FIXED_TIME), first);
  // A whole day later, because the DOS times in a zip count in steps of two seconds and a very
  // small change could vanish.
  const std::map<std::string, Bytes> later = made(KIT_FIXED_TIME + 86400);
  for (const auto& [name, bytes] : first) {
    SCOPED_TRACE(name);
    const bool archive = name.find(".zip") != std::string::npos || name.find(".tar") != std::string::npos;
    const bool sums = name == "SHA256SUMS";
    // This checks both directions: the archives must differ, and the page and the README must not.
    // SHA256SUMS differs too, since it lists the archives' sums.
    EXPECT_EQ(later.at(name) != bytes, archive || sums);
  }
}

TEST_F(KitFiles, APageWithoutOneEmptySlotMakesNothing) {
  for (const std::string& page : {std::string("<p>no slot</p>"), EMPTY_SLOT + EMPTY_SLOT}) {
    KitTemplates templates = small_templates();
    templates.page = page;
    std::vector<KitFile> files;
    EXPECT_FALSE(make_kit_files(templates, conversion_, PublisherWords{}, texts(conversion_),
                                KIT_FIXED_TIME, files));
  }
}

// OLD as a player has it, tail and all, even past the largest declared
// length, which is all the kit's conversion file reads of it.
TEST_F(KitFiles, TheReadmeSumsOldWholeHoweverLongItIs) {
  for (const std::size_t tail : {std::size_t{0}, std::size_t{100}, std::size_t{300000}}) {
    SCOPED_TRACE(tail);
    Bytes old_file = make_data_file(MAX_DECLARED_LENGTH, 21, 4);
    old_file.resize(old_file.size() + tail, 0x5a);
    pair_.old_whole = old_file;
    pair_.pair.old_file.bytes = cut(old_file, MAX_DECLARED_LENGTH);
    pair_.pair.old_file.look = look_at(pair_.pair.old_file.bytes);
    conversion_ = make_conversion(pair_.pair.old_file.bytes, pair_.pair.new_file.bytes);
    const std::string readme = text_of(made().at("README.txt"));
    EXPECT_NE(readme.find("release 21, the file it takes: " + std::to_string(old_file.size()) +
                          " bytes, SHA-256\n    " + hex_of(sha256_of(old_file)) + "\n"),
              std::string::npos)
        << readme;
  }
}

// The publisher's words go into the page's slot as JSON, and into each
// text; none given, the page is as it always was.
TEST_F(KitFiles, ThePublishersWordsFillThePagesSlotOnlyWhenGiven) {
  const std::string plain_page = text_of(made().at("tobrevin.html"));
  EXPECT_NE(plain_page.find(EMPTY_WORDS_SLOT), std::string::npos);
  KitWording wording;
  wording.words = {"<script>alert(1)</script>", "New maps.\nA bridge.", "https://example.org/"};
  const std::map<std::string, Bytes> files = made(KIT_FIXED_TIME, wording);
  const std::string page = text_of(files.at("tobrevin.html"));
  EXPECT_NE(page.find("<script id=\"tobrevin-publisher\" type=\"application/json\">"
                      "{\"title\":\"\\u003cscript\\u003ealert(1)\\u003c/script\\u003e\","
                      "\"notes\":\"New maps.\\u000aA bridge.\",\"link\":\"https://example.org/\"}"
                      "</script>"),
            std::string::npos)
      << page;
  const KitTexts made_texts = texts(conversion_, wording);
  for (const Bytes* text : {&made_texts.windows, &made_texts.dos, &made_texts.linux_text,
                            &made_texts.publisher}) {
    const std::string shown = text_of(*text);
    EXPECT_NE(shown.find("<script>alert(1)</script>"), std::string::npos) << shown;
    EXPECT_NE(shown.find("https://example.org/"), std::string::npos) << shown;
  }
  EXPECT_TRUE(made_texts.left_out_of_dos.empty());
}

// The Windows and Linux texts in the language asked, the DOS text and the
// README in English; words that are not plain ASCII stay out of the DOS
// text alone.
TEST_F(KitFiles, TheLanguageIsTheWindowsAndLinuxTextsAlone) {
  KitWording wording;
  wording.language = "de";
  wording.words.title = "Neue Karten für den Süden";
  wording.words.notes = "Brücke repariert.";
  const KitTexts german = texts(conversion_, wording);
  EXPECT_EQ(text_of(german.windows).rfind("\xEF\xBB\xBFTobrevin-Update f\xC3\xBCr Windows\r\n", 0),
            0u);
  EXPECT_EQ(text_of(german.linux_text).rfind("Tobrevin-Update f\xC3\xBCr Linux\n", 0), 0u);
  EXPECT_EQ(text_of(german.dos).rfind("Tobrevin update for DOS\r\n", 0), 0u);
  EXPECT_EQ(text_of(german.dos).find("Neue Karten"), std::string::npos);
  for (const std::uint8_t byte : german.dos) EXPECT_LT(byte, 0x80);
  EXPECT_EQ(german.left_out_of_dos, (std::vector<std::string>{"the title", "the notes"}));
  EXPECT_NE(text_of(german.publisher).find("in German (tobrevin-kit --language de)"),
            std::string::npos);
  // The same words and language give the same bytes.
  const KitTexts again = texts(conversion_, wording);
  EXPECT_EQ(again.windows, german.windows);
  EXPECT_EQ(again.linux_text, german.linux_text);
}

// A time outside what a zip or a tar can hold makes no archive at all,
// rather than one whose time has wrapped or been held at an end.
TEST_F(KitFiles, ATimeNoArchiveCanHoldMakesNothing) {
  for (const std::int64_t time : {std::int64_t{0}, ARCHIVE_FIRST_TIME - 1, ARCHIVE_LAST_TIME + 1,
                                  std::int64_t{8589934592}}) {
    SCOPED_TRACE(time);
    std::vector<KitFile> files;
    EXPECT_FALSE(make_kit_files(small_templates(), conversion_, PublisherWords{},
                                texts(conversion_), time, files));
  }
  for (const std::int64_t time : {ARCHIVE_FIRST_TIME, ARCHIVE_LAST_TIME}) {
    SCOPED_TRACE(time);
    std::vector<KitFile> files;
    EXPECT_TRUE(make_kit_files(small_templates(), conversion_, PublisherWords{},
                               texts(conversion_), time, files));
  }
}

}  // namespace
}  // namespace tobrevin
