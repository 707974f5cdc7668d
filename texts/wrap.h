// Lines of a player's text in any of its languages: a text split at its
// line ends, the width of UTF-8 text in a plain-text editor's columns, and
// greedy wrapping that breaks at spaces and, in Japanese and Chinese,
// between wide characters, never putting closing punctuation at a line's
// start. Standard library only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tobrevin {

// How the characters of a text are counted.
struct Columns {
  // East Asian punctuation of ambiguous width (curly quotes, the ellipsis,
  // the dash) counted as two columns, as Japanese and Chinese fonts draw
  // them; one column otherwise.
  bool wide_ambiguous = false;
};

// Whether `text` is valid UTF-8 (no overlong forms, surrogates or values
// past U+10FFFF).
bool is_utf8(const std::string& text);

// The code points of `text`, which must be valid UTF-8.
std::vector<char32_t> code_points_of(const std::string& text);

// `point` in UTF-8.
std::string utf8_of(char32_t point);

// The lines of `text`, without their line ends (LF or CR LF); none after
// a last line end. Plain string work, with no stream: the kit's own calls
// stay those of its files.
std::vector<std::string> lines_of(const std::string& text);

// The columns that `point` takes: two for wide and full-width characters
// (CJK ideographs, kana, Hangul, full-width forms), one for the rest.
int columns_of(char32_t point, const Columns& columns);

// The columns that the valid UTF-8 `text` takes.
std::size_t width_of(const std::string& text, const Columns& columns);

// `words` wrapped greedily into lines of at most `width` columns: the first
// line begins with `first`, every later one with `indent`. A run of spaces
// is one place to break and is dropped there (as is a space at either
// end); between two non-space characters a line may break where either is
// wide, unless the second may not start a line (closing brackets and
// quotes, the ideographic comma and full stop, small kana...) or the first
// may not end one (opening brackets and quotes). A piece that fits on no
// line stands alone on its own, past the width. No words, no lines.
std::vector<std::string> wrap_words(const std::string& words, const std::string& first,
                                    const std::string& indent, std::size_t width,
                                    const Columns& columns);

}  // namespace tobrevin
