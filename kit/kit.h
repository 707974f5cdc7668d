// tobrevin-kit: makes, from a release-21 data file and the release-26 file
// it should become, the folder a publisher hands out to players: the
// conversion file, the page with it inside, a zip for Windows, a zip for
// DOS and a tarball for Linux that each hold the update and the conversion
// file, SHA256SUMS and a README for the publisher. The same pair gives the
// same bytes whoever runs it, wherever and whenever.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "in_memory/data_file.h"
#include "mkcnv/mkcnv.h"

namespace tobrevin {

// The archives' time when SOURCE_DATE_EPOCH is not set: this release's
// date, so that every run of one version agrees.
extern const std::int64_t KIT_FIXED_TIME;

// What the kit starts from, as read from the templates' folder: the plain
// page and, for each system, the program and the player's text.
struct KitTemplates {
  std::string page;  // holds the one empty conversion slot
  Bytes windows_program;
  Bytes windows_text;
  Bytes dos_program;
  Bytes dos_text;
  Bytes linux_program;
  Bytes linux_text;
};

// One file of the kit's folder: its name there and its bytes.
struct KitFile {
  std::string name;
  Bytes bytes;
};

// Makes every file of the folder but tobrevin.cnv, in memory, from the
// templates, the conversion file made from `pair` and the archives' time:
// tobrevin.html, the three archives, README.txt and SHA256SUMS (over those
// and tobrevin.cnv), in that order. False when a template is too large for
// an archive, or the page has no single empty slot; `files` is then
// incomplete.
bool make_kit_files(const KitTemplates& templates, const Bytes& conversion,
                    const ConversionPair& pair, std::int64_t time, std::vector<KitFile>& files);

// What to make: the folder DIR from OLD and NEW, with the templates in
// `templates`.
struct KitRequest {
  std::string old_path;
  std::string new_path;
  std::string folder;
  std::string templates;
  bool minimal = false;  // as tobrevin-mkcnv --minimal
  std::int64_t time = 0; // of every entry of the archives
};

// How making the kit ended. Only `Made` leaves anything behind.
enum class KitOutcome {
  Made,              // DIR holds every file, each synced, and DIR's name too
  TemplateMissing,   // a template cannot be read (`path` names it)
  PageNotPlain,      // the page template has no single empty slot (`path`)
  FolderTaken,       // DIR exists and is not an empty folder
  PairRefused,       // OLD, NEW or their conversion file as tobrevin-mkcnv refuses them
  NewNotRelease26,   // NEW is sound but of another release (`conversion.new_release`)
  TooLarge,          // a template is too large for an archive
  WriteFailed,       // the private folder or a file in it cannot be made, written or renamed
};

// The outcome, with what the messages about it need.
struct KitResult {
  KitOutcome outcome = KitOutcome::Made;
  std::string path;             // the template, for TemplateMissing and PageNotPlain
  ConversionResult conversion;  // for PairRefused and NewNotRelease26
  std::vector<KitFile> files;   // for Made: names and bytes, tobrevin.cnv first
};

// Makes the kit. Everything is judged first: the templates, DIR, OLD and
// NEW. Then a private folder is made beside DIR (DIR.part0 or the next free
// number), readable by its owner alone, every file is written into it and
// synced, and only then does it get the usual access and DIR's name (an
// empty DIR is replaced). On any failure the private folder is removed, so
// that nothing is left. `progress`, when not null, gets a line for each
// file written.
KitResult make_kit(const KitRequest& request, std::FILE* progress);

// The whole program over its arguments (without the program's name), with
// `source_date_epoch` the value of SOURCE_DATE_EPOCH or null. Returns 0
// when DIR was made, and 2 for a usage error or any refusal. `progress` as
// for make_kit: the entry gives standard error when it is a terminal.
int run_kit(const std::vector<std::string>& args, const char* source_date_epoch,
            std::FILE* out, std::FILE* err, std::FILE* progress);

}  // namespace tobrevin
