// The page's two slots: the conversion slot, the one element of
// tobrevin.html that carries a conversion file inside the page, so that a
// player chooses only the data file; and the publisher's slot, which
// carries the publisher's own words about the update. The plain page holds
// both empty; the page reads them at start.
#pragma once

#include <string>

#include "in_memory/data_file.h"

namespace tobrevin {

// The empty slot, exactly as the plain page holds it, once.
extern const char EMPTY_CONVERSION_SLOT[];

// Fills the one empty conversion slot of `page` with `conversion`: the slot's
// data-length becomes the file's length in bytes and its text the file in
// standard base64 (the RFC 4648 alphabet, with = padding, no line breaks);
// every other byte of `page` stays as it is. Fails (returns false, `filled`
// untouched) when `page` has no empty slot or more than one. An empty
// `conversion` gives back the plain page.
bool fill_conversion_slot(const std::string& page, const Bytes& conversion, std::string& filled);

// The publisher's own words about an update, each empty when not given.
// The page shows them as text, never as markup.
struct PublisherWords {
  std::string title;  // a short title
  std::string notes;  // a few lines: what the update changes
  std::string link;   // an address back to the publisher
};

// The empty publisher's slot, exactly as the plain page holds it, once.
extern const char EMPTY_PUBLISHER_SLOT[];

// Fills the one empty publisher's slot of `page` with `words`, given as
// UTF-8: a JSON object of the fields that are not empty, in the order
// title, notes, link ({"title":"...","notes":"...","link":"..."}), with
// '"' and the backslash escaped, and every control character, '<', '>',
// '&', U+2028 and U+2029 written as a \uXXXX escape, so that no text can
// end the element or be read as markup; every other byte of `page` stays
// as it is. Words that are all empty give back `page` as it is. Fails (returns
// false, `filled` untouched) when `page` has no empty slot or more than
// one.
bool fill_publisher_slot(const std::string& page, const PublisherWords& words,
                         std::string& filled);

}  // namespace tobrevin
