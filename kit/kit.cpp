// Making the kit: read the templates, judge DIR and the pair, make the
// conversion file with tobrevin-mkcnv's code, build every other file in
// memory, write them all into a private folder and rename it to DIR.
#include "kit/kit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "companion_files/arguments.h"
#include "in_memory/page_slot.h"
#include "kit/archives.h"
#include "kit/checksums.h"
#include "platform/file_services.h"

namespace tobrevin {

const std::int64_t KIT_FIXED_TIME = TOBREVIN_FIXED_TIME;

namespace {

namespace fs = std::filesystem;

const char* const PROGRAM = "tobrevin-kit";

const char* const USAGE = "usage: tobrevin-kit [--minimal] [--templates TEMPLATES] OLD NEW DIR\n";

const char* const HELP =
    "usage: tobrevin-kit [--minimal] [--templates TEMPLATES] OLD NEW DIR\n"
    "\n"
    "Makes the folder DIR, which must not exist or must be empty, with all a\n"
    "publisher hands out to players so that they can update the release-21\n"
    "data file OLD into the release-26 file NEW:\n"
    "\n"
    "  tobrevin.cnv                   the conversion file as tobrevin-mkcnv makes it\n"
    "  tobrevin.html                  the page with that file inside\n"
    "  tobrevin-" TOBREVIN_VERSION "-windows.zip     tobrevin.exe, tobrevin.cnv, README.txt\n"
    "  tobrevin-" TOBREVIN_VERSION "-dos.zip         TOBREVIN.COM, TOBREVIN.CNV, README.TXT\n"
    "  tobrevin-" TOBREVIN_VERSION "-linux.tar.gz    a static tobrevin, tobrevin.cnv, README.txt\n"
    "  SHA256SUMS                     the SHA-256 of every other file\n"
    "  README.txt                     for the publisher: which file serves whom\n"
    "\n"
    "The same OLD and NEW always give the same bytes. The archives' time is\n"
    "SOURCE_DATE_EPOCH when it is set, else a fixed one. Nothing is made when\n"
    "OLD is not a sound release-21 file, NEW not a sound release-26 file,\n"
    "tobrevin-mkcnv would refuse the pair, DIR is not empty or a template is\n"
    "missing.\n"
    "\n"
    "  --minimal              leave out OLD's last bytes, as tobrevin-mkcnv\n"
    "                         --minimal does\n"
    "  --templates TEMPLATES  take the page and the programs from TEMPLATES\n"
    "                         instead of " TOBREVIN_TEMPLATES_DIR "\n"
    "  --help                 show this text\n"
    "  --version              show the program's version\n"
    "\n"
    "Exit status: 0 when DIR was made, 2 for a usage error or when nothing was\n"
    "made.\n";

const std::string VERSION = TOBREVIN_VERSION;
const std::string WINDOWS_ZIP = "tobrevin-" + VERSION + "-windows.zip";
const std::string DOS_ZIP = "tobrevin-" + VERSION + "-dos.zip";
const std::string LINUX_TARBALL = "tobrevin-" + VERSION + "-linux.tar.gz";
const char* const PAGE = "tobrevin.html";
const char* const SUMS = "SHA256SUMS";
const char* const README = "README.txt";

// The templates, by their names in the templates' folder.
const char* const PAGE_TEMPLATE = "tobrevin.html";
const char* const WINDOWS_PROGRAM = "windows/tobrevin.exe";
const char* const WINDOWS_TEXT = "windows/README.txt";
const char* const DOS_PROGRAM = "dos/TOBREVIN.COM";
const char* const DOS_TEXT = "dos/README.TXT";
const char* const LINUX_PROGRAM = "linux/tobrevin";
const char* const LINUX_TEXT = "linux/README.txt";

// The modes of the archives' entries.
constexpr std::uint32_t FOLDER_MODE = 0755;
constexpr std::uint32_t PROGRAM_MODE = 0755;
constexpr std::uint32_t TEXT_MODE = 0644;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reads every template; false with `result` naming the first that cannot
// be read, or the page when it is not plain.
bool read_templates(const std::string& folder, KitTemplates& templates, KitResult& result) {
  const struct {
    const char* name;
    Bytes* bytes;
  } files[] = {
      {WINDOWS_PROGRAM, &templates.windows_program}, {WINDOWS_TEXT, &templates.windows_text},
      {DOS_PROGRAM, &templates.dos_program},         {DOS_TEXT, &templates.dos_text},
      {LINUX_PROGRAM, &templates.linux_program},     {LINUX_TEXT, &templates.linux_text},
  };
  Bytes page;
  result.path = (fs::path(folder) / PAGE_TEMPLATE).string();
  if (!read_whole_file(result.path, page)) {
    result.outcome = KitOutcome::TemplateMissing;
    return false;
  }
  templates.page.assign(page.begin(), page.end());
  std::string filled;
  if (!fill_conversion_slot(templates.page, Bytes(), filled)) {
    result.outcome = KitOutcome::PageNotPlain;
    return false;
  }
  for (const auto& file : files) {
    result.path = (fs::path(folder) / file.name).string();
    if (!read_whole_file(result.path, *file.bytes)) {
      result.outcome = KitOutcome::TemplateMissing;
      return false;
    }
  }
  result.path.clear();
  return true;
}

// Whether DIR may become the kit: it does not exist (not even as a
// dangling link), or it is an empty folder and no link.
bool folder_is_free(const std::string& folder) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  if (status.type() == fs::file_type::not_found) return true;
  if (error || status.type() != fs::file_type::directory) return false;
  return fs::is_empty(folder, error) && !error;
}

// `path` without the slashes that end it, except for the root itself.
std::string without_final_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Creates a new folder beside `folder`, named FOLDER.part0 or the next free
// number, that its owner alone can enter; `usual` gets the access a new
// folder has. False when none can be made.
bool create_private_folder(const std::string& folder, std::string& part, fs::perms& usual) {
  for (int i = 0; i < 100; ++i) {
    part = folder + ".part" + std::to_string(i);
    std::error_code error;
    if (fs::create_directory(part, error)) {
      usual = fs::status(part, error).permissions() & fs::perms::mask;
      fs::permissions(part, fs::perms::owner_all, fs::perm_options::replace, error);
      if (error) {
        fs::remove(part, error);
        return false;
      }
      return true;
    }
    if (error.value() != EEXIST) return false;
  }
  return false;
}

// Writes `bytes` to the new file `path`, syncs it and gives it the usual
// access. False on any failure.
bool write_new_file(const std::string& path, const Bytes& bytes) {
  std::FILE* file = create_new_file(path.c_str());
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                       std::fflush(file) == 0 && sync_file(file);
  const bool closed = std::fclose(file) == 0;
  return written && closed && give_usual_access(path.c_str());
}

void report_progress(std::FILE* progress, const KitFile& file) {
  if (progress == nullptr) return;
  std::fprintf(progress, "%s: wrote %s (%zu bytes)\n", PROGRAM, file.name.c_str(),
               file.bytes.size());
  std::fflush(progress);
}

// The README for the publisher: what each file is for, what to upload,
// and the SHA-256 of the file the kit takes and of the file it gives.
std::string publisher_readme(const Bytes& old_file, const Bytes& given, bool reversible) {
  const std::string text =
      "Tobrevin update kit\n"
      "===================\n"
      "\n"
      "This folder, made by tobrevin-kit " + VERSION + ", updates one release-21 data\n"
      "file of the Kelvane game 'Tobrevin' into one release-26 file, for players\n"
      "on every system:\n"
      "\n"
      "  release 21, the file it takes: " + std::to_string(old_file.size()) + " bytes, SHA-256\n"
      "    " + hex_of(sha256_of(old_file)) + "\n"
      "  release 26, the file it gives: " + std::to_string(given.size()) + " bytes, SHA-256\n"
      "    " + hex_of(sha256_of(given)) + "\n"
      "\n"
      "Give players these two sums, so that they can check their data file\n"
      "before and after the update:\n"
      "\n"
      "  Linux    sha256sum tobrevin.dat\n"
      "  macOS    shasum -a 256 tobrevin.dat\n"
      "  Windows  certutil -hashfile tobrevin.dat SHA256\n"
      "\n"
      "\n"
      "Which file serves which player\n"
      "------------------------------\n"
      "\n"
      "tobrevin.html\n"
      "    Players with a web browser, on any system (Windows, macOS, Linux,\n"
      "    ChromeOS, a phone). The conversion file is inside: the player opens\n"
      "    the page, chooses the data file, presses Update and saves the new\n"
      "    data. The page needs nothing beside it, works opened from the disk or\n"
      "    from any web server, and sends nothing anywhere.\n"
      "\n" +
      WINDOWS_ZIP + "\n"
      "    Players on Windows: one folder, tobrevin-" + VERSION + "-windows, with\n"
      "    tobrevin.exe, tobrevin.cnv and README.txt.\n"
      "\n" +
      DOS_ZIP + "\n"
      "    Players in DOSBox or on DOS: TOBREVIN.COM, TOBREVIN.CNV and\n"
      "    README.TXT.\n"
      "\n" +
      LINUX_TARBALL + "\n"
      "    Players on Linux (x86-64): one folder, tobrevin-" + VERSION + "-linux, with\n"
      "    tobrevin, linked statically so that it runs on any x86-64 Linux,\n"
      "    tobrevin.cnv and README.txt.\n"
      "\n"
      "tobrevin.cnv\n"
      "    Players who already have tobrevin (the Debian package, or the\n"
      "    program of another kit): the conversion file alone, to run tobrevin\n"
      "    in the folder that holds it. " +
      (reversible ? "With it, tobrevin-revert also rebuilds\n"
                    "    the release-21 file from the release-26 one.\n"
                  : "Made with --minimal, it leaves out the\n"
                    "    release-21 file's last bytes: tobrevin-revert cannot rebuild that\n"
                    "    file with it.\n") +
      "\n"
      "SHA256SUMS\n"
      "    The SHA-256 of each of the files above and of this README.txt, so\n"
      "    that a download can be checked with \"sha256sum -c SHA256SUMS\".\n"
      "\n"
      "\n"
      "What to upload\n"
      "--------------\n"
      "\n"
      "Upload the page, the three archives, tobrevin.cnv and SHA256SUMS as they\n"
      "are, side by side; the page may also go on any static web host on its\n"
      "own. This README.txt is for you and need not be uploaded.\n"
      "\n"
      "Each archive and the page carry the conversion file for this pair only:\n"
      "a player who has another data file gets \"Checksum error!\" and keeps the\n"
      "file unchanged.\n"
      "\n"
      "The same two data files give the same bytes in every file here, whoever\n"
      "runs tobrevin-kit " + VERSION + ", wherever and whenever; the archives' times\n"
      "come from SOURCE_DATE_EPOCH when it is set. So anyone who has both data\n"
      "files can make the folder again and check it against SHA256SUMS.\n";
  return text;
}

// The lines of SHA256SUMS over `files`, sorted by name, as sha256sum
// writes them: the digest, two spaces, the name.
std::string sums_of(std::vector<KitFile> files) {
  std::sort(files.begin(), files.end(),
            [](const KitFile& a, const KitFile& b) { return a.name < b.name; });
  std::string text;
  for (const KitFile& file : files) text += hex_of(sha256_of(file.bytes)) + "  " + file.name + "\n";
  return text;
}

// Writes the line that explains `result` and returns the exit status.
int report(const KitRequest& request, const KitResult& result, std::FILE* out, std::FILE* err) {
  const char* folder = request.folder.c_str();
  switch (result.outcome) {
    case KitOutcome::Made:
      std::fprintf(out, "made %s (%zu files), verified: it updates %s to %s\n", folder,
                   result.files.size(), request.old_path.c_str(), request.new_path.c_str());
      return STATUS_OK;
    case KitOutcome::TemplateMissing:
      std::fprintf(err, "%s: %s: the template cannot be read; nothing was made\n", PROGRAM,
                   result.path.c_str());
      return STATUS_TROUBLE;
    case KitOutcome::PageNotPlain:
      std::fprintf(err,
                   "%s: %s: not the plain page (it has no single empty conversion slot);"
                   " nothing was made\n",
                   PROGRAM, result.path.c_str());
      return STATUS_TROUBLE;
    case KitOutcome::FolderTaken:
      std::fprintf(err, "%s: %s: exists and is not an empty folder; nothing was made\n", PROGRAM,
                   folder);
      return STATUS_TROUBLE;
    case KitOutcome::PairRefused: {
      // tobrevin-mkcnv's own line about the pair, under this program's name.
      ConversionRequest conversion;
      conversion.old_path = request.old_path;
      conversion.new_path = request.new_path;
      conversion.output_path = CONVERSION_FILE_NAME;
      report_conversion(PROGRAM, conversion, result.conversion, out, err);
      return STATUS_TROUBLE;
    }
    case KitOutcome::NewNotRelease26:
      std::fprintf(err,
                   "%s: %s: not a release-%d data file: its release byte is %d; nothing was"
                   " made\n",
                   PROGRAM, request.new_path.c_str(), UPDATED_RELEASE,
                   result.conversion.new_release);
      return STATUS_TROUBLE;
    case KitOutcome::TooLarge:
      std::fprintf(err, "%s: a template is too large for an archive; nothing was made\n",
                   PROGRAM);
      return STATUS_TROUBLE;
    case KitOutcome::WriteFailed:
      std::fprintf(err, "%s: %s: cannot be written; nothing was made\n", PROGRAM, folder);
      return STATUS_TROUBLE;
  }
  return STATUS_TROUBLE;
}

// SOURCE_DATE_EPOCH as the archives' time: decimal digits alone, at most
// 18 of them. False for anything else.
bool parse_time(const char* text, std::int64_t& time) {
  const std::string digits = text;
  if (digits.empty() || digits.size() > 18 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  time = std::stoll(digits);
  return true;
}

}  // namespace

bool make_kit_files(const KitTemplates& templates, const Bytes& conversion,
                    const ConversionPair& pair, std::int64_t time, std::vector<KitFile>& files) {
  files.clear();
  std::string page;
  if (!fill_conversion_slot(templates.page, conversion, page)) return false;
  files.push_back({PAGE, bytes_of(page)});

  const std::string windows = "tobrevin-" + VERSION + "-windows/";
  KitFile zip{WINDOWS_ZIP, {}};
  if (!make_zip({{windows, FOLDER_MODE, {}},
                 {windows + "README.txt", TEXT_MODE, templates.windows_text},
                 {windows + "tobrevin.cnv", TEXT_MODE, conversion},
                 {windows + "tobrevin.exe", PROGRAM_MODE, templates.windows_program}},
                time, zip.bytes)) {
    return false;
  }
  files.push_back(zip);

  zip = {DOS_ZIP, {}};
  if (!make_zip({{"README.TXT", TEXT_MODE, templates.dos_text},
                 {"TOBREVIN.CNV", TEXT_MODE, conversion},
                 {"TOBREVIN.COM", PROGRAM_MODE, templates.dos_program}},
                time, zip.bytes)) {
    return false;
  }
  files.push_back(zip);

  const std::string linux_folder = "tobrevin-" + VERSION + "-linux/";
  Bytes tar;
  if (!make_tar({{linux_folder, FOLDER_MODE, {}},
                 {linux_folder + "README.txt", TEXT_MODE, templates.linux_text},
                 {linux_folder + "tobrevin", PROGRAM_MODE, templates.linux_program},
                 {linux_folder + "tobrevin.cnv", TEXT_MODE, conversion}},
                time, tar)) {
    return false;
  }
  files.push_back({LINUX_TARBALL, make_gzip(tar)});

  const Bytes& old_file = pair.old_file.bytes;
  // As tobrevin-mkcnv judges it: the file goes back when it carries all of OLD.
  const bool reversible =
      conversion.size() >= static_cast<std::size_t>(pair.old_file.look.declared_length);
  files.push_back(
      {README, bytes_of(publisher_readme(old_file, declared_part(pair.new_file.bytes), reversible))});

  std::vector<KitFile> summed = files;
  summed.push_back({CONVERSION_FILE_NAME, conversion});
  files.push_back({SUMS, bytes_of(sums_of(summed))});
  return true;
}

KitResult make_kit(const KitRequest& request, std::FILE* progress) {
  KitResult result;
  KitTemplates templates;
  if (!read_templates(request.templates, templates, result)) return result;
  const std::string folder = without_final_slashes(request.folder);
  if (!folder_is_free(folder)) {
    result.outcome = KitOutcome::FolderTaken;
    return result;
  }
  ConversionRequest conversion_request;
  conversion_request.old_path = request.old_path;
  conversion_request.new_path = request.new_path;
  conversion_request.minimal = request.minimal;
  ConversionPair pair;
  if (!read_conversion_pair(conversion_request, pair, result.conversion)) {
    result.outcome = KitOutcome::PairRefused;
    return result;
  }
  if (result.conversion.new_release != UPDATED_RELEASE) {
    result.outcome = KitOutcome::NewNotRelease26;
    return result;
  }

  std::string part;
  fs::perms usual = fs::perms::none;
  if (!create_private_folder(folder, part, usual)) {
    result.outcome = KitOutcome::WriteFailed;
    return result;
  }
  // From here on every failure removes the private folder.
  const auto fail = [&](KitOutcome outcome) {
    std::error_code error;
    fs::remove_all(part, error);
    result.files.clear();
    result.outcome = outcome;
    return result;
  };
  conversion_request.output_path = (fs::path(part) / CONVERSION_FILE_NAME).string();
  KitFile conversion{CONVERSION_FILE_NAME, {}};
  result.conversion = write_pair_conversion(conversion_request, pair, conversion.bytes);
  if (result.conversion.outcome == ConversionOutcome::WriteFailed) {
    return fail(KitOutcome::WriteFailed);
  }
  if (result.conversion.outcome != ConversionOutcome::Written) {
    return fail(KitOutcome::PairRefused);
  }
  report_progress(progress, conversion);

  std::vector<KitFile> files;
  if (!make_kit_files(templates, conversion.bytes, pair, request.time, files)) {
    return fail(KitOutcome::TooLarge);
  }
  for (const KitFile& file : files) {
    if (!write_new_file((fs::path(part) / file.name).string(), file.bytes)) {
      return fail(KitOutcome::WriteFailed);
    }
    report_progress(progress, file);
  }
  // The folder's entries, then its access and its name: DIR appears only
  // whole, and an empty DIR made meanwhile is replaced, a filled one not.
  std::error_code error;
  if (!sync_folder_of((fs::path(part) / SUMS).string().c_str())) {
    return fail(KitOutcome::WriteFailed);
  }
  fs::permissions(part, usual, fs::perm_options::replace, error);
  if (error) return fail(KitOutcome::WriteFailed);
  fs::rename(part, folder, error);
  if (error) {
    return fail(folder_is_free(folder) ? KitOutcome::WriteFailed : KitOutcome::FolderTaken);
  }
  // As for the companions' files: once renamed, DIR is whole, and a failed
  // sync of its parent leaves only its name less durable.
  sync_folder_of(folder.c_str());
  result.files.push_back(conversion);
  result.files.insert(result.files.end(), files.begin(), files.end());
  return result;
}

int run_kit(const std::vector<std::string>& args, const char* source_date_epoch,
            std::FILE* out, std::FILE* err, std::FILE* progress) {
  const Arguments arguments =
      parse_arguments(args, {{"--minimal", false}, {"--templates", true}});
  const int answered = answer_arguments(arguments, PROGRAM, USAGE, HELP, out, err);
  if (answered >= 0) return answered;
  if (arguments.names.size() != 3) {
    std::fputs(USAGE, err);
    return STATUS_TROUBLE;
  }
  KitRequest request;
  request.old_path = arguments.names[0];
  request.new_path = arguments.names[1];
  request.folder = arguments.names[2];
  request.minimal = has_option(arguments, "--minimal");
  request.templates = has_option(arguments, "--templates") ? arguments.options.at("--templates")
                                                           : TOBREVIN_TEMPLATES_DIR;
  request.time = KIT_FIXED_TIME;
  if (source_date_epoch != nullptr && !parse_time(source_date_epoch, request.time)) {
    std::fprintf(err, "%s: SOURCE_DATE_EPOCH is not a number of seconds: '%s'\n", PROGRAM,
                 source_date_epoch);
    return STATUS_TROUBLE;
  }
  return report(request, make_kit(request, progress), out, err);
}

}  // namespace tobrevin
