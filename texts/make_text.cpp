// tobrevin_make_text, run by the build: writes one text of a guide (the
// release's zips' texts), or checks every guide and writes the source that
// compiles them into the kit.
//   tobrevin_make_text TEXT VERSION GUIDE OUTPUT
//   tobrevin_make_text --guides OUTPUT LANGUAGE=GUIDE...
// The second form needs every language of texts/languages.h once, English
// among them; each translation must have the English guide's structure
// (compare_guides) and give each of its texts. Exit status 0, or 1 with a
// line on standard error that names the guide and the fault.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "texts/languages.h"
#include "texts/player_text.h"

namespace {

using namespace tobrevin;

bool read_whole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes `bytes` to `path`, only when it does not hold them already, so
// that what depends on it is built again only when it changes.
bool write_whole(const std::string& path, const std::string& bytes) {
  std::string old;
  if (read_whole(path, old) && old == bytes) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return static_cast<bool>(out);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "tobrevin_make_text: %s\n", message.c_str());
  return 1;
}

int make_one(const std::string& text, const std::string& version, const std::string& guide_path,
             const std::string& output) {
  TextRequest request;
  if (!text_kind_of(text, request.kind)) return fail("unknown text '" + text + "'");
  std::string guide;
  if (!read_whole(guide_path, guide)) return fail(guide_path + ": cannot be read");
  request.values.version = version;
  request.values.language = "en";
  request.values.language_name = "English";
  const MadeText made = make_text(guide, request);
  if (!made.made) return fail(guide_path + ": gives no " + text + " text: " + made.fault);
  if (!write_whole(output, made.bytes)) return fail(output + ": cannot be written");
  return 0;
}

// The guides' source: each guide's bytes as an array, and guide_of.
std::string source_of(const std::map<std::string, std::string>& guides) {
  std::ostringstream out;
  out << "// The players' guides, written by tobrevin_make_text from docs/players*.md.\n"
         "#include \"texts/guides.h\"\n\nnamespace tobrevin {\nnamespace {\n\n";
  int index = 0;
  for (const auto& [tag, bytes] : guides) {
    out << "// " << tag << "\nconst unsigned char GUIDE_" << index++ << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      out << (i % 24 == 0 ? "\n    " : " ") << static_cast<unsigned>(static_cast<unsigned char>(bytes[i]))
          << ",";
    }
    out << "\n    0};\n\n";
  }
  out << "struct Entry {\n  const char* tag;\n  const unsigned char* bytes;\n  std::size_t size;\n};\n\n"
         "const Entry GUIDES[] = {\n";
  index = 0;
  for (const auto& [tag, bytes] : guides) {
    out << "    {\"" << tag << "\", GUIDE_" << index++ << ", " << bytes.size() << "},\n";
  }
  out << "};\n\n}  // namespace\n\nstd::string guide_of(const std::string& tag) {\n"
         "  for (const Entry& entry : GUIDES) {\n"
         "    if (tag == entry.tag) return std::string(reinterpret_cast<const char*>(entry.bytes), "
         "entry.size);\n  }\n  return std::string();\n}\n\n}  // namespace tobrevin\n";
  return out.str();
}

int make_guides(int count, char** pairs, const std::string& output) {
  std::map<std::string, std::string> guides;
  std::map<std::string, std::string> paths;
  for (int i = 0; i < count; ++i) {
    const std::string pair = pairs[i];
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) return fail("not LANGUAGE=GUIDE: '" + pair + "'");
    const std::string tag = pair.substr(0, equals);
    if (find_language(tag) == nullptr) {
      return fail("unknown language '" + tag + "' (known: " + language_tags() + ")");
    }
    if (guides.count(tag) != 0) return fail("two guides in " + tag);
    paths[tag] = pair.substr(equals + 1);
    if (!read_whole(paths[tag], guides[tag])) return fail(paths[tag] + ": cannot be read");
  }
  for (std::size_t i = 0; i < LANGUAGE_COUNT; ++i) {
    if (guides.count(LANGUAGES[i].tag) == 0) {
      return fail(std::string("no guide in ") + LANGUAGES[i].tag);
    }
  }
  for (const auto& [tag, guide] : guides) {
    const std::string difference = compare_guides(guides.at("en"), guide, tag);
    if (!difference.empty()) {
      return fail(paths.at(tag) + " does not follow " + paths.at("en") + ": " + difference);
    }
  }
  if (!write_whole(output, source_of(guides))) return fail(output + ": cannot be written");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--guides") {
    return make_guides(argc - 3, argv + 3, argv[2]);
  }
  if (argc == 5) return make_one(argv[1], argv[2], argv[3], argv[4]);
  std::fputs("usage: tobrevin_make_text TEXT VERSION GUIDE OUTPUT\n"
             "       tobrevin_make_text --guides OUTPUT LANGUAGE=GUIDE...\n",
             stderr);
  return 2;
}
