// The one text maker: every text a player or a publisher is given, made
// from a guide (docs/players.md, or a translation of it beside it) with
// the values of one release or one kit in it. The release's build runs it
// for the zips' texts, and tobrevin-kit at run time for its own texts.
// The same guide and values always give the same bytes.
//
// What a guide may hold, and what each becomes:
//   <!-- for: NAME... -->   a mark: the lines up to the next mark are for the
//                           texts it names (a text, its system, zip, kit, all
//                           or none); everything before the first mark is for
//                           none. `if: WORD...` after the names holds them
//                           only when each condition holds (reversible, title,
//                           notes, link; `not` before one turns it round)
//   # Title                 the title, underlined with =
//   ## Section              two empty lines, the heading, underlined with -
//   a paragraph             wrapped
//   1. item, - item         wrapped, the lines after the first indented
//   - `line`\               the line alone, and what follows it, indented by
//                           four, on the lines below
//   ``` ... ```             each line as it stands, indented by four, its tabs
//                           as spaces
//   @NOTES@                 a paragraph of that alone: the publisher's notes,
//                           line by line, each wrapped
// Backticks are dropped, and each @NAME@ becomes its value (see TextValues).
#pragma once

#include <string>
#include <vector>

#include "texts/wrap.h"

namespace tobrevin {

// The texts a guide gives: the players' texts of the release's two zips
// and of the kit's three archives, and the kit's README for the publisher.
enum class TextKind { WindowsZip, WindowsKit, DosZip, DosKit, LinuxKit, Publisher };

// The text's name in marks and on command lines ("windows-zip", ...).
const char* name_of(TextKind kind);

// The text named `name`; false when there is none.
bool text_kind_of(const std::string& name, TextKind& kind);

// What the texts say of one release or one kit, each empty where there is
// none; the guide names them @VERSION@, @OLD_SIZE@, @OLD_SHA256@,
// @NEW_SIZE@, @NEW_SHA256@, @TITLE@, @NOTES@, @LINK@, @LANGUAGE@ and
// @LANGUAGE_NAME@.
struct TextValues {
  std::string version;
  std::string old_size;    // the release-21 file the update takes: its size in bytes
  std::string old_sha256;  // and its SHA-256
  std::string new_size;    // the release-26 file it gives
  std::string new_sha256;
  std::string title;  // the publisher's words, in UTF-8, one line
  std::string notes;  // lines ended by '\n'
  std::string link;
  std::string language;       // the tag of the players' texts' language
  std::string language_name;  // its name in English
  bool reversible = false;    // whether the conversion file can make the old file again
};

// One text to make, in one language.
struct TextRequest {
  TextKind kind = TextKind::WindowsZip;
  std::string language = "en";  // the guide's language: only English gives every text
  TextValues values;
  Columns columns;
};

// One step of a text's structure: what two guides' texts must share,
// whatever their language.
struct TextStep {
  std::string kind;    // title, section, paragraph, item, outcome, code or notes
  std::string detail;  // an item's number or dash, an outcome's line, a code line;
                       // and the @NAME@s a step holds
  bool operator==(const TextStep&) const = default;
};

// A text, or why the guide cannot give it.
struct MadeText {
  bool made = false;
  std::string fault;  // "line N: ..." when not made
  std::string bytes;  // wrapped at 72 columns, CR LF for Windows and DOS, LF
                      // for Linux and the publisher; a Windows text that is
                      // not plain ASCII starts with UTF-8's byte-order mark
  std::vector<TextStep> steps;
};

// The text `request` asks for, from `guide`. Fails on a mark or Markdown
// the maker does not take, a value the text needs and lacks, a byte that is
// not plain ASCII in the English guide or a DOS text, and a text with
// nothing marked for it.
MadeText make_text(const std::string& guide, const TextRequest& request);

// The texts a guide in `language` gives: every text in English, the
// Windows and Linux texts of the kit in the other languages.
std::vector<TextKind> texts_of_language(const std::string& language);

// Compares the guide `other`, in `language`, with the English `english`:
// each text the other gives, under every combination of the conditions,
// must have the same steps in both. Empty when they agree, else the first
// difference, or the fault of either guide.
std::string compare_guides(const std::string& english, const std::string& other,
                           const std::string& language);

}  // namespace tobrevin
