// The kit's texts: the player's text of each archive and the publisher's
// README, made when the kit runs by the one text maker (texts/) from the
// players' guides the program carries, with this kit's values in them:
// both files' sizes and SHA-256, whether the conversion file goes back,
// the publisher's words and the players' language.
#pragma once

#include <string>
#include <vector>

#include "in_memory/data_file.h"
#include "in_memory/page_slot.h"

namespace tobrevin {

// What the publisher asked the texts to say.
struct KitWording {
  std::string language = "en";  // of the Windows and Linux texts (texts/languages.h)
  PublisherWords words;         // as judged by kit/publisher_words.h
};

// The four texts of one kit.
struct KitTexts {
  Bytes windows;    // README.txt in the Windows zip: CR LF, UTF-8 with a BOM unless plain ASCII
  Bytes dos;        // README.TXT in the DOS zip: plain ASCII English, CR LF
  Bytes linux_text; // README.txt in the tarball: UTF-8, LF
  Bytes publisher;  // README.txt beside the archives, in English
  std::vector<std::string> left_out_of_dos;  // "the title", "the notes": not plain ASCII
};

// Makes the texts of a kit whose conversion file takes `old_whole` (as the
// publisher has it) and gives `given` (as the update writes it), and goes
// back when `reversible`. The DOS text takes each of the publisher's words
// only when it is plain ASCII. False with `fault` when a guide gives no
// such text, or when the language is unknown.
bool make_kit_texts(const KitWording& wording, const Bytes& old_whole, const Bytes& given,
                    bool reversible, KitTexts& texts, std::string& fault);

}  // namespace tobrevin
