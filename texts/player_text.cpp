// The text maker: the guide read line by line for one text, each part
// marked for it gathered, wrapped and written with its system's line ends.
#include "texts/player_text.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace tobrevin {
namespace {

// Turns a guide in a small subset of Markdown into one plain text. make_text sets up a Maker for
// the kind asked for and feeds it the guide's lines in order; marks switch its `on` flag, and
// lines read while it is on are gathered into a block or written at once. A block is wrapped and
// written only when flush is called, so whatever starts a new part has to flush first. Beside the
// bytes, the Maker records steps that describe the structure without the translated wording.
// compare_guides makes the same texts from two guides and compares those steps. The first fault
// ends the reading, and no bytes are returned then.
constexpr std::size_t WIDTH = 72;
const char* const BYTE_ORDER_MARK = "\xEF\xBB\xBF";

struct KindName {
  TextKind kind;
  const char* name;
};
// make_text splits these names at the hyphen into system and edition, and marks in the guides use
// the same words, so a new name has to keep the form system-edition, or be a single word with no
// edition.
constexpr KindName KINDS[] = {
    {TextKind::WindowsZip, "windows-zip"}, {TextKind::WindowsKit, "windows-kit"},
    {TextKind::DosZip, "dos-zip"},         {TextKind::DosKit, "dos-kit"},
    {TextKind::LinuxKit, "linux-kit"},     {TextKind::Publisher, "publisher"},
};

// The conditions a mark may set, in the order compare_guides counts them.
const char* const CONDITIONS[] = {"reversible", "title", "notes", "link"};

bool is_ascii(const std::string& text) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
  // less than 0x80.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool is_blank(const std::string& line) {
  return line.find_first_not_of(' ') == std::string::npos;
}

// The leading spaces of `line`.
std::size_t indent_of(const std::string& line) {
  const std::size_t at = line.find_first_not_of(' ');
  // A line of spaces alone gives its full length, so callers test the result against the size
  // before they index with it.
  return at == std::string::npos ? line.size() : at;
}

// A code line with its tabs turned into spaces, to the next multiple of 8.
std::string untab(const std::string& line) {
  std::string out;
  for (const char c : line) {
    if (c == '\t') {
      // Adds one space before testing, so a tab already at a multiple of 8 still moves on: after 3
      // characters it adds 5 spaces, after 8 it adds 8.
      do out += ' ';
      while (out.size() % 8 != 0);
    } else {
      out += c;
    }
  }
  return out;
}


// The words of `text` between its spaces.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = text.find_first_not_of(' ');
  while (at != std::string::npos) {
    const std::size_t end = text.find(' ', at);
    words.push_back(text.substr(at, end == std::string::npos ? end : end - at));
    at = end == std::string::npos ? end : text.find_first_not_of(' ', end);
  }
  return words;
}

// The maker's state while it reads one guide for one text.
struct Maker {
  explicit Maker(const TextRequest& asked) : request(asked) {}

  const TextRequest& request;
  std::string system;   // windows, dos, linux or publisher
  std::string edition;  // zip, kit or empty
  std::string line_end;
  std::set<std::string> valid;  // the names a mark may hold in this guide
  std::string fault;
  int number = 0;  // of the guide's line being read
  // Off until a mark turns it on, so whatever stands before the first mark goes into no text.
  bool on = false;
  bool in_code = false;
  std::string code_indent;
  std::size_t fence_indent = 0;
  // Empty lines to write before the next line. They stay pending until put is called, so the text
  // never ends with them.
  int owed = 0;
  int written = 0;
  std::string out;
  bool gathering = false;
  std::string block;
  std::string block_first;
  std::string block_indent;
  std::vector<TextStep> steps;

  // Keeps the first fault only, as later ones may follow from it. It does not stop the work on the
  // current line; make_text looks at `fault` after each line. The false it returns lets condition
  // fail in one statement.
  bool fail(const std::string& why) {
    if (fault.empty()) fault = "line " + std::to_string(number) + ": " + why;
    return false;
  }

  // The value of @name@, or null for a name there is none of.
  const std::string* value_of(const std::string& name) const {
    const TextValues& v = request.values;
    const struct {
      const char* name;
      const std::string& value;
    } values[] = {{"VERSION", v.version},       {"OLD_SIZE", v.old_size},
                  {"OLD_SHA256", v.old_sha256}, {"NEW_SIZE", v.new_size},
                  {"NEW_SHA256", v.new_sha256}, {"TITLE", v.title},
                  {"NOTES", v.notes},           {"LINK", v.link},
                  {"LANGUAGE", v.language},     {"LANGUAGE_NAME", v.language_name}};
    for (const auto& value : values) {
      if (name == value.name) return &value.value;
    }
    return nullptr;
  }

  // `text` with each @NAME@ replaced by its value, read once, so that no
  // value is read again; the names go into `names`.
  std::string substituted(const std::string& text, std::set<std::string>* names) {
    std::string result;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t open = text.find('@', at);
      if (open == std::string::npos) break;
      const std::size_t close = text.find('@', open + 1);
      if (close == std::string::npos) break;
      const std::string name = text.substr(open + 1, close - open - 1);
      const bool is_name = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
               c == '_';
      });
      if (!is_name) {
        // Not a name, so the closing @ is kept as a possible opening one: in "a@b @VERSION@" the
        // first pair encloses "b ", and the search resumes at the second @, which then opens
        // VERSION.
        result += text.substr(at, close - at);
        at = close;
        continue;
      }
      const std::string* value = value_of(name);
      if (value == nullptr) {
        fail("no value is called @" + name + "@");
      } else if (value->empty()) {
        fail("@" + name + "@ has no value in this text (a mark with if: would hold it only when it has)");
      } else if (name == "NOTES") {
        fail("@NOTES@ stands alone as a paragraph");
      }
      if (names != nullptr) names->insert("@" + name + "@");
      result += text.substr(at, open - at) + (value != nullptr ? *value : "");
      at = close + 1;
    }
    return result + text.substr(at);
  }

  // The names of `names`, one string.
  static std::string joined(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
    return text;
  }

  // The names come from a set, sorted and without repeats, so a translation may use the same
  // values in another order within a sentence and still give an equal step.
  void step(const std::string& kind, const std::string& detail,
            const std::set<std::string>& names) {
    std::string full = detail;
    if (!names.empty()) {
      if (!full.empty()) full += ' ';
      full += joined(names);
    }
    steps.push_back({kind, full});
  }

  // Writes one line, after the empty lines owed.
  void put(const std::string& line) {
    if (system == "dos" && !is_ascii(line)) fail("not plain ASCII, as a DOS text must be: " + line);
    // Nothing is owed before the first line, so a text never starts with empty lines.
    if (written > 0) {
      for (int i = 0; i < owed; ++i) out += line_end;
    }
    owed = 0;
    out += line + line_end;
    ++written;
  }

  // Takes the larger debt, not the sum: a blank line in the guide owes 1 and a section heading
  // then owes 2, which gives 2 empty lines, not 3. Several blank lines in a row likewise give one.
  void owe(int n) { owed = std::max(owed, n); }

  // Puts the heading `text`, then a rule of `mark` as wide as it, then owes
  // the empty line after them.
  void underlined(const std::string& text, char mark) {
    put(text);
    put(std::string(width_of(text, request.columns), mark));
    owe(1);
  }

  // Markdown's code marks gone; any other mark is refused.
  std::string plain(std::string words) {
    // A | or > is refused only as the first character after the spaces, where it would start a
    // table or a quotation; elsewhere it is ordinary text.
    const std::size_t lead = indent_of(words);
    if (words.find("**") != std::string::npos || words.find("](") != std::string::npos ||
        (lead < words.size() && (words[lead] == '|' || words[lead] == '>'))) {
      fail("Markdown the maker does not take: " + words);
    }
    words.erase(std::remove(words.begin(), words.end(), '`'), words.end());
    return words;
  }

  void begin_block(const std::string& first, const std::string& indent, const std::string& words) {
    flush();
    block = words;
    block_first = first;
    block_indent = indent;
    gathering = true;
  }

  // Writes the block gathered so far, wrapped; the publisher's notes line
  // by line.
  void flush() {
    if (!gathering) return;
    gathering = false;
    // Marks are removed before values are put in, so a value that holds a backtick or ** is
    // neither changed nor refused.
    std::string words = plain(block);
    const std::size_t from = words.find_first_not_of(' ');
    const std::size_t to = words.find_last_not_of(' ');
    if (from != std::string::npos && words.substr(from, to - from + 1) == "@NOTES@" &&
        block_first.empty()) {
      // The notes skip both plain and substituted, so a backtick or an @ in them is written as it
      // stands.
      write_notes();
      return;
    }
    std::set<std::string> names;
    words = substituted(words, &names);
    // The marker goes into the step, "-" or "1.", so a translation has to number its items as the
    // English guide does. A first indent of spaces alone, as an outcome's meaning has, gives an
    // empty marker and is recorded only when it uses values.
    const std::string marker = block_first.empty() ? "" : block_first.substr(0, block_first.find(' '));
    if (block_first.empty()) {
      step("paragraph", "", names);
    } else if (!is_blank(block_first)) {
      step("item", marker, names);
    } else if (!names.empty()) {
      step("meaning", "", names);
    }
    for (const std::string& line : wrap_words(words, block_first, block_indent, WIDTH, request.columns)) {
      put(line);
    }
  }

  // The notes, each line wrapped on its own, empty lines kept but never two
  // in a row.
  void write_notes() {
    const std::string& notes = request.values.notes;
    if (notes.empty()) {
      fail("@NOTES@ has no value in this text (a mark with if: notes would hold it only when it has)");
      return;
    }
    steps.push_back({"notes", ""});
    for (const std::string& line : lines_of(notes)) {
      if (is_blank(line)) {
        owe(1);
        continue;
      }
      for (const std::string& part : wrap_words(line, "", "", WIDTH, request.columns)) put(part);
    }
  }

  // Whether the mark's condition `word` holds.
  bool condition(const std::string& word, bool& holds) {
    const TextValues& v = request.values;
    if (word == "reversible") holds = v.reversible;
    else if (word == "title") holds = !v.title.empty();
    else if (word == "notes") holds = !v.notes.empty();
    else if (word == "link") holds = !v.link.empty();
    else return fail("unknown condition '" + word + "'");
    return true;
  }

  // Reads a mark: whether the lines after it are for this text.
  void read_mark(const std::string& line) {
    bool named = false, matched = false, in_conditions = false, negate = false, holds = true;
    // Drops the 10 characters of "<!-- for: " and the 4 of " -->". Names are alternatives and
    // conditions must all hold: "windows dos if: title not link" is for either system, when there
    // is a title and no link.
    for (const std::string& word : words_of(line.substr(10, line.size() - 10 - 4))) {
      if (word == "if:") {
        in_conditions = true;
        continue;
      }
      if (in_conditions) {
        if (word == "not") {
          negate = true;
          continue;
        }
        bool value = false;
        if (!condition(word, value)) return;
        holds = holds && (value != negate);
        // A "not" covers only the condition right after it.
        negate = false;
        continue;
      }
      if (valid.count(word) == 0) {
        fail("unknown mark '" + word + "'");
        return;
      }
      named = true;
      const std::string own = name_of(request.kind);
      // "all" leaves out the publisher's text, which has to be named. "none" is a valid name that
      // matches nothing, so it turns the lines after it off for every text.
      if ((word == "all" && system != "publisher") || word == own || word == system ||
          (!edition.empty() && word == edition)) {
        matched = true;
      }
    }
    if (!named) fail("a mark that names no text");
    if (negate) fail("'not' ends the mark");
    on = matched && holds;
  }

  void read(const std::string& raw) {
    ++number;
    std::string line = raw;
    // The length test keeps the two ends from sharing a space: "<!-- for: -->" has 13 characters,
    // and read_mark's size - 14 would wrap round. Marks are looked for before anything else, so
    // they also work inside a code block, and they do not end a paragraph.
    if (starts_with(line, "<!-- for: ") && line.size() >= 14 &&
        line.compare(line.size() - 4, 4, " -->") == 0) {
      read_mark(line);
      return;
    }
    if (on && (line.find("<!--") != std::string::npos || line.find("-->") != std::string::npos)) {
      fail("a comment that is not a mark");
      return;
    }
    if (on && request.language == "en" && !is_ascii(line)) {
      fail("not plain ASCII, as the English guide must be: " + line);
      return;
    }
    const std::size_t lead = indent_of(line);
    // Fences are followed even while `on` is false, so that lines inside a skipped code block are
    // not taken for blank lines or headings. Anything after the three backticks is ignored.
    if (line.compare(lead, 3, "```") == 0) {
      if (in_code) {
        in_code = false;
        if (on) owe(1);
      } else {
        in_code = true;
        if (on) {
          flush();
          owe(1);
          fence_indent = lead;
          code_indent = std::string(4 + lead, ' ');
        }
      }
      return;
    }
    if (in_code) {
      if (!on) return;
      // Removes the fence's own indent, so code inside a list item keeps only its inner indent.
      // The min gives an empty string for a line shorter than that indent, where substr would
      // throw.
      const std::string code = untab(line.substr(std::min(fence_indent, line.size())));
      std::set<std::string> names;
      // Recorded before values are put in, so a translation has to repeat code exactly, its @NAME@
      // parts included.
      step("code", code, names);
      put(line.empty() ? "" : code_indent + substituted(code, nullptr));
      return;
    }
    if (is_blank(line)) {
      // Flushed even when `on` is false: a mark may have turned the text off while a paragraph was
      // still being gathered, and later words would otherwise join it.
      flush();
      if (on) owe(1);
      return;
    }
    // Skipped lines leave the gathered block open, so marks can vary single lines in the middle of
    // a paragraph.
    if (!on) return;
    if (starts_with(line, "# ") || starts_with(line, "## ")) {
      flush();
      const bool title = line[1] == ' ';
      if (!title) owe(2);
      std::set<std::string> names;
      const std::string text = substituted(plain(line.substr(title ? 2 : 3)), &names);
      step(title ? "title" : "section", "", names);
      underlined(text, title ? '=' : '-');
      return;
    }
    if (line[0] == '#') {
      fail("only # and ## headings are taken");
      return;
    }
    // An outcome is a list item that is one code span and a trailing backslash: "- `Done!`\" has
    // 10 characters and gives the 5 of "Done!". The search from 3 makes sure that the span's
    // closing backtick is the one before the backslash. The term is written unwrapped and recorded
    // as it stands, so translations must keep it, while the block begun after it takes the meaning
    // from the indented lines.
    if (starts_with(line, "- `") && line.size() > 5 &&
        line.compare(line.size() - 2, 2, "`\\") == 0 &&
        line.find('`', 3) == line.size() - 2) {
      flush();
      const std::string term = line.substr(3, line.size() - 5);
      std::set<std::string> names;
      const std::string shown = substituted(term, &names);
      step("outcome", term, names);
      put(shown);
      begin_block("    ", "    ", "");
      return;
    }
    std::size_t digits = 0;
    while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
    if (digits > 0 && line.compare(digits, 2, ". ") == 0) {
      // Later lines are indented by the marker's width, so those of "12. " start 4 columns in,
      // under the item's words.
      begin_block(line.substr(0, digits + 2), std::string(digits + 2, ' '), line.substr(digits + 2));
      return;
    }
    if (starts_with(line, "- ")) {
      begin_block("- ", "  ", line.substr(2));
      return;
    }
    if (line[0] == ' ') {
      // A blank line or a code block has ended the item by then, so an item cannot go on with a
      // second paragraph.
      if (!gathering) {
        fail("an indented line outside a list");
        return;
      }
      block += " " + line.substr(lead);
      return;
    }
    if (gathering) {
      block += " " + line;
    } else {
      begin_block("", "", line);
    }
  }
};

}  // namespace

// Gives an empty string for a kind that is not in the table.
const char* name_of(TextKind kind) {
  for (const KindName& entry : KINDS) {
    if (entry.kind == kind) return entry.name;
  }
  return "";
}

// Leaves `kind` untouched when the name is unknown.
bool text_kind_of(const std::string& name, TextKind& kind) {
  for (const KindName& entry : KINDS) {
    if (name == entry.name) {
      kind = entry.kind;
      return true;
    }
  }
  return false;
}

// Decides both which texts make_text agrees to make and which names a mark may hold in a guide of
// that language.
std::vector<TextKind> texts_of_language(const std::string& language) {
  if (language == "en") {
    return {TextKind::WindowsZip, TextKind::WindowsKit, TextKind::DosZip,
            TextKind::DosKit,     TextKind::LinuxKit,   TextKind::Publisher};
  }
  return {TextKind::WindowsKit, TextKind::LinuxKit};
}

MadeText make_text(const std::string& guide, const TextRequest& request) {
  Maker maker(request);
  const std::string name = name_of(request.kind);
  maker.system = name.substr(0, name.find('-'));
  maker.edition = name.find('-') == std::string::npos ? "" : name.substr(name.find('-') + 1);
  maker.line_end = maker.system == "windows" || maker.system == "dos" ? "\r\n" : "\n";
  const std::vector<TextKind> kinds = texts_of_language(request.language);
  MadeText made;
  if (std::find(kinds.begin(), kinds.end(), request.kind) == kinds.end()) {
    made.fault = "the guide in " + request.language + " gives no " + name + " text";
    return made;
  }
  // Built from the language's own texts, so a translation, which gives only the two kits, fails on
  // a mark such as "dos" or "zip" instead of silently losing the lines after it.
  maker.valid = {"all", "none", "kit"};
  for (const TextKind kind : kinds) {
    const std::string own = name_of(kind);
    maker.valid.insert(own);
    maker.valid.insert(own.substr(0, own.find('-')));
    if (own.find('-') != std::string::npos) maker.valid.insert(own.substr(own.find('-') + 1));
  }
  for (const std::string& line : lines_of(guide)) {
    maker.read(line);
    if (!maker.fault.empty()) break;
  }
  if (maker.fault.empty()) {
    if (maker.in_code) maker.fail("a code block is not closed");
    // The last block has no blank line after it to write it, and it has to be written before the
    // count of lines is tested.
    maker.flush();
    if (maker.written == 0) maker.fail("nothing is marked for '" + name + "'");
  }
  if (!maker.fault.empty()) {
    made.fault = maker.fault;
    return made;
  }
  made.made = true;
  made.steps = std::move(maker.steps);
  // The mark tells Windows programs that the text is UTF-8; plain ASCII reads the same without it.
  made.bytes = maker.system == "windows" && !is_ascii(maker.out) ? BYTE_ORDER_MARK + maker.out
                                                                  : maker.out;
  return made;
}

// Returns "" when both guides give the same steps for every text of the language under every set
// of conditions, or else the first difference. Comparing the English guide with itself still has a
// use, as it shows that each of its texts can be made.
std::string compare_guides(const std::string& english, const std::string& other,
                           const std::string& language) {
  const std::size_t count = std::size(CONDITIONS);
  for (const TextKind kind : texts_of_language(language)) {
    // Each bit of `set` is one condition, 16 sets in all. The bits tested below must keep the
    // order of CONDITIONS, or the message would name the wrong ones: 5 is "reversible, not title,
    // notes, not link".
    for (unsigned set = 0; set < (1u << count); ++set) {
      TextRequest request;
      request.kind = kind;
      TextValues& v = request.values;
      v.version = "1.2.0";
      v.old_size = "20480";
      v.old_sha256 = std::string(64, 'a');
      v.new_size = "24576";
      v.new_sha256 = std::string(64, 'b');
      v.language = language;
      v.language_name = "the language";
      v.reversible = (set & 1u) != 0;
      v.title = (set & 2u) != 0 ? "A title" : "";
      v.notes = (set & 4u) != 0 ? "A note.\n" : "";
      v.link = (set & 8u) != 0 ? "https://example.org/" : "";
      std::string conditions;
      for (std::size_t i = 0; i < count; ++i) {
        conditions += std::string(i > 0 ? ", " : "") + ((set >> i & 1u) != 0 ? "" : "not ") +
                      CONDITIONS[i];
      }
      const std::string where = std::string(name_of(kind)) + " (" + conditions + ")";
      request.language = "en";
      const MadeText ours = make_text(english, request);
      if (!ours.made) return "the English guide, " + where + ": " + ours.fault;
      request.language = language;
      const MadeText theirs = make_text(other, request);
      if (!theirs.made) return "the guide in " + language + ", " + where + ": " + theirs.fault;
      const std::size_t steps = std::min(ours.steps.size(), theirs.steps.size());
      // Goes one round past the shorter list, so a guide that stops early is reported too: with 5
      // steps against 7, the round for step 6 sets "the end" against the longer guide's step.
      for (std::size_t i = 0; i <= steps; ++i) {
        if (i == steps && ours.steps.size() == theirs.steps.size()) break;
        const auto describe = [&](const MadeText& text) {
          return i < text.steps.size() ? text.steps[i].kind + " '" + text.steps[i].detail + "'"
                                       : std::string("the end");
        };
        if (i == steps || !(ours.steps[i] == theirs.steps[i])) {
          return "the guide in " + language + ", " + where + ", step " + std::to_string(i + 1) +
                 ": " + describe(theirs) + " where the English guide has " + describe(ours);
        }
      }
    }
  }
  return "";
}

}  // namespace tobrevin
