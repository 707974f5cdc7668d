// Writes the page tests' cases from the project's fixtures: for each case
// the page, the data file and conversion file to pick, and what the page
// must show and save; the pages with a conversion file inside that the
// cases run on, made from the plain page as every such page is made; and
// the files and pages of the publisher's record and words.
// Compiled with the page's toolchain and run under Node, writing straight
// to the disk.
#include <cstdio>
#include <string>
#include <filesystem>
#include <vector>

#include "fixtures/fixtures.h"
#include "fixtures/shared_cases.h"
#include "in_memory/page_slot.h"
#include "in_memory/record.h"
#include "patch/outcome.h"

namespace tobrevin {
namespace {

// One row of the table. An absent file is not chosen on the page; an empty
// `expected` means that nothing may be saved.
struct Case {
  std::string id;
  std::string page;  // the path of the page
  bool has_data;
  std::string data_name;
  Bytes data;
  bool has_conversion;
  Bytes conversion;
  std::string line;
  Bytes expected;
};

Bytes flipped(Bytes file, std::size_t offset) {
  file[offset] ^= 0x5a;
  return file;
}

// A release-21 file that declares 60 bytes, fewer than its own header, with
// its checksum fixed to match that length.
Bytes declaring_60(Bytes file) {
  set_declared_length(file, 60);
  fix_checksum(file);
  return file;
}

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// `name` with every character but letters and digits as "-".
std::string id_of(const std::string& name) {
  std::string id;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    id += plain ? c : '-';
  }
  return id;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// `page` with `conversion` in its conversion slot and `words` in its
// publisher's slot, as the kit makes its page; false if either slot is
// missing or there twice.
bool filled_page(const std::string& page, const Bytes& conversion, const PublisherWords& words,
                 std::string& filled) {
  std::string with_conversion;
  return fill_conversion_slot(page, conversion, with_conversion) &&
         fill_publisher_slot(with_conversion, words, filled);
}

// What `old_file` updates into with `conversion`, byte by byte: the new
// file that keeps whatever header bytes of its own `old_file` has.
Bytes updated_by(const Bytes& old_file, const Bytes& conversion, std::size_t new_length) {
  Bytes result(new_length);
  for (std::size_t i = 0; i < new_length; ++i) {
    result[i] = static_cast<std::uint8_t>((i < old_file.size() ? old_file[i] : 0) ^ conversion[i]);
  }
  return result;
}

// The files and pages of the publisher's record, written to `folder`, and
// the JSON object that names them: a shrinking pair, its conversion files
// with and without the old file's rest (the kit's default and --minimal)
// and with and without the record, data files that are and are not the
// publisher's, and pages with a recorded conversion file inside and the
// publisher's words in their slot, one of them words that look like markup.
std::string write_record_files(const std::string& folder, const std::string& plain) {
  const Bytes old_file = make_data_file(1280, 21, 61);
  const Bytes new_file = make_data_file(1024, 26, 62);
  const Bytes masks = make_conversion(old_file, new_file);
  const Bytes reversible = make_reversible_conversion(old_file, new_file);
  Bytes header_40 = old_file;
  header_40[40] ^= 0x5a;
  Bytes new_header_40 = new_file;
  new_header_40[40] ^= 0x5a;
  const Bytes recorded = with_record(reversible, old_file, new_file);
  const Bytes minimal_recorded = with_record(masks, old_file, new_file);
  Bytes header_0_40_41 = header_40;
  header_0_40_41[0] ^= 0x01;
  header_0_40_41[41] ^= 0x01;
  const struct {
    const char* key;
    const char* name;
    Bytes bytes;
  } files[] = {
      {"old", "old.dat", old_file},
      {"new", "new.dat", new_file},
      {"header40", "header-40.dat", header_40},
      {"header40Updated", "header-40-updated.dat",
       updated_by(header_40, masks, new_file.size())},
      {"header0_40_41", "header-0-40-41.dat", header_0_40_41},
      {"newHeader40", "new-header-40.dat", new_header_40},
      {"other", "other.dat", make_data_file(1280, 21, 63)},
      {"recorded", "recorded.cnv", recorded},
      {"minimalRecorded", "minimal-recorded.cnv", minimal_recorded},
      {"reversible", "reversible.cnv", reversible},
      {"minimal", "minimal.cnv", masks},
  };
  const std::string record_folder = folder + "/record";
  std::filesystem::create_directories(record_folder);
  std::string json = "{";
  for (const auto& file : files) {
    const std::string path = record_folder + "/" + file.name;
    write_file(path, file.bytes);
    json += std::string(json.size() > 1 ? ",\n  " : "\n  ") + quoted(file.key) + ": " +
            quoted(path);
  }
  const struct {
    const char* key;
    const char* name;
    const Bytes& conversion;
    PublisherWords words;
  } pages[] = {
      {"kitPage", "kit-page.html", recorded,
       {"<script>alert(1)</script>", "What changes:\n- the <b>map</b> & its names\n- \"quotes\" stay",
        "https://example.org/tobrevin?from=<page>&to=26"}},
      {"kitPageMinimal", "kit-page-minimal.html", minimal_recorded, {"Minimal", "", ""}},
      {"kitPageOtherLink", "kit-page-other-link.html", recorded,
       {"", "", "javascript:alert(document.title)"}},
  };
  const Bytes plain_bytes = read_file(plain);
  const std::string plain_text(plain_bytes.begin(), plain_bytes.end());
  for (const auto& page : pages) {
    std::string filled;
    if (!filled_page(plain_text, page.conversion, page.words, filled)) return "";
    const std::string path = record_folder + "/" + page.name;
    write_file(path, Bytes(filled.begin(), filled.end()));
    json += ",\n  " + quoted(page.key) + ": " + quoted(path);
  }
  return json + "\n}\n";
}

}  // namespace
}  // namespace tobrevin

// Usage: tobrevin_web_cases FOLDER PAGE, where PAGE is the plain page.
// Writes FOLDER/cases.json, FOLDER/looks.json, FOLDER/pages.json and
// FOLDER/record.json, and the files and pages they name.
int main(int argc, char** argv) {
  using namespace tobrevin;
  if (argc != 3) {
    std::fprintf(stderr, "usage: tobrevin_web_cases FOLDER PAGE\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string page = argv[2];
  const SamplePairs pairs;

  // The page with the growing pair's conversion file inside, and copies of
  // it whose slot no longer holds what it declares.
  const Bytes plain_bytes = read_file(page);
  std::string filled;
  if (!fill_conversion_slot(std::string(plain_bytes.begin(), plain_bytes.end()), pairs.grow,
                            filled)) {
    std::fprintf(stderr, "tobrevin_web_cases: %s has no empty conversion slot, or more than one\n",
                 page.c_str());
    return 1;
  }
  const std::string inside = folder + "/page-with-conversion.html";
  write_file(inside, Bytes(filled.begin(), filled.end()));
  const std::string length = "data-length=\"" + std::to_string(pairs.grow.size()) + "\">";
  const std::string text_end = "</script>";
  const std::size_t slot_text = filled.find(length) + length.size();
  const std::size_t slot_end = filled.find(text_end, slot_text);
  struct Damaged {
    std::string id;
    std::string page;
  };
  const std::vector<Damaged> damaged = {
      {"declares-one-byte-more",
       replaced(filled, length, "data-length=\"" + std::to_string(pairs.grow.size() + 1) + "\">")},
      {"declares-one-byte-fewer",
       replaced(filled, length, "data-length=\"" + std::to_string(pairs.grow.size() - 1) + "\">")},
      {"last-group-cut", filled.substr(0, slot_end - 4) + filled.substr(slot_end)},
      {"not-base64", filled.substr(0, slot_text) + "*" + filled.substr(slot_text + 1)},
      {"no-length", replaced(filled, length, "data-length=\"\">")},
  };
  std::string pages_json = "{\"plain\": " + quoted(page) + ", \"inside\": " + quoted(inside) +
                           ", \"damaged\": [\n";
  for (const Damaged& row : damaged) {
    const std::string path = folder + "/damaged-" + row.id + ".html";
    write_file(path, Bytes(row.page.begin(), row.page.end()));
    pages_json += "  {\"id\": " + quoted(row.id) + ", \"path\": " + quoted(path) +
                  (&row == &damaged.back() ? "}\n" : "},\n");
  }
  pages_json += "]}\n";
  write_file(folder + "/pages.json", Bytes(pages_json.begin(), pages_json.end()));

  const std::string record_json = write_record_files(folder, page);
  if (record_json.empty()) {
    std::fprintf(stderr, "tobrevin_web_cases: %s has not one of each empty slot\n", page.c_str());
    return 1;
  }
  write_file(folder + "/record.json", Bytes(record_json.begin(), record_json.end()));

  const Bytes old_equal = make_data_file(1280, 21, 5);
  const Bytes largest_old = make_data_file(MAX_DECLARED_LENGTH, 21, 2101);
  const Bytes largest_new = make_data_file(MAX_DECLARED_LENGTH, 26, 2602);
  const Bytes release20 = make_data_file(1024, 20, 1);
  // Its conversion makes a sound release-26 file if the short header were
  // taken at its word; the data file is still refused.
  const Bytes short_header = declaring_60(pairs.old1024);
  const Bytes short_header_conversion = make_conversion(short_header, pairs.new1280);
  const std::string done = DONE_LINE;
  const std::string wrong = outcome_line(PatchResult::WrongVersion);
  const std::string checksum = outcome_line(PatchResult::ChecksumMismatch);
  const std::string data_short = outcome_line(PatchResult::DataReadError);
  const std::string conversion_short = outcome_line(PatchResult::ConversionReadError);

  std::vector<Case> cases = {
      {"growing", page, true, "tobrevin.dat", pairs.old1024, true, pairs.grow, done,
       pairs.new1280},
      {"equal", page, true, "TOBREVIN.DAT", old_equal, true,
       make_conversion(old_equal, pairs.new1280), done, pairs.new1280},
      {"shrinking", page, true, "second save.dat", pairs.old1280, true, pairs.shrink, done,
       pairs.new1024},
      {"largest", page, true, "tobrevin.dat", largest_old, true,
       make_conversion(largest_old, largest_new), done, largest_new},
      {"wrong-release", page, true, "tobrevin.dat", release20, true, pairs.grow, wrong, {}},
      {"flipped-body-byte", page, true, "tobrevin.dat", flipped(pairs.old1024, 700), true,
       pairs.grow, checksum, {}},
      {"cut-data", page, true, "tobrevin.dat", cut(pairs.old1024, 1000), true, pairs.grow,
       data_short, {}},
      {"cut-conversion", page, true, "tobrevin.dat", pairs.old1024, true,
       cut(pairs.grow, 1279), conversion_short, {}},
      {"length-below-64", page, true, "tobrevin.dat", short_header, true,
       short_header_conversion, checksum, {}},
      {"empty-data", page, true, "tobrevin.dat", {}, true, pairs.grow, data_short, {}},
      {"empty-conversion", page, true, "tobrevin.dat", pairs.old1024, true, {},
       conversion_short, {}},
      {"no-data", page, false, "", {}, true, pairs.grow, CANNOT_OPEN_DATA_LINE, {}},
      {"no-conversion", page, true, "tobrevin.dat", pairs.old1024, false, {},
       CANNOT_OPEN_CONVERSION_LINE, {}},
  };
  // The cases of the publisher's record that every system runs, each set
  // up in a folder of its own and taken from there: the page's update must
  // end as the console's does.
  for (const SharedCase& shared : record_cases()) {
    CaseFolder case_folder;
    case_folder.path = folder + "/" + id_of(shared.name);
    std::filesystem::create_directories(case_folder.path);
    shared.setup(case_folder);
    const Bytes expected =
        shared.afterwards == Afterwards::Replaced ? case_folder.new_file : Bytes{};
    cases.push_back({"shared-" + id_of(shared.name), page, true, shared.file,
                     read_file(case_folder.path + "/tobrevin.dat"), true,
                     read_file(case_folder.path + "/tobrevin.cnv"), shared.line, expected});
  }

  // The page with a conversion file inside carries the growing pair's, so
  // the cases that do not involve that file run again with it.
  const std::vector<Case> inside_cases = {
      {"inside-growing", inside, true, "tobrevin.dat", pairs.old1024, false, {}, done,
       pairs.new1280},
      {"inside-wrong-release", inside, true, "tobrevin.dat", release20, false, {}, wrong, {}},
      {"inside-flipped-body-byte", inside, true, "tobrevin.dat", flipped(pairs.old1024, 700),
       false, {}, checksum, {}},
      {"inside-cut-data", inside, true, "tobrevin.dat", cut(pairs.old1024, 1000), false, {},
       data_short, {}},
      {"inside-length-below-64", inside, true, "tobrevin.dat", short_header, false, {},
       checksum, {}},
      {"inside-no-data", inside, false, "", {}, false, {}, CANNOT_OPEN_DATA_LINE, {}},
  };
  cases.insert(cases.end(), inside_cases.begin(), inside_cases.end());

  // What the first look must show of some data files: the header's fields
  // as the fixtures built them, the real size, and the verdict word.
  struct Look {
    std::string id;
    Bytes file;
    std::string verdict;
  };
  const std::vector<Look> looks = {
      {"look-ready", pairs.old1024, "ready"},
      {"look-updated", pairs.new1280, "updated"},
      {"look-flipped", flipped(pairs.old1024, 700), "damaged"},
      {"look-cut", cut(pairs.old1024, 1000), "damaged"},
      {"look-release-20", release20, "unknown"},
      {"look-no-header", cut(pairs.old1024, 40), "unknown"},
  };
  std::string look_json = "[\n";
  for (const Look& look : looks) {
    const std::string path = folder + "/" + look.id + ".dat";
    write_file(path, look.file);
    const DataHeader header = read_header(look.file);
    look_json += "  {\"path\": " + quoted(path) + ", \"header\": " +
                 (has_header(look.file) ? "true" : "false") +
                 ", \"release\": " + std::to_string(header.release) +
                 ", \"declared_length\": " + std::to_string(header.declared_length) +
                 ", \"size\": " + std::to_string(look.file.size()) +
                 ", \"declared_checksum\": " + std::to_string(header.declared_checksum) +
                 ", \"computed_checksum\": " + std::to_string(computed_checksum(look.file)) +
                 ", \"verdict\": " + quoted(look.verdict) +
                 (&look == &looks.back() ? "}\n" : "},\n");
  }
  look_json += "]\n";
  write_file(folder + "/looks.json", Bytes(look_json.begin(), look_json.end()));

  std::string json = "[\n";
  for (const Case& row : cases) {
    const std::string stem = folder + "/" + row.id;
    json += "  {\"id\": " + quoted(row.id) + ", \"page\": " + quoted(row.page);
    json += ", \"data\": ";
    if (row.has_data) {
      write_file(stem + ".data", row.data);
      json += "{\"name\": " + quoted(row.data_name) + ", \"path\": " + quoted(stem + ".data") + "}";
    } else {
      json += "null";
    }
    json += ", \"conversion\": ";
    if (row.has_conversion) {
      write_file(stem + ".cnv", row.conversion);
      json += quoted(stem + ".cnv");
    } else {
      json += "null";
    }
    json += ", \"line\": " + quoted(row.line) + ", \"download\": ";
    if (!row.expected.empty()) {
      write_file(stem + ".expected", row.expected);
      json += quoted(stem + ".expected");
    } else {
      json += "null";
    }
    json += &row == &cases.back() ? "}\n" : "},\n";
  }
  json += "]\n";
  write_file(folder + "/cases.json", Bytes(json.begin(), json.end()));
  return 0;
}
