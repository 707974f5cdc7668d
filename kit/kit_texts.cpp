// The kit's values put into the guides' texts.
#include "kit/kit_texts.h"

#include "in_memory/sha256.h"
#include "kit/publisher_words.h"
#include "texts/guides.h"
#include "texts/languages.h"
#include "texts/player_text.h"

namespace tobrevin {
namespace {

// Turns the two data files' bytes and the publisher's wording into four README texts held in
// memory. make_kit_texts fills one set of values, copies it with non-ASCII words blanked for DOS,
// and passes each set to make_one, which asks one language's guide for one kind of text. A failure
// comes back as false with the fault set.
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One text, from the guide in `language`; false with `fault` naming it.
bool make_one(TextKind kind, const Language& language, const TextValues& values, Bytes& bytes,
              std::string& fault) {
  TextRequest request;
  request.kind = kind;
  request.language = language.tag;
  request.columns = language.columns;
  request.values = values;
  const MadeText made = make_text(guide_of(language.tag), request);
  if (!made.made) {
    fault = std::string("the guide in ") + language.tag + " gives no " + name_of(kind) +
            " text: " + made.fault;
    return false;
  }
  bytes = bytes_of(made.bytes);
  return true;
}

}  // namespace

bool make_kit_texts(const KitWording& wording, const Bytes& old_whole, const Bytes& given,
                    bool reversible, KitTexts& texts, std::string& fault) {
  const Language* language = find_language(wording.language);
  const Language* english = find_language("en");
  // Checked before the values are filled, because they read the tag and name through this pointer.
  if (language == nullptr) {
    fault = "unknown language '" + wording.language + "'";
    return false;
  }
  TextValues values;
  values.version = TOBREVIN_VERSION;
  values.old_size = std::to_string(old_whole.size());
  values.old_sha256 = hex_of(sha256_of(old_whole));
  values.new_size = std::to_string(given.size());
  values.new_sha256 = hex_of(sha256_of(given));
  values.title = wording.words.title;
  values.notes = wording.words.notes;
  values.link = wording.words.link;
  values.language = language->tag;
  values.language_name = language->english_name;
  values.reversible = reversible;

  // DOS shows plain ASCII alone.
  TextValues dos = values;
  // The list only grows below, so names left from an earlier call would stay in it.
  texts.left_out_of_dos.clear();
  // An empty title passes this test, so only words that were really given are listed as left out.
  if (!is_plain_ascii(dos.title)) {
    dos.title.clear();
    texts.left_out_of_dos.push_back("the title");
  }
  if (!is_plain_ascii(dos.notes)) {
    dos.notes.clear();
    texts.left_out_of_dos.push_back("the notes");
  }
  if (!is_plain_ascii(dos.link)) {
    dos.link.clear();
    texts.left_out_of_dos.push_back("the link");
  }
  // The chain stops at the first text that fails, which keeps its fault but leaves the texts made
  // before it filled in. The publisher's text is in English yet takes the full values, not the DOS
  // ones.
  return make_one(TextKind::WindowsKit, *language, values, texts.windows, fault) &&
         make_one(TextKind::DosKit, *english, dos, texts.dos, fault) &&
         make_one(TextKind::LinuxKit, *language, values, texts.linux_text, fault) &&
         make_one(TextKind::Publisher, *english, values, texts.publisher, fault);
}

}  // namespace tobrevin
