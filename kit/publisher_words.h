// The publisher's own words for a kit (tobrevin-kit --title, --notes,
// --link): judged before anything is made, so that only what every text
// and the page can show safely goes in, and always the same bytes for the
// same options.
#pragma once

#include <string>

#include "in_memory/page_slot.h"

namespace tobrevin {

// The most each may hold: a title of one line, notes of a few lines, a link.
constexpr std::size_t MOST_TITLE_CHARACTERS = 80;
constexpr std::size_t MOST_NOTES_BYTES = 4096;
constexpr std::size_t MOST_NOTES_LINES = 40;
constexpr std::size_t MOST_LINK_BYTES = 512;

// Whether `title` may be the kit's title: UTF-8, not empty, at most
// MOST_TITLE_CHARACTERS characters, with no control character (see
// control_character_in). False with `why` saying what is wrong.
bool judge_title(const std::string& title, std::string& why);

// Reads the notes file `path` (a regular file, at most MOST_NOTES_BYTES,
// never a FIFO waited on) into `notes`: UTF-8 text of at most
// MOST_NOTES_LINES lines, with no control character but the line ends,
// LF or CR LF, and a byte-order mark at its start, which are dropped with
// the empty lines at either end and the spaces at each line's end. The
// lines are joined by LF, with none after the last. False with `why`
// saying what is wrong.
bool read_notes(const std::string& path, std::string& notes, std::string& why);

// Whether `link` may be the kit's link: http:// or https://, a host, and
// only the printable ASCII characters that an address may hold (no space,
// quote, angle bracket, backslash, caret, backtick, brace or bar), at most
// MOST_LINK_BYTES. False with `why` saying what is wrong.
bool judge_link(const std::string& link, std::string& why);

// The first control character of the UTF-8 `text` as "U+XXXX", or empty
// when it has none: C0 and C1 controls and DEL (LF too unless
// `lines_allowed`), the line and paragraph separators, a byte-order mark,
// and the marks, embeddings, overrides and isolates that reorder how
// right-to-left and left-to-right text is shown.
std::string control_character_in(const std::string& text, bool lines_allowed);

// Whether every byte of `text` is printable ASCII or LF.
bool is_plain_ascii(const std::string& text);

// Whether none of the words is given.
bool no_words(const PublisherWords& words);

}  // namespace tobrevin
