// Lines, columns and line breaks of UTF-8 text: a small table of the wide
// ranges of Unicode's East Asian Width, and of the punctuation that
// Japanese and Chinese keep off a line's start or end.
#include "texts/wrap.h"

#include <algorithm>

namespace tobrevin {
namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// The characters that East Asian Width calls wide or full-width, as
// ranges: Hangul jamo, CJK radicals to the ideographic punctuation, kana
// and the CJK blocks, Hangul syllables, compatibility ideographs, vertical
// and small forms, full-width forms, and the supplementary ideographs.
constexpr Range WIDE[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},   {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

// Punctuation of ambiguous width that Japanese and Chinese fonts draw wide:
// the middle dot, the dashes, the curly quotes, the two-dot and three-dot
// leaders.
constexpr char32_t AMBIGUOUS[] = {0x00B7, 0x2014, 0x2015, 0x2018, 0x2019,
                                  0x201C, 0x201D, 0x2025, 0x2026};

// What may not start a line: closing brackets and quotes, commas, stops,
// colons, the marks of a question or an exclamation, the prolonged-sound
// mark, iteration marks and small kana, in their ASCII, full-width and
// half-width forms.
constexpr char32_t NO_START[] = {
    ')',    ']',    '}',    ',',    '.',    ':',    ';',    '!',    '?',    '%',    0x2019,
    0x201D, 0x2025, 0x2026, 0x3001, 0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011,
    0x3015, 0x3017, 0x3019, 0x301F, 0x303B, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063,
    0x3083, 0x3085, 0x3087, 0x308E, 0x3095, 0x3096, 0x309B, 0x309C, 0x309D, 0x309E, 0x30A1,
    0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6,
    0x30FB, 0x30FC, 0x30FD, 0x30FE, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B,
    0xFF1F, 0xFF3D, 0xFF5D, 0xFF60, 0xFF61, 0xFF63, 0xFF64, 0xFF65, 0xFF70,
};

// What may not end a line: opening brackets and quotes.
constexpr char32_t NO_END[] = {'(',    '[',    '{',    0x2018, 0x201C, 0x3008, 0x300A,
                               0x300C, 0x300E, 0x3010, 0x3014, 0x3016, 0x3018, 0x301D,
                               0xFF08, 0xFF3B, 0xFF5B, 0xFF5F, 0xFF62};

template <std::size_t N>
bool holds(const char32_t (&points)[N], char32_t point) {
  return std::find(std::begin(points), std::end(points), point) != std::end(points);
}

bool is_wide(char32_t point) {
  for (const Range& range : WIDE) {
    if (point >= range.first && point <= range.last) return true;
  }
  return false;
}

// One code point read from `text` at `at`, which moves past it; false at a
// byte that starts no valid sequence.
bool next_point(const std::string& text, std::size_t& at, char32_t& point) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  int more = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    point = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    point = lead & 0x1F, more = 1, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    point = lead & 0x0F, more = 2, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    point = lead & 0x07, more = 3, least = 0x10000;
  } else {
    return false;
  }
  if (text.size() - at - 1 < static_cast<std::size_t>(more)) return false;
  for (int i = 1; i <= more; ++i) {
    const unsigned char next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) return false;
    point = point << 6 | (next & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
  at += static_cast<std::size_t>(more) + 1;
  return true;
}

// A piece that no line breaks: its text, its columns, and whether a space
// stood before it.
struct Piece {
  std::string text;
  std::size_t width = 0;
  bool after_space = false;
};

}  // namespace

bool is_utf8(const std::string& text) {
  char32_t point = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (!next_point(text, at, point)) return false;
  }
  return true;
}

std::vector<char32_t> code_points_of(const std::string& text) {
  std::vector<char32_t> points;
  char32_t point = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (!next_point(text, at, point)) {
      point = 0xFFFD;
      ++at;
    }
    points.push_back(point);
  }
  return points;
}

std::string utf8_of(char32_t point) {
  std::string bytes;
  if (point < 0x80) {
    bytes += static_cast<char>(point);
  } else if (point < 0x800) {
    bytes += static_cast<char>(0xC0 | point >> 6);
    bytes += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    bytes += static_cast<char>(0xE0 | point >> 12);
    bytes += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    bytes += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | point >> 18);
    bytes += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    bytes += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    bytes += static_cast<char>(0x80 | (point & 0x3F));
  }
  return bytes;
}

int columns_of(char32_t point, const Columns& columns) {
  if (is_wide(point)) return 2;
  if (columns.wide_ambiguous && holds(AMBIGUOUS, point)) return 2;
  return 1;
}

std::size_t width_of(const std::string& text, const Columns& columns) {
  std::size_t width = 0;
  for (const char32_t point : code_points_of(text)) {
    width += static_cast<std::size_t>(columns_of(point, columns));
  }
  return width;
}

std::vector<std::string> wrap_words(const std::string& words, const std::string& first,
                                    const std::string& indent, std::size_t width,
                                    const Columns& columns) {
  // The pieces, each ended by a space or by a place between two
  // characters where a line may break.
  std::vector<Piece> pieces;
  bool space = false;
  char32_t previous = 0;
  for (const char32_t point : code_points_of(words)) {
    if (point == ' ') {
      space = true;
      continue;
    }
    const bool wide_pair =
        columns_of(previous, columns) == 2 || columns_of(point, columns) == 2;
    const bool breaks = pieces.empty() || space ||
                        (wide_pair && !holds(NO_START, point) && !holds(NO_END, previous));
    if (breaks) {
      pieces.push_back(Piece{});
      pieces.back().after_space = space;
    }
    pieces.back().text += utf8_of(point);
    pieces.back().width += static_cast<std::size_t>(columns_of(point, columns));
    previous = point;
    space = false;
  }

  std::vector<std::string> lines;
  std::string line = first;
  std::size_t line_width = width_of(first, columns);
  bool empty = true;
  for (const Piece& piece : pieces) {
    const std::size_t gap = piece.after_space ? 1 : 0;
    if (!empty && line_width + gap + piece.width > width) {
      lines.push_back(line);
      line = indent + piece.text;
      line_width = width_of(indent, columns) + piece.width;
    } else {
      if (!empty && gap > 0) line += ' ';
      line += piece.text;
      line_width += (empty ? 0 : gap) + piece.width;
    }
    empty = false;
  }
  if (!empty) lines.push_back(line);
  return lines;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

}  // namespace tobrevin
