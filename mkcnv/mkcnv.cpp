// Making a conversion file: read and judge both inputs, refuse what would
// lose data, write beside OUTPUT, verify with the pass, rename into place.
#include "mkcnv/mkcnv.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "patch/conversion.h"
#include "patch/patch_pass.h"
#include "platform/platform.h"

namespace tobrevin {
namespace {

namespace fs = std::filesystem;

constexpr int STATUS_WRITTEN = 0;
constexpr int STATUS_UNFIT = 1;
constexpr int STATUS_TROUBLE = 2;

// How many names beside OUTPUT are tried for the file being written.
constexpr int PART_NAME_TRIES = 100;

const char* const USAGE = "usage: tobrevin-mkcnv [--force] OLD NEW [OUTPUT]\n";

const char* const HELP =
    "usage: tobrevin-mkcnv [--force] OLD NEW [OUTPUT]\n"
    "\n"
    "Writes the conversion file that the Tobrevin update needs to turn the\n"
    "release-21 data file OLD into the data file NEW. OUTPUT is tobrevin.cnv in\n"
    "the current folder unless given. Before it reports success it runs the\n"
    "update's own conversion over OLD and the new file, into a scratch file,\n"
    "and compares the result with NEW byte for byte.\n"
    "\n"
    "It refuses, and writes nothing, when OLD is not a sound release-21 data\n"
    "file, when NEW is not sound, when OUTPUT is OLD or NEW (under any name or\n"
    "link), or when OUTPUT exists and --force is not given.\n"
    "\n"
    "  --force   replace OUTPUT if it exists\n"
    "  --help    show this text\n"
    "\n"
    "Exit status: 0 when OUTPUT was written and verified, 1 when OLD or NEW is\n"
    "not fit for it, 2 for a usage error or a file that cannot be read or\n"
    "written, or an OUTPUT that is refused.\n";

// Opens and reads a whole data file; false if either fails.
bool load(const std::string& path, DataFile& file) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) return false;
  const bool read = read_data_file(stream, file);
  std::fclose(stream);
  return read;
}

// Whether `output` exists and is the same file as `input`.
bool same_file(const fs::path& output, const std::string& input) {
  std::error_code error;
  return fs::exists(output, error) && fs::equivalent(output, input, error);
}

// Creates a file beside `output` that did not exist before, for writing.
// Returns null when none can be created; `part` is its name.
std::FILE* create_part_file(const fs::path& output, fs::path& part) {
  for (int i = 0; i < PART_NAME_TRIES; ++i) {
    part = output;
    part += ".part" + std::to_string(i);
    // "x": never opens a file that exists, so no input can be written over.
    if (std::FILE* stream = std::fopen(part.string().c_str(), "wbx")) return stream;
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

// Writes `bytes` to `stream`, syncs and closes it; false if any step fails.
bool write_and_close(std::FILE* stream, const Bytes& bytes) {
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
  written = written && std::fflush(stream) == 0;
  written = written && sync_file(stream);
  written = std::fclose(stream) == 0 && written;
  return written;
}

// Runs the update's pass over the file at `old_path` and the conversion
// file at `conversion_path`; true when it succeeds and gives exactly the
// declared part of `new_file`.
bool update_gives(const std::string& old_path, const fs::path& conversion_path,
                  const Bytes& new_file) {
  UpdateFiles files;
  files.data.file = std::fopen(old_path.c_str(), "rb");
  files.conversion.file = std::fopen(conversion_path.string().c_str(), "rb");
  files.temporary.file = std::tmpfile();
  bool same = false;
  if (files.data.file != nullptr && files.conversion.file != nullptr &&
      files.temporary.file != nullptr && run_patch_pass(files) == PatchResult::Ok) {
    DataFile result;
    std::rewind(files.temporary.file);  // flushes what the pass wrote
    const Bytes expected(new_file.begin(), new_file.begin() + declared_length(new_file));
    same = read_data_file(files.temporary.file, result) && result.bytes == expected;
  }
  for (std::FILE* stream : {files.data.file, files.conversion.file, files.temporary.file}) {
    if (stream != nullptr) std::fclose(stream);
  }
  return same;
}

const char* soundness_text(Soundness soundness) {
  switch (soundness) {
    case Soundness::Sound:
      return "it is sound";
    case Soundness::NoHeader:
      return "it is too short to hold a header";
    case Soundness::LengthBelowHeader:
      return "its declared length does not cover the 64-byte header";
    case Soundness::ShorterThanDeclared:
      return "it is shorter than its declared length";
    case Soundness::ChecksumMismatch:
      return "its checksum does not match";
  }
  return "it is not sound";
}

// Writes the line that explains `result` and returns the exit status.
int report(const ConversionRequest& request, const ConversionResult& result, std::FILE* out,
           std::FILE* err) {
  const char* old_path = request.old_path.c_str();
  const char* new_path = request.new_path.c_str();
  const char* output = request.output_path.c_str();
  switch (result.outcome) {
    case ConversionOutcome::Written:
      std::fprintf(out, "wrote %s (%zu bytes), verified: it updates %s to %s\n", output,
                   result.length, old_path, new_path);
      return STATUS_WRITTEN;
    case ConversionOutcome::OldUnreadable:
      std::fprintf(err, "tobrevin-mkcnv: %s: cannot be read\n", old_path);
      return STATUS_TROUBLE;
    case ConversionOutcome::NewUnreadable:
      std::fprintf(err, "tobrevin-mkcnv: %s: cannot be read\n", new_path);
      return STATUS_TROUBLE;
    case ConversionOutcome::OldNotRelease21:
      if (result.soundness == Soundness::NoHeader) {
        std::fprintf(err, "tobrevin-mkcnv: %s: not a release-21 data file: %s\n", old_path,
                     soundness_text(result.soundness));
      } else {
        std::fprintf(err,
                     "tobrevin-mkcnv: %s: not a release-21 data file: its release byte is %d\n",
                     old_path, result.release);
      }
      return STATUS_UNFIT;
    case ConversionOutcome::OldNotSound:
      std::fprintf(err, "tobrevin-mkcnv: %s: not a sound data file: %s\n", old_path,
                   soundness_text(result.soundness));
      return STATUS_UNFIT;
    case ConversionOutcome::NewNotSound:
      std::fprintf(err, "tobrevin-mkcnv: %s: not a sound data file: %s\n", new_path,
                   soundness_text(result.soundness));
      return STATUS_UNFIT;
    case ConversionOutcome::OutputIsInput:
      std::fprintf(err,
                   "tobrevin-mkcnv: %s: is one of the input files; refusing to write over it\n",
                   output);
      return STATUS_TROUBLE;
    case ConversionOutcome::OutputExists:
      std::fprintf(err, "tobrevin-mkcnv: %s: exists; give --force to replace it\n", output);
      return STATUS_TROUBLE;
    case ConversionOutcome::OutputIsFolder:
      std::fprintf(err, "tobrevin-mkcnv: %s: is a folder\n", output);
      return STATUS_TROUBLE;
    case ConversionOutcome::WriteFailed:
      std::fprintf(err, "tobrevin-mkcnv: %s: cannot be written; nothing was changed\n", output);
      return STATUS_TROUBLE;
    case ConversionOutcome::NotVerified:
      std::fprintf(err,
                   "tobrevin-mkcnv: updating %s with the new conversion file does not give %s;"
                   " nothing was written\n",
                   old_path, new_path);
      return STATUS_UNFIT;
  }
  return STATUS_TROUBLE;
}

}  // namespace

ConversionResult write_conversion_file(const ConversionRequest& request) {
  ConversionResult result;
  DataFile old_file;
  DataFile new_file;
  if (!load(request.old_path, old_file)) {
    result.outcome = ConversionOutcome::OldUnreadable;
    return result;
  }
  if (!load(request.new_path, new_file)) {
    result.outcome = ConversionOutcome::NewUnreadable;
    return result;
  }

  result.soundness = judge_soundness(old_file.bytes);
  result.release = read_header(old_file.bytes).release;
  if (result.soundness == Soundness::NoHeader || result.release != EXPECTED_RELEASE) {
    result.outcome = ConversionOutcome::OldNotRelease21;
    return result;
  }
  if (result.soundness != Soundness::Sound) {
    result.outcome = ConversionOutcome::OldNotSound;
    return result;
  }
  result.soundness = judge_soundness(new_file.bytes);
  if (result.soundness != Soundness::Sound) {
    result.outcome = ConversionOutcome::NewNotSound;
    return result;
  }

  const fs::path output = request.output_path;
  std::error_code error;
  const fs::file_status output_status = fs::symlink_status(output, error);
  if (same_file(output, request.old_path) || same_file(output, request.new_path)) {
    result.outcome = ConversionOutcome::OutputIsInput;
    return result;
  }
  if (fs::is_directory(output, error)) {
    result.outcome = ConversionOutcome::OutputIsFolder;
    return result;
  }
  if (fs::exists(output_status) && !request.force) {
    result.outcome = ConversionOutcome::OutputExists;
    return result;
  }

  const Bytes conversion = make_conversion(old_file.bytes, new_file.bytes);
  fs::path part;
  std::FILE* stream = create_part_file(output, part);
  if (stream == nullptr) {
    result.outcome = ConversionOutcome::WriteFailed;
    return result;
  }
  if (!write_and_close(stream, conversion)) {
    fs::remove(part, error);
    result.outcome = ConversionOutcome::WriteFailed;
    return result;
  }
  if (!update_gives(request.old_path, part, new_file.bytes)) {
    fs::remove(part, error);
    result.outcome = ConversionOutcome::NotVerified;
    return result;
  }
  fs::rename(part, output, error);
  if (error) {
    fs::remove(part, error);
    result.outcome = ConversionOutcome::WriteFailed;
    return result;
  }
  sync_parent_directory(output.string().c_str());
  result.outcome = ConversionOutcome::Written;
  result.length = conversion.size();
  return result;
}

int run_mkcnv(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  ConversionRequest request;
  std::vector<std::string> paths;
  bool options_end = false;
  for (const std::string& arg : args) {
    if (!options_end && arg == "--help") {
      std::fputs(HELP, out);
      return STATUS_WRITTEN;
    }
    if (!options_end && arg == "--force") {
      request.force = true;
    } else if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(err, "tobrevin-mkcnv: unknown option %s\n%s", arg.c_str(), USAGE);
      return STATUS_TROUBLE;
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.size() < 2 || paths.size() > 3) {
    std::fputs(USAGE, err);
    return STATUS_TROUBLE;
  }
  request.old_path = paths[0];
  request.new_path = paths[1];
  if (paths.size() == 3) request.output_path = paths[2];
  return report(request, write_conversion_file(request), out, err);
}

}  // namespace tobrevin
