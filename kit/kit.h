// tobrevin-kit: makes, from a release-21 data file and the release-26 file
// it should become, the folder a publisher hands out to players: the
// conversion file, the page with it inside, a zip for Windows, a zip for
// DOS and a tarball for Linux that each hold the update and the conversion
// file, SHA256SUMS and a README for the publisher, the texts in the
// publisher's language with both files' record and the publisher's own
// words. The same pair and options give the same bytes whoever runs it,
// wherever and whenever.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "in_memory/data_file.h"
#include "kit/kit_texts.h"
#include "mkcnv/mkcnv.h"
#include "companion_files/output.h"
#include "platform/input_files.h"

namespace tobrevin {

// The archives' time when SOURCE_DATE_EPOCH is not set: this release's
// date, so that every run of one version agrees.
extern const std::int64_t KIT_FIXED_TIME;

// What the kit starts from, as read from the templates' folder: the plain
// page and each system's program. The texts come from the guides the
// program carries (kit_texts.h).
struct KitTemplates {
  std::string page;  // holds the one empty conversion slot and the publisher's
  Bytes windows_program;
  Bytes dos_program;
  Bytes linux_program;
};

// OLD and NEW as the kit read them: OLD whole, as given, for the sums the
// README gives, and both as the conversion file is made from them.
struct KitPair {
  Bytes old_whole;
  ConversionPair pair;
};

// One file of the kit's folder: its name there and its bytes.
struct KitFile {
  std::string name;
  Bytes bytes;
};

// Makes the texts of the kit of `pair`, whose conversion file is
// `conversion`, as `wording` asks: both files' sizes and SHA-256 (OLD
// whole, NEW as the update writes it) and whether `conversion` goes back.
// False with `fault` as make_kit_texts says.
bool make_pair_texts(const KitWording& wording, const Bytes& conversion, const KitPair& pair,
                     KitTexts& texts, std::string& fault);

// Makes every file of the folder but tobrevin.cnv, in memory, from the
// templates, the conversion file, the publisher's words, the texts and
// the archives' time: tobrevin.html, the three archives, README.txt and
// SHA256SUMS (over the files the README says to upload: all but itself),
// in that order. The page's publisher's slot is filled only when some
// words are given. False when a template is too large for an archive, the
// time does not fit every archive, zlib fails, or the page has no single
// empty slot for what it must hold; `files` is then incomplete.
bool make_kit_files(const KitTemplates& templates, const Bytes& conversion,
                    const PublisherWords& words, const KitTexts& texts, std::int64_t time,
                    std::vector<KitFile>& files);

// What to make: the folder DIR from OLD and NEW, with the templates in
// `templates`.
struct KitRequest {
  std::string old_path;
  std::string new_path;
  std::string folder;
  std::string templates;
  bool minimal = false;  // as tobrevin-mkcnv --minimal
  std::int64_t time = 0; // of every entry of the archives
  KitWording wording;    // the players' language and the publisher's words
};

// How making the kit ended. Only `Made` leaves anything behind, and
// `Replaced` what someone else moved.
enum class KitOutcome {
  Made,              // DIR holds every file, each synced, and DIR's name too
  OthersMayRename,   // another user may rename what the folder holding DIR holds
  TemplateMissing,   // a template cannot be read (`path` names it)
  InputRefused,      // a template, OLD or NEW is no regular file, a link or too large (`path`)
  PageNotPlain,      // the page template has no single empty slot (`path`)
  PageWithoutWordsSlot,  // words are given, and the page has no single empty slot for them
  TextsFailed,       // a guide gives no text (`path` says why)
  FolderTaken,       // DIR exists and is not an empty folder
  PairRefused,       // OLD, NEW or their conversion file as tobrevin-mkcnv refuses them
  NewNotRelease26,   // NEW is sound but of another release (`conversion.new_release`)
  TooLarge,          // a template is too large for an archive
  WriteFailed,       // the private folder or a file in it cannot be made, written or renamed
  Replaced,          // DIR.partN or DIR stopped naming the folder the kit made (`path`)
  Interrupted,       // an interrupt came before DIR had its name
};

// The outcome, with what the messages about it need.
struct KitResult {
  KitOutcome outcome = KitOutcome::Made;
  std::string path;                         // the input; the private folder for Replaced, the
                                            // folder that holds DIR for OthersMayRename
  InputRead refusal = InputRead::Read;      // for InputRefused
  std::size_t limit = 0;                    // for InputRefused: the most its role allows
  const char* role = "";                    // for InputRefused: "a page", "a data file"...
  ConversionResult conversion;              // for PairRefused and NewNotRelease26
  std::vector<KitFile> files;               // for Made: names and bytes, tobrevin.cnv first
  std::vector<std::string> left_out_of_dos;  // for Made: the words the DOS text leaves out
};

// Makes the kit through `port`. First the folder that holds DIR is opened
// and refused if another user may rename what it holds; then the
// templates, DIR, OLD and NEW are judged and every file is made in memory.
// Then a private folder is made beside DIR (DIR.part0 or the next number
// whose name is free), owner-only, every file is written into it through
// its descriptor and synced, and only then does it get the usual access
// and DIR's name (an empty DIR is replaced), while DIR.partN names it. On
// any failure and on an interrupt, the files and the private folder are
// removed, so that nothing is left; where the private folder no longer
// has its name, nothing but its own files is touched. `progress`, when not
// null, gets a line for each file written.
KitResult make_kit(const KitRequest& request, const OutputPort& port, std::FILE* progress);

// The whole program over its arguments (without the program's name), with
// `source_date_epoch` the value of SOURCE_DATE_EPOCH or null, through
// `port`. Returns 0 when DIR was made, and 2 for a usage error or any
// refusal; after an interrupt it ends as the interrupt would have.
// `progress` as for make_kit: the entry gives standard error when it is a
// terminal.
int run_kit(const std::vector<std::string>& args, const char* source_date_epoch,
            const OutputPort& port, std::FILE* out, std::FILE* err, std::FILE* progress);

}  // namespace tobrevin
