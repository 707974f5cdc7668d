// Making the kit: judge the publisher's words and the folder that holds
// DIR, read the templates, judge DIR and the pair, make the conversion file
// with tobrevin-mkcnv's code, the texts with the text maker (kit_texts.h)
// and every other file in memory, write them all into a private folder
// through its descriptor and rename it to DIR.
#include "kit/kit.h"

#include <algorithm>

#include "companion_files/arguments.h"
#include "in_memory/page_slot.h"
#include "in_memory/record.h"
#include "kit/archives.h"
#include "kit/checksums.h"
#include "kit/kit_texts.h"
#include "kit/publisher_words.h"
#include "platform/input_files.h"
#include "texts/languages.h"

namespace tobrevin {

// The archives' time when run_kit gets no SOURCE_DATE_EPOCH. A constant instead of the clock keeps
// two runs over the same pair byte for byte alike.
const std::int64_t KIT_FIXED_TIME = TOBREVIN_FIXED_TIME;

namespace {

// Opens every line this program writes itself, and is handed to report_conversion so that its line
// about a refused pair carries this name too.
const char* const PROGRAM = "tobrevin-kit";

const char* const USAGE =
    "usage: tobrevin-kit [--minimal] [--templates TEMPLATES] [--language LL] [--title TEXT]"
    " [--notes FILE] [--link URL] OLD NEW DIR\n";

const char* const HELP =
    "usage: tobrevin-kit [--minimal] [--templates TEMPLATES] [--language LL] [--title TEXT]\n"
    "                    [--notes FILE] [--link URL] OLD NEW DIR\n"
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
    "  SHA256SUMS                     the SHA-256 of every file to upload\n"
    "  README.txt                     for the publisher: which file serves whom\n"
    "\n"
    "Every player's text and the README give both files' sizes and SHA-256.\n"
    "The same OLD, NEW and options always give the same bytes with the same\n"
    "zlib. The archives' time is SOURCE_DATE_EPOCH when it is set (from 1980\n"
    "to 2107), else a fixed one. Nothing is made when OLD is not a sound\n"
    "release-21 file, NEW not a sound release-26 file, tobrevin-mkcnv would\n"
    "refuse the pair, DIR is not empty, another user may rename what DIR's\n"
    "folder holds, or a template is missing, a link or no regular file.\n"
    "\n"
    "  --minimal              leave out OLD's last bytes, as tobrevin-mkcnv\n"
    "                         --minimal does\n"
    "  --templates TEMPLATES  take the page and the programs from TEMPLATES\n"
    "                         instead of " TOBREVIN_TEMPLATES_DIR "\n"
    "  --language LL          the Windows and Linux players' texts in LL: en\n"
    "                         (the default), de, fr, es, pt-BR, it, pl, ru, ja\n"
    "                         or zh-Hans; the DOS text is in English, the page\n"
    "                         in each player's own language\n"
    "  --title TEXT           a short title for the texts and the page\n"
    "  --notes FILE           a few lines of UTF-8 text, what the update changes\n"
    "  --link URL             an http:// or https:// address back to you\n"
    "  --help                 show this text\n"
    "  --version              show the program's version\n"
    "\n"
    "Exit status: 0 when DIR was made, 2 for a usage error or when nothing was\n"
    "made.\n";

// Must stay above the three archive names: strings at namespace scope are built in the order of
// their definitions, and those three are made from this one.
const std::string VERSION = TOBREVIN_VERSION;
const std::string WINDOWS_ZIP = "tobrevin-" + VERSION + "-windows.zip";
const std::string DOS_ZIP = "tobrevin-" + VERSION + "-dos.zip";
const std::string LINUX_TARBALL = "tobrevin-" + VERSION + "-linux.tar.gz";
const char* const PAGE = "tobrevin.html";
const char* const SUMS = "SHA256SUMS";
// The publisher's own text at the top of DIR, built by publisher_readme. The players' texts inside
// the archives come from the templates instead.
const char* const README = "README.txt";

// The templates, by their names in the templates' folder.
const char* const PAGE_TEMPLATE = "tobrevin.html";
const char* const WINDOWS_PROGRAM = "windows/tobrevin.exe";
const char* const DOS_PROGRAM = "dos/TOBREVIN.COM";
const char* const LINUX_PROGRAM = "linux/tobrevin";

// The modes of the archives' entries.
constexpr std::uint32_t FOLDER_MODE = 0755;
// The execute bits let the Linux program run as soon as it is unpacked, with no chmod by the
// player.
constexpr std::uint32_t PROGRAM_MODE = 0755;
constexpr std::uint32_t TEXT_MODE = 0644;

// The most each input may hold, for its role: a data file is at most
// 262,140 bytes, and is allowed a tail past that; a .COM program holds at
// most 64 KiB less its 256-byte prefix; the rest leave room to grow.
constexpr std::size_t MIB = std::size_t{1} << 20;
constexpr std::size_t MOST_DATA_FILE = 4 * MIB;
constexpr std::size_t MOST_PAGE = 16 * MIB;
constexpr std::size_t MOST_PROGRAM = 16 * MIB;
constexpr std::size_t MOST_DOS_PROGRAM = 65536 - 256;

// Copies the characters one for one: no final NUL and no change of line ends, so sizes and digests
// are those of the text itself.
Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reads the input `name` (below `folder`, no link followed, when `folder`
// is given) whole into `bytes`; false with `result` saying why not.
bool read_input(const std::string& folder, const std::string& name, std::size_t most,
                const char* role, Bytes& bytes, KitResult& result) {
  result.path = folder.empty() ? name : folder + "/" + name;
  result.refusal = read_input_file(folder, name, most, bytes);
  result.limit = most;
  result.role = role;
  switch (result.refusal) {
    case InputRead::Read:
      return true;
    case InputRead::Missing:
    case InputRead::Unreadable:
      result.outcome = KitOutcome::TemplateMissing;
      return false;
    case InputRead::Link:
    case InputRead::NotAFile:
    case InputRead::TooLarge:
      result.outcome = KitOutcome::InputRefused;
      return false;
  }
  return false;
}

// Reads every template, regular files below `folder` with no link among
// them; false with `result` naming the first that cannot be read or is
// refused, or the page when it is not plain: one empty conversion slot,
// and one empty publisher's slot when `words` are to fill it.
bool read_templates(const std::string& folder, bool words, KitTemplates& templates,
                    KitResult& result) {
  const struct {
    const char* name;
    Bytes* bytes;
    std::size_t most;
    const char* role;
  } files[] = {
      {WINDOWS_PROGRAM, &templates.windows_program, MOST_PROGRAM, "a program"},
      {DOS_PROGRAM, &templates.dos_program, MOST_DOS_PROGRAM, "a DOS program"},
      {LINUX_PROGRAM, &templates.linux_program, MOST_PROGRAM, "a program"},
  };
  Bytes page;
  if (!read_input(folder, PAGE_TEMPLATE, MOST_PAGE, "the page", page, result)) return false;
  templates.page.assign(page.begin(), page.end());
  std::string filled;
  if (!fill_conversion_slot(templates.page, Bytes(), filled)) {
    result.outcome = KitOutcome::PageNotPlain;
    return false;
  }
  if (words && !fill_publisher_slot(templates.page, PublisherWords{}, filled)) {
    result.outcome = KitOutcome::PageWithoutWordsSlot;
    return false;
  }
  for (const auto& file : files) {
    if (!read_input(folder, file.name, file.most, file.role, *file.bytes, result)) return false;
  }
  result.path.clear();
  return true;
}

// A data file as the companions hold it, from all of its bytes: the first
// look over as many as any declared length can cover and one more, the
// bytes up to the largest declared length.
DataFile data_file_of(const Bytes& whole) {
  const std::size_t most = static_cast<std::size_t>(MAX_DECLARED_LENGTH);
  DataFile file;
  file.bytes.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(
                                                       std::min(whole.size(), most + 1)));
  file.look = look_at(file.bytes);
  if (file.bytes.size() > most) file.bytes.resize(most);
  return file;
}

// Reads OLD and NEW, regular files of a data file's size, into `pair` and
// judges them as tobrevin-mkcnv does; false with `result` saying why not.
bool read_pair(const KitRequest& request, KitPair& pair, KitResult& result) {
  Bytes new_whole;
  const struct {
    const std::string& path;
    Bytes& bytes;
    ConversionOutcome unreadable;
  } inputs[] = {{request.old_path, pair.old_whole, ConversionOutcome::OldUnreadable},
                {request.new_path, new_whole, ConversionOutcome::NewUnreadable}};
  for (const auto& input : inputs) {
    if (read_input("", input.path, MOST_DATA_FILE, "a data file", input.bytes, result)) continue;
    if (result.outcome == KitOutcome::TemplateMissing) {
      result.outcome = KitOutcome::PairRefused;
      result.conversion.outcome = input.unreadable;
    }
    return false;
  }
  result.path.clear();
  pair.pair.old_file = data_file_of(pair.old_whole);
  pair.pair.new_file = data_file_of(new_whole);
  if (!judge_conversion_pair(pair.pair, result.conversion)) {
    result.outcome = KitOutcome::PairRefused;
    return false;
  }
  if (result.conversion.new_release != UPDATED_RELEASE) {
    result.outcome = KitOutcome::NewNotRelease26;
    return false;
  }
  return true;
}

// DIR without the slashes that end it, except for the root itself.
std::string without_final_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // "out//" becomes "out", so that the private folder is "out.part0" beside it and not
  // "out//.part0" inside it. "/" and an empty path come back as they are.
  return path;
}

// What a step on the kit's folder means for the kit.
KitOutcome outcome_of(OutputStep step) {
  switch (step) {
    case OutputStep::Done: return KitOutcome::Made;
    case OutputStep::OthersMayRename: return KitOutcome::OthersMayRename;
    case OutputStep::Refused: return KitOutcome::FolderTaken;
    case OutputStep::Unwritable: return KitOutcome::WriteFailed;
    case OutputStep::Replaced: return KitOutcome::Replaced;
    case OutputStep::Interrupted: return KitOutcome::Interrupted;
  }
  return KitOutcome::WriteFailed;
}

// A null `progress` means silence. The lines tell of files in the private folder, so a run that
// fails later may already have printed some of them.
void report_progress(std::FILE* progress, const KitFile& file) {
  if (progress == nullptr) return;
  std::fprintf(progress, "%s: wrote %s (%zu bytes)\n", PROGRAM, file.name.c_str(),
               file.bytes.size());
  std::fflush(progress);
}

// The lines of SHA256SUMS over `files`, sorted by name, as sha256sum
// writes them: the digest, two spaces, the name.
std::string sums_of(std::vector<KitFile> files) {
  // Sorts its own copy, so the caller's order stands. The comparison is by byte: README.txt comes
  // first, since 'R' is below 't', and the archives come before tobrevin.cnv, since '-' is below
  // '.'.
  std::sort(files.begin(), files.end(),
            [](const KitFile& a, const KitFile& b) { return a.name < b.name; });
  std::string text;
  // The names carry no folder, so "sha256sum -c SHA256SUMS" has to be run inside DIR.
  for (const KitFile& file : files) text += hex_of(sha256_of(file.bytes)) + "  " + file.name + "\n";
  return text;
}

// The line for an input that is no regular file, a link or too large.
void report_refused_input(const KitResult& result, std::FILE* err) {
  const char* path = result.path.c_str();
  switch (result.refusal) {
    case InputRead::Link:
      std::fprintf(err, "%s: %s: a symbolic link, which a template may not be; nothing was made\n",
                   PROGRAM, path);
      return;
    case InputRead::NotAFile:
      std::fprintf(err, "%s: %s: not a regular file; nothing was made\n", PROGRAM, path);
      return;
    case InputRead::TooLarge:
      std::fprintf(err, "%s: %s: larger than %zu bytes, the most %s may be; nothing was made\n",
                   PROGRAM, path, result.limit, result.role);
      return;
    case InputRead::Read:
    case InputRead::Missing:
    case InputRead::Unreadable:
      break;
  }
  std::fprintf(err, "%s: %s: cannot be read; nothing was made\n", PROGRAM, path);
}

// The line that tells the publisher which of their words the DOS text
// leaves out, if any.
void report_left_out(const std::vector<std::string>& left_out, std::FILE* err) {
  if (left_out.empty()) return;
  std::string words;
  for (std::size_t i = 0; i < left_out.size(); ++i) {
    words += (i == 0 ? "" : i + 1 == left_out.size() ? " and " : ", ") + left_out[i];
  }
  std::fprintf(err,
               "%s: the DOS text leaves out %s, which DOS shows only in plain ASCII; the page"
               " and the other texts hold all the words\n",
               PROGRAM, words.c_str());
}

// Writes the line that explains `result` and returns the exit status; after
// an interrupt, ends the program as the interrupt would have.
int report(const KitRequest& request, const KitResult& result, const OutputPort& port,
           std::FILE* out, std::FILE* err) {
  const char* folder = request.folder.c_str();
  switch (result.outcome) {
    case KitOutcome::Made:
      report_left_out(result.left_out_of_dos, err);
      std::fprintf(out, "made %s (%zu files), verified: it updates %s to %s\n", folder,
                   result.files.size(), request.old_path.c_str(), request.new_path.c_str());
      return STATUS_OK;
    case KitOutcome::OthersMayRename:
      std::fprintf(err,
                   "%s: %s: another user may rename or replace what the folder '%s' holds (it"
                   " is not sticky and others, a group of other users or an access list may"
                   " write it, or it is another user's); nothing was made\n",
                   PROGRAM, folder, result.path.c_str());
      return STATUS_TROUBLE;
    case KitOutcome::TemplateMissing:
      std::fprintf(err, "%s: %s: the template cannot be read; nothing was made\n", PROGRAM,
                   result.path.c_str());
      return STATUS_TROUBLE;
    case KitOutcome::InputRefused:
      report_refused_input(result, err);
      return STATUS_TROUBLE;
    case KitOutcome::PageNotPlain:
      std::fprintf(err,
                   "%s: %s: not the plain page (it has no single empty conversion slot);"
                   " nothing was made\n",
                   PROGRAM, result.path.c_str());
      return STATUS_TROUBLE;
    case KitOutcome::PageWithoutWordsSlot:
      std::fprintf(err,
                   "%s: %s: not the plain page (it has no single empty publisher's slot, which"
                   " --title, --notes and --link fill); nothing was made\n",
                   PROGRAM, result.path.c_str());
      return STATUS_TROUBLE;
    case KitOutcome::TextsFailed:
      std::fprintf(err, "%s: the texts cannot be made: %s; nothing was made\n", PROGRAM,
                   result.path.c_str());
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
    case KitOutcome::Replaced:
      std::fprintf(err,
                   "%s: %s: the folder being made (%s) was moved or replaced by someone else;"
                   " %s is not the kit, and nothing else was touched\n",
                   PROGRAM, folder, result.path.c_str(), folder);
      return STATUS_TROUBLE;
    case KitOutcome::Interrupted:
      return port.end_interrupted();
  }
  return STATUS_TROUBLE;
}

// Writes a usage-style line: the option, what is wrong with its value, and
// the usage.
void refuse_option(const std::string& option, const std::string& why, std::FILE* err) {
  std::fprintf(err, "%s: %s: %s\n%s", PROGRAM, option.c_str(), why.c_str(), USAGE);
}

// The language and the publisher's words from the command line, each
// judged; false after a usage-style line for the first that is refused.
bool read_wording(const Arguments& arguments, KitWording& wording, std::FILE* err) {
  std::string why;
  if (has_option(arguments, "--language")) {
    wording.language = arguments.options.at("--language");
    if (find_language(wording.language) == nullptr) {
      refuse_option("--language " + wording.language,
                    "not a language of the players' texts; the known ones are " +
                        language_tags(),
                    err);
      return false;
    }
  }
  if (has_option(arguments, "--title")) {
    wording.words.title = arguments.options.at("--title");
    if (!judge_title(wording.words.title, why)) {
      refuse_option("--title", why, err);
      return false;
    }
  }
  if (has_option(arguments, "--notes")) {
    const std::string path = arguments.options.at("--notes");
    if (!read_notes(path, wording.words.notes, why)) {
      refuse_option("--notes " + path, why, err);
      return false;
    }
  }
  if (has_option(arguments, "--link")) {
    wording.words.link = arguments.options.at("--link");
    if (!judge_link(wording.words.link, why)) {
      refuse_option("--link", why, err);
      return false;
    }
  }
  return true;
}

// SOURCE_DATE_EPOCH as the archives' time: decimal digits alone, at most
// 18 of them. False for anything else; whether the time fits the archives
// is asked apart.
bool parse_time(const char* text, std::int64_t& time) {
  // `text` must not be null; run_kit checks that before the call.
  const std::string digits = text;
  // Eighteen digits reach at most 999,999,999,999,999,999, which fits 64 signed bits, so stoll
  // cannot throw for range. The digit test also refuses the signs and leading spaces that stoll
  // would take.
  if (digits.empty() || digits.size() > 18 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  time = std::stoll(digits);
  return true;
}

}  // namespace

bool make_kit_files(const KitTemplates& templates, const Bytes& conversion,
                    const PublisherWords& words, const KitTexts& texts, std::int64_t time,
                    std::vector<KitFile>& files) {
  files.clear();
  std::string page;
  if (!fill_conversion_slot(templates.page, conversion, page)) return false;
  // The publisher's words only when there are some: without them, the
  // page is the plain page with its conversion file, as it always was.
  if (!no_words(words)) {
    std::string with_words;
    if (!fill_publisher_slot(page, words, with_words)) return false;
    page = with_words;
  }
  files.push_back({PAGE, bytes_of(page)});

  const std::string windows = "tobrevin-" + VERSION + "-windows/";
  KitFile zip{WINDOWS_ZIP, {}};
  if (!make_zip({{windows, FOLDER_MODE, {}},
                 {windows + "README.txt", TEXT_MODE, texts.windows},
                 {windows + "tobrevin.cnv", TEXT_MODE, conversion},
                 {windows + "tobrevin.exe", PROGRAM_MODE, templates.windows_program}},
                time, zip.bytes)) {
    return false;
  }
  files.push_back(zip);

  zip = {DOS_ZIP, {}};
  if (!make_zip({{"README.TXT", TEXT_MODE, texts.dos},
                 {"TOBREVIN.CNV", TEXT_MODE, conversion},
                 {"TOBREVIN.COM", PROGRAM_MODE, templates.dos_program}},
                time, zip.bytes)) {
    return false;
  }
  files.push_back(zip);

  const std::string linux_folder = "tobrevin-" + VERSION + "-linux/";
  KitFile tarball{LINUX_TARBALL, {}};
  if (!make_tar_gzip({{linux_folder, FOLDER_MODE, {}},
                      {linux_folder + "README.txt", TEXT_MODE, texts.linux_text},
                      {linux_folder + "tobrevin", PROGRAM_MODE, templates.linux_program},
                      {linux_folder + "tobrevin.cnv", TEXT_MODE, conversion}},
                     time, tarball.bytes)) {
    return false;
  }
  files.push_back(tarball);
  files.push_back({README, texts.publisher});

  // The files to upload: all but the README, which is the publisher's.
  std::vector<KitFile> summed(files.begin(), files.end() - 1);
  summed.push_back({CONVERSION_FILE_NAME, conversion});
  files.push_back({SUMS, bytes_of(sums_of(summed))});
  return true;
}

bool make_pair_texts(const KitWording& wording, const Bytes& conversion, const KitPair& pair,
                   KitTexts& texts, std::string& fault) {
  // As tobrevin-mkcnv judges it: the file goes back when its masks carry all
  // of OLD.
  const bool reversible = without_record(conversion).size() >=
                          static_cast<std::size_t>(pair.pair.old_file.look.declared_length);
  return make_kit_texts(wording, pair.old_whole, declared_part(pair.pair.new_file.bytes),
                        reversible, texts, fault);
}

KitResult make_kit(const KitRequest& request, const OutputPort& port, std::FILE* progress) {
  KitResult result;
  port.watch_interrupts();
  Output folder;
  // From here on every failure and every interrupt removes what the kit
  // made, closes both folders and says why.
  const auto stop = [&](KitOutcome outcome) {
    close_output(port, folder);
    result.files.clear();
    result.outcome = port.interrupted() ? KitOutcome::Interrupted : outcome;
    return result;
  };
  const OutputStep opened = open_output(port,
                                        {.kind = OutputKind::Folder,
                                         .path = without_final_slashes(request.folder),
                                         .inputs = {},
                                         .force = false,
                                         .private_parent = true},
                                        folder);
  if (opened == OutputStep::OthersMayRename) result.path = folder.folder;
  if (opened != OutputStep::Done) return stop(outcome_of(opened));

  KitTemplates templates;
  if (!read_templates(request.templates, !no_words(request.wording.words), templates, result)) {
    return stop(result.outcome);
  }
  if (judge_output(port, folder) != OutputStep::Done) return stop(KitOutcome::FolderTaken);
  KitPair pair;
  if (!read_pair(request, pair, result)) return stop(result.outcome);

  // The masks, then the publisher's record of the pair after them.
  const Bytes masks = conversion_of(pair.pair, request.minimal);
  const bool back =
      masks.size() >= static_cast<std::size_t>(pair.pair.old_file.look.declared_length);
  KitFile conversion{CONVERSION_FILE_NAME,
                     with_record(masks, pair.pair.old_file.bytes, pair.pair.new_file.bytes)};
  KitTexts texts;
  if (!make_pair_texts(request.wording, conversion.bytes, pair, texts, result.path)) {
    return stop(KitOutcome::TextsFailed);
  }
  std::vector<KitFile> files;
  if (!make_kit_files(templates, conversion.bytes, request.wording.words, texts, request.time,
                      files)) {
    return stop(KitOutcome::TooLarge);
  }
  if (port.interrupted()) return stop(KitOutcome::Interrupted);

  OutputStep step = make_output(port, folder);
  result.path = folder.part;  // for Replaced
  if (step != OutputStep::Done) return stop(outcome_of(step));
  const unsigned file_mode = usual_mode(0666);
  step = write_output_file(port, folder, conversion.name, conversion.bytes, file_mode);
  if (step != OutputStep::Done) return stop(outcome_of(step));
  // The conversion file as the disk holds it goes through tobrevin-mkcnv's
  // check: the pass over OLD, and back when it carries all of OLD.
  std::FILE* written = port.open_file_in(folder.made, conversion.name.c_str());
  if (written == nullptr) return stop(KitOutcome::WriteFailed);
  result.conversion.outcome = verify_conversion(pair.pair, written, back);
  std::fclose(written);
  if (result.conversion.outcome != ConversionOutcome::Written) {
    return stop(KitOutcome::PairRefused);
  }
  report_progress(progress, conversion);
  if (port.interrupted()) return stop(KitOutcome::Interrupted);

  for (const KitFile& file : files) {
    step = write_output_file(port, folder, file.name, file.bytes, file_mode);
    if (step != OutputStep::Done) return stop(outcome_of(step));
    report_progress(progress, file);
    if (port.interrupted()) return stop(KitOutcome::Interrupted);
  }
  // The folder's entries, then its access and its name, while DIR.partN
  // names it: DIR appears only whole, and an empty DIR made meanwhile is
  // replaced, a filled one not. From its name on, the kit is made: a later
  // interrupt is too late to undo it.
  step = place_output(port, folder, usual_mode(0777));
  if (step != OutputStep::Done) return stop(outcome_of(step));
  close_output(port, folder);
  result.path.clear();
  result.left_out_of_dos = texts.left_out_of_dos;
  result.files.push_back(conversion);
  result.files.insert(result.files.end(), files.begin(), files.end());
  return result;
}

int run_kit(const std::vector<std::string>& args, const char* source_date_epoch,
            const OutputPort& port, std::FILE* out, std::FILE* err, std::FILE* progress) {
  const Arguments arguments =
      parse_arguments(args, {{"--minimal", false},
                             {"--templates", true},
                             {"--language", true},
                             {"--title", true},
                             {"--notes", true},
                             {"--link", true}});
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
  // DIR names the folder to make by its last part: not empty, not the root,
  // not "." or "..".
  const std::string folder = without_final_slashes(request.folder);
  const std::string last = folder.substr(folder.find_last_of('/') + 1);
  if (last.empty() || last == "." || last == "..") {
    std::fprintf(err, "%s: DIR must end in the name of the folder to make: '%s'\n%s", PROGRAM,
                 request.folder.c_str(), USAGE);
    return STATUS_TROUBLE;
  }
  request.minimal = has_option(arguments, "--minimal");
  if (!read_wording(arguments, request.wording, err)) return STATUS_TROUBLE;
  request.templates = has_option(arguments, "--templates") ? arguments.options.at("--templates")
                                                           : TOBREVIN_TEMPLATES_DIR;
  request.time = KIT_FIXED_TIME;
  if (source_date_epoch != nullptr && !parse_time(source_date_epoch, request.time)) {
    std::fprintf(err, "%s: SOURCE_DATE_EPOCH is not a number of seconds: '%s'\n", PROGRAM,
                 source_date_epoch);
    return STATUS_TROUBLE;
  }
  // The same for every archive, so that none holds another time than asked.
  if (source_date_epoch != nullptr && !archive_time_fits(request.time)) {
    std::fprintf(err,
                 "%s: SOURCE_DATE_EPOCH is outside the times both a zip and a tar can hold"
                 " (%lld to %lld, 1980 to 2107): '%s'\n",
                 PROGRAM, static_cast<long long>(ARCHIVE_FIRST_TIME),
                 static_cast<long long>(ARCHIVE_LAST_TIME), source_date_epoch);
    return STATUS_TROUBLE;
  }
  return report(request, make_kit(request, port, progress), port, out, err);
}

}  // namespace tobrevin
