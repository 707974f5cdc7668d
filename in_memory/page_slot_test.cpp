// The page's slots: the filled conversion slot's exact text for files
// whose base64 ends in each way, the publisher's words as JSON that no text
// breaks out of, the page around them kept, and the pages that have no
// empty slot or more than one refused.
#include "in_memory/page_slot.h"

#include <gtest/gtest.h>

#include "fixtures/fixtures.h"

namespace tobrevin {
namespace {

using namespace std::string_literals;

// Ends in a line break and two spaces, so a slot filled in the wrong place or with its
// surroundings trimmed changes the compared text.
const std::string BEFORE = "<!doctype html>\n<head>\n  ";
// A NUL and a byte that is no UTF-8 stay in place too.
const std::string AFTER = "\n</head>\n<body>\0\xff</body>\n"s;
// Stops right after the opening quote of data-length, so each row supplies the digits, the closing
// quote and the base64 itself. It is written out rather than cut from EMPTY_CONVERSION_SLOT, so
// the test also pins the slot's wording.
const std::string FILLED_START =
    "<script id=\"tobrevin-conversion\" type=\"application/octet-stream\" data-length=\"";

// Copies by iterator and length, not as a C string, so a NUL inside `text` would be kept as a
// byte.
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(FillConversionSlot, WritesTheLengthAndTheBase64InTheSlotAlone) {
  struct Row {
    const char* name;
    Bytes conversion;
    std::string slot;  // what stands in the place of the empty slot
  };
  // The last group decides the padding: "foob" leaves one byte over, so "Yg" is followed by "==",
  // while "fooba" leaves two and gets a single "=". The empty row works because a length of 0 and
  // no text rebuild the empty slot character for character.
  const Row rows[] = {
      // The test vectors of RFC 4648: every way a last group can end.
      {"one byte", bytes_of("f"), FILLED_START + "1\">Zg==</script>"},
      {"two bytes", bytes_of("fo"), FILLED_START + "2\">Zm8=</script>"},
      {"three bytes", bytes_of("foo"), FILLED_START + "3\">Zm9v</script>"},
      {"four bytes", bytes_of("foob"), FILLED_START + "4\">Zm9vYg==</script>"},
      {"five bytes", bytes_of("fooba"), FILLED_START + "5\">Zm9vYmE=</script>"},
      {"six bytes", bytes_of("foobar"), FILLED_START + "6\">Zm9vYmFy</script>"},
      // The two characters past the letters and digits, and zero bytes.
      {"the last two characters", Bytes{0xfb, 0xff, 0xbf}, FILLED_START + "3\">+/+/</script>"},
      {"zero bytes", Bytes{0x00, 0x10, 0x83, 0x00}, FILLED_START + "4\">ABCDAA==</script>"},
      {"empty: the plain page again", Bytes{}, EMPTY_CONVERSION_SLOT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string filled;
    ASSERT_TRUE(fill_conversion_slot(BEFORE + EMPTY_CONVERSION_SLOT + AFTER, row.conversion, filled));
    // Comparing the whole page, not just the slot, shows that the bytes on both sides survive,
    // including the NUL in AFTER.
    EXPECT_EQ(filled, BEFORE + row.slot + AFTER);
  }
}

// The length, 262,140, is a multiple of three, so the base64 has no padding. That is why '=' is
// missing from the characters allowed below, and a line break anywhere would fail the same check.
TEST(FillConversionSlot, HoldsTheLargestConversionFileOnOneLine) {
  const Bytes conversion = make_data_file(MAX_DECLARED_LENGTH, 26, 7);
  std::string filled;
  ASSERT_TRUE(fill_conversion_slot(EMPTY_CONVERSION_SLOT, conversion, filled));
  const std::string start = FILLED_START + "262140\">";
  // Must stop the test on a mismatch, since the next step cuts `filled` at start.size(). Only the
  // first 200 characters are printed, as the whole text runs to about 350,000.
  ASSERT_EQ(filled.compare(0, start.size(), start), 0) << filled.substr(0, 200);
  // The 9 is the length of "</script>", taken off the end here and compared on its own below.
  const std::string text = filled.substr(start.size(), filled.size() - start.size() - 9);
  EXPECT_EQ(text.size(), 349520u);  // 262,140 / 3 * 4
  EXPECT_EQ(text.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
            std::string::npos);
  EXPECT_EQ(filled.substr(filled.size() - 9), "</script>");
}

TEST(FillConversionSlot, RefusesAPageWithoutExactlyOneEmptySlot) {
  const std::string slot = EMPTY_CONVERSION_SLOT;
  std::string once_filled;
  // The conversion must not be empty here: filling with no bytes gives back the empty slot, and
  // the "already filled" row would then be accepted.
  ASSERT_TRUE(fill_conversion_slot(slot, bytes_of("foo"), once_filled));
  struct Row {
    const char* name;
    std::string page;
  };
  // The slot is matched as exact text, not parsed as HTML, so reordered attributes or a missing
  // final '>' count as no slot. The filled one fails to match because its data-length is 3, not 0.
  const Row rows[] = {
      {"no slot", BEFORE + AFTER},
      {"an empty page", ""},
      {"two empty slots", BEFORE + slot + slot + AFTER},
      {"two empty slots far apart", slot + BEFORE + AFTER + slot},
      {"a slot already filled", BEFORE + once_filled + AFTER},
      {"the slot's attributes in another order",
       "<script type=\"application/octet-stream\" id=\"tobrevin-conversion\" "
       "data-length=\"0\"></script>"},
      {"the slot cut short", slot.substr(0, slot.size() - 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A marker text rather than an empty string, so that even clearing `filled` on failure would
    // show.
    std::string filled = "left as it was";
    EXPECT_FALSE(fill_conversion_slot(row.page, bytes_of("foo"), filled));
    EXPECT_EQ(filled, "left as it was");
  }
}

TEST(FillPublisherSlot, WritesTheWordsGivenAsJsonThatNoTextLeaves) {
  const std::string open = "<script id=\"tobrevin-publisher\" type=\"application/json\">";
  struct Row {
    const char* name;
    PublisherWords words;
    std::string slot;  // what stands in the place of the empty slot
  };
  const Row rows[] = {
      {"none: the plain page again", {}, EMPTY_PUBLISHER_SLOT},
      {"all three, in their order",
       {"Fixes", "Two maps mended.", "https://example.org/tobrevin"},
       open + R"({"title":"Fixes","notes":"Two maps mended.","link":"https://example.org/tobrevin"})" +
           "</script>"},
      {"a title alone", {"Fixes", "", ""}, open + R"({"title":"Fixes"})" + "</script>"},
      {"markup in a title, and the end of the element",
       {"<script>alert(1)</script> & co", "", ""},
       open + R"({"title":"\u003cscript\u003ealert(1)\u003c/script\u003e \u0026 co"})" +
           "</script>"},
      {"quotes, backslashes, lines and a tab in the notes",
       {"", "He said \"go\"\\back\nline two\r\n\tend", ""},
       open + R"({"notes":"He said \"go\"\\back\u000aline two\u000d\u000a\u0009end"})" +
           "</script>"},
      {"letters of other scripts as they are, the two separators escaped",
       {"Größe \xE2\x80\xA8 更新 \xE2\x80\xA9", "", ""},
       open + R"({"title":"Größe \u2028 更新 \u2029"})" + "</script>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string filled;
    ASSERT_TRUE(fill_publisher_slot(BEFORE + EMPTY_PUBLISHER_SLOT + AFTER, row.words, filled));
    EXPECT_EQ(filled, BEFORE + row.slot + AFTER);
  }
}

TEST(FillPublisherSlot, RefusesAPageWithoutExactlyOneEmptySlot) {
  const std::string slot = EMPTY_PUBLISHER_SLOT;
  // One field has to be given: with all words empty the slot comes back unfilled, and the
  // `once_filled` page would no longer be a case to refuse.
  const PublisherWords words{"Fixes", "", ""};
  std::string once_filled;
  ASSERT_TRUE(fill_publisher_slot(slot, words, once_filled));
  for (const std::string& page :
       {BEFORE + AFTER, BEFORE + slot + slot + AFTER, BEFORE + once_filled + AFTER}) {
    SCOPED_TRACE(page);
    std::string filled = "left as it was";
    EXPECT_FALSE(fill_publisher_slot(page, words, filled));
    // Empty words change nothing in a good page, yet the page must still hold exactly one empty
    // slot, because that path goes through replace_slot as well.
    EXPECT_FALSE(fill_publisher_slot(page, PublisherWords{}, filled));
    EXPECT_EQ(filled, "left as it was");
  }
}

}  // namespace
}  // namespace tobrevin
