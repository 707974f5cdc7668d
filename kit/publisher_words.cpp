// Judging the publisher's words: UTF-8 decoding by the texts' own
// (texts/wrap.h), a list of the characters no text may hold, and the
// shape of an http or https address.
#include "kit/publisher_words.h"

#include <cstdio>

#include "in_memory/data_file.h"
#include "platform/input_files.h"
#include "texts/wrap.h"

namespace tobrevin {
namespace {

// Decides whether a title, a notes file and a link may go into a kit, and words the reason when
// one may not. Titles and notes are checked as UTF-8 first, then searched by code point through
// control_character_in, which relies on is_control and code_of; links are checked byte by byte.
// Each judge stops at the first thing wrong and puts it in `why`, which is left alone on success.
bool is_control(char32_t point, bool lines_allowed) {
  // Decided first, because LF lies below 0x20 and the range test would refuse it even where lines
  // are allowed.
  if (point == '\n') return !lines_allowed;
  return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029 ||
         point == 0xFEFF || point == 0x200E || point == 0x200F ||
         (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069) ||
         point == 0x061C;
}

// Pads to at least four digits, so LF gives U+000A; a longer code point simply prints wider.
std::string code_of(char32_t point) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(point));
  return text;
}

}  // namespace

std::string control_character_in(const std::string& text, bool lines_allowed) {
  for (const char32_t point : code_points_of(text)) {
    if (is_control(point, lines_allowed)) return code_of(point);
  }
  return "";
}

// Bytes from 0x80 up fail whether char is signed or not: as negative values they are below 0x20,
// as positive ones above 0x7E. Empty text passes.
bool is_plain_ascii(const std::string& text) {
  for (const char c : text) {
    if (c != '\n' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

bool no_words(const PublisherWords& words) {
  return words.title.empty() && words.notes.empty() && words.link.empty();
}

bool judge_title(const std::string& title, std::string& why) {
  if (title.empty()) {
    why = "empty";
    return false;
  }
  if (!is_utf8(title)) {
    why = "not UTF-8 text";
    return false;
  }
  const std::string control = control_character_in(title, false);
  if (!control.empty()) {
    why = "holds a control character (" + control + "), which no text can show safely";
    return false;
  }
  // Counts code points, not bytes: eighty Japanese characters fit, though they take 240 bytes.
  if (code_points_of(title).size() > MOST_TITLE_CHARACTERS) {
    why = "longer than " + std::to_string(MOST_TITLE_CHARACTERS) + " characters";
    return false;
  }
  return true;
}

bool read_notes(const std::string& path, std::string& notes, std::string& why) {
  Bytes bytes;
  // The limit applies to the file as stored, so a byte-order mark, CRs and spaces dropped later
  // still count.
  switch (read_input_file("", path, MOST_NOTES_BYTES, bytes)) {
    case InputRead::Read:
      break;
    case InputRead::Missing:
    case InputRead::Unreadable:
      why = "cannot be read";
      return false;
    case InputRead::Link:
    case InputRead::NotAFile:
      why = "not a regular file";
      return false;
    case InputRead::TooLarge:
      why = "larger than " + std::to_string(MOST_NOTES_BYTES) + " bytes";
      return false;
  }
  std::string text(bytes.begin(), bytes.end());
  // Must come before the search for control characters, which refuses U+FEFF.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  if (!is_utf8(text)) {
    why = "not UTF-8 text";
    return false;
  }
  // The lines, with CR LF as LF and each line's last spaces dropped.
  std::string joined;
  std::size_t number = 0;
  for (std::string line : lines_of(text)) {
    ++number;
    const std::string control = control_character_in(line, false);
    if (!control.empty()) {
      why = "holds a control character (" + control + ") on line " + std::to_string(number) +
            ", which no text can show safely";
      return false;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // A line of spaces alone is empty by now, so a file of such lines joins to nothing but LFs and
    // is refused below.
    joined += line + "\n";
  }
  // Without the empty lines at either end.
  const std::size_t first = joined.find_first_not_of('\n');
  if (first == std::string::npos) {
    why = "holds no text";
    return false;
  }
  // For two LFs, "New maps.", two LFs, "Fixed." and two LFs, first is 2 and the last kept index
  // 18, so 17 characters stay, the inner empty line among them.
  joined = joined.substr(first, joined.find_last_not_of('\n') - first + 1);
  // Starts at one because the last line has no LF after it: 40 LFs mean 41 lines, one too many.
  std::size_t kept = 1;
  for (const char c : joined) kept += c == '\n' ? 1 : 0;
  if (kept > MOST_NOTES_LINES) {
    why = "more than " + std::to_string(MOST_NOTES_LINES) + " lines";
    return false;
  }
  notes = joined;
  return true;
}

bool judge_link(const std::string& link, std::string& why) {
  const std::string http = "http://";
  const std::string https = "https://";
  // Both the verdict and the place where the host starts: 8 for https, 7 for http, 0 for neither.
  // The comparison is exact, so an upper-case scheme is refused.
  const std::size_t scheme = link.compare(0, https.size(), https) == 0  ? https.size()
                             : link.compare(0, http.size(), http) == 0 ? http.size()
                                                                        : 0;
  if (scheme == 0) {
    why = "not an http:// or https:// address";
    return false;
  }
  if (link.size() > MOST_LINK_BYTES) {
    why = "longer than " + std::to_string(MOST_LINK_BYTES) + " characters";
    return false;
  }
  for (const char c : link) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || std::string("\"<>\\^`{|}").find(c) != std::string::npos) {
      char shown[16];
      // A printable character is quoted as itself; a space, control or non-ASCII byte is given in
      // hex, since it would not show clearly in the message.
      if (byte > 0x20 && byte < 0x7F) {
        std::snprintf(shown, sizeof shown, "'%c'", c);
      } else {
        std::snprintf(shown, sizeof shown, "byte 0x%02x", static_cast<unsigned>(byte));
      }
      why = std::string("holds ") + shown +
            ", which an address may not hold as it is (write it %-encoded)";
      return false;
    }
  }
  const char first = link[scheme];
  // With nothing after the scheme, first is the terminating null that a string gives at its own
  // size, so reading it above is allowed.
  if (scheme == link.size() || first == '/' || first == '?' || first == '#') {
    why = "names no host";
    return false;
  }
  return true;
}

}  // namespace tobrevin
