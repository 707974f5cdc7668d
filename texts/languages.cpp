// The table of languages.
#include "texts/languages.h"

namespace tobrevin {

// Holds one row per language, which find_language scans for an exact tag, so "pt" finds nothing
// although "pt-BR" is listed; language_tags joins the tags in row order.
const Language LANGUAGES[] = {
    {"en", "English", {}},
    {"de", "German", {}},
    {"fr", "French", {}},
    {"es", "Spanish", {}},
    {"pt-BR", "Brazilian Portuguese", {}},
    {"it", "Italian", {}},
    {"pl", "Polish", {}},
    {"ru", "Russian", {}},
    {"ja", "Japanese", {true}},
    {"zh-Hans", "Simplified Chinese", {true}},
};
// Counted here because the header declares the array without a size, so sizeof cannot measure it
// elsewhere.
const std::size_t LANGUAGE_COUNT = sizeof LANGUAGES / sizeof LANGUAGES[0];

const Language* find_language(const std::string& tag) {
  for (const Language& language : LANGUAGES) {
    if (tag == language.tag) return &language;
  }
  return nullptr;
}

std::string language_tags() {
  std::string tags;
  for (const Language& language : LANGUAGES) {
    tags += (tags.empty() ? "" : ", ") + std::string(language.tag);
  }
  return tags;
}

}  // namespace tobrevin
