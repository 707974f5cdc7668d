// The languages of the players' texts: the page's own ten, by the tags the
// page uses, each with its guide beside docs/players.md.
#pragma once

#include <cstddef>
#include <string>

#include "texts/wrap.h"

namespace tobrevin {

struct Language {
  const char* tag;           // as the page's tables name it: "en", "pt-BR", "zh-Hans"...
  const char* english_name;  // for the publisher's README
  Columns columns;           // how its texts count their characters
};

// Every language, English first.
extern const Language LANGUAGES[];
extern const std::size_t LANGUAGE_COUNT;

// The language tagged `tag` (exactly, as listed), or null.
const Language* find_language(const std::string& tag);

// The tags, in order, separated by ", ", for a message that lists them.
std::string language_tags();

}  // namespace tobrevin
