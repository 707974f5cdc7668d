// The players' guides as the build read them, one for each language of
// texts/languages.h, compiled into the program that makes the kit's texts
// so that it needs no file beside it. The build writes their source with
// tobrevin_make_text, which first checks each translation's structure
// against the English guide.
#pragma once

#include <string>

namespace tobrevin {

// The guide in the language tagged `tag`; empty for a language the build
// holds no guide of.
std::string guide_of(const std::string& tag);

}  // namespace tobrevin
