// The wrapping of every language's text: columns of wide characters,
// breaks at spaces and between wide characters, and the punctuation kept
// off a line's start and end.
#include "texts/wrap.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tobrevin {
namespace {

using Lines = std::vector<std::string>;

// Columns are neither bytes nor code points: the two-byte ü counts one, and "数据 文件" is four wide
// characters plus a space, 4 * 2 + 1 = 9. Between the modes, only the curly quotes change, from 5
// + 2 = 7 to 5 + 4 = 9; Cyrillic and full-width brackets keep their width.
TEST(Columns, WideCharactersTakeTwoAndAmbiguousPunctuationOnlyInWideMode) {
  const Columns narrow;
  const Columns wide{true};
  const struct {
    const char* name;
    std::string text;
    std::size_t narrow;
    std::size_t wide;
  } rows[] = {
      {"ASCII", "tobrevin.dat", 12, 12},
      {"German", "Spieldatei für", 14, 14},
      {"Russian", "Файл данных", 11, 11},
      {"kana and kanji", "データファイル", 14, 14},
      {"Chinese with a space", "数据 文件", 9, 9},
      {"full-width punctuation", "（、。）", 8, 8},
      {"curly quotes", "“Done!”", 7, 9},
  };
  for (const auto& row : rows) {
    // A failed EXPECT lets the loop go on, so the trace is what ties a failure to its row.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(width_of(row.text, narrow), row.narrow);
    EXPECT_EQ(width_of(row.text, wide), row.wide);
  }
}

// A line end closes a line rather than opening another: "\n" gives one empty line, while the empty
// text gives none.
TEST(Lines, EndAtLineFeedsWithOrWithoutACarriageReturn) {
  const struct {
    const char* name;
    std::string text;
    Lines lines;
  } rows[] = {
      {"nothing", "", {}},
      {"one line without its end", "a", {"a"}},
      {"LF and CR LF", "a\r\nb\n", {"a", "b"}},
      {"an empty line between", "a\n\nb", {"a", "", "b"}},
      {"a line end alone", "\n", {""}},
      {"a carriage return inside a line stays", "a\rb\n", {"a\rb"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(lines_of(row.text), row.lines);
  }
}

// The refused bytes follow the UTF-8 pattern but break its limits: C0 AF would decode to 2F, ED A0
// 80 to U+D800 and F4 90 80 80 to U+110000. E6 95 lacks the third byte that its lead byte
// announces.
TEST(Utf8, IsJudgedStrictly) {
  const struct {
    const char* name;
    std::string text;
    bool valid;
  } rows[] = {
      {"ASCII", "plain", true},
      {"two, three and four bytes", "é数😀", true},
      {"a lone continuation byte", "\x80", false},
      {"an overlong slash", "\xC0\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"cut short", "\xE6\x95", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_utf8(row.text), row.valid);
  }
}

// At width 8, "ファイル" would fill the line exactly, but the full stop may not start the next one, so
// ル moves down with it. "「Done!」" takes 2 + 5 + 2 = 9 columns with no place to break, so it stands
// alone, one past the width.
TEST(Wrap, BreaksWhereEachLanguageBreaks) {
  const struct {
    const char* name;
    std::string words;
    std::size_t width;
    Lines lines;
  } rows[] = {
      {"at spaces, which go", "one two  three four", 9, {"one two", "three", "four"}},
      {"a word longer than the line stands alone", "a abcdefghijkl b", 5,
       {"a", "abcdefghijkl", "b"}},
      {"between kanji, counted as two columns", "変換ファイルを読み込みます", 10,
       {"変換ファイ", "ルを読み込", "みます"}},
      {"never before a full stop or comma", "ファイル。次に、", 8, {"ファイ", "ル。次", "に、"}},
      {"never after an opening bracket, nor before a closing one", "ああ「Done!」です", 8,
       {"ああ", "「Done!」", "です"}},
      {"between a wide character and a Latin word", "名前tobrevin.datです", 12,
       {"名前", "tobrevin.dat", "です"}},
      {"not inside a Latin word next to wide characters", "ファイルtobrevin.tmp", 10,
       {"ファイル", "tobrevin.tmp"}},
      {"at a space in Chinese, which goes", "运行 tobrevin 即可", 13, {"运行 tobrevin", "即可"}},
      {"small kana stay with what comes before", "ファッション", 6, {"ファッ", "ション"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(wrap_words(row.words, "", "", row.width, Columns{}), row.lines);
  }
}

TEST(Wrap, IndentsEveryLineButTheFirstAndCountsTheMarker) {
  // The marker uses up width: 3 + 7 = 10 fills the first line.
  EXPECT_EQ(wrap_words("one two three", "1. ", "   ", 10, Columns{}),
            (Lines{"1. one two", "   three"}));
  EXPECT_EQ(wrap_words("データファイル", "- ", "  ", 8, Columns{}),
            (Lines{"- データ", "  ファイ", "  ル"}));
  // Spaces alone hold no words, so not even the marker comes out.
  EXPECT_EQ(wrap_words("   ", "- ", "  ", 8, Columns{}), Lines{});
}

// Curly quotes drawn wide in Chinese: a line of them is shorter.
TEST(Wrap, CountsAmbiguousQuotesAsWideWhenAsked) {
  const std::string words = "显示“Done!”后";
  // 4 + 7 = 11 columns fit exactly, leaving 后 for the next line.
  EXPECT_EQ(wrap_words(words, "", "", 11, Columns{}), (Lines{"显示“Done!”", "后"}));
  // Now 4 + 9 = 13 is too wide, and the opening quote may not end a line, so the whole quotation
  // moves down, where 9 + 2 = 11 has room for 后.
  EXPECT_EQ(wrap_words(words, "", "", 11, Columns{true}), (Lines{"显示", "“Done!”后"}));
}

}  // namespace
}  // namespace tobrevin
