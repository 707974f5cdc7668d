// The end-to-end cases that mean the same on Linux, Windows and DOS: each
// row sets up a folder, names the typed name, and says what the run prints,
// returns and leaves behind. The harness of each system runs every row.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures.h"

namespace tobrevin {

// The folder of one case, as its setup sees it: where it is on this host,
// and the sound pair the case starts from (a setup may change either file
// before it writes them).
struct CaseFolder {
  std::string path;
  Bytes old_file = make_data_file(1024, 21, 1);
  Bytes new_file = make_data_file(1280, 26, 2);
};

// Writes `bytes` as `name` (a path with '/' below the folder), making the
// folders on the way.
void write_in(const CaseFolder& folder, const std::string& name, const Bytes& bytes);

// Makes the folder `name` below the case's folder.
void make_folder_in(const CaseFolder& folder, const std::string& name);

// The conversion file that turns the case's old file into its new one.
Bytes conversion_of(const CaseFolder& folder);

// Writes the old file as `name` and the conversion file as tobrevin.cnv.
void write_pair(const CaseFolder& folder, const std::string& name = "tobrevin.dat");

// Puts bytes 10, 13 and 26 all through the old and the new file, also as
// masks of the conversion and as the last byte of both, and fixes their
// checksums: a text mode that added, dropped or stopped at one would show.
void put_line_end_bytes(Bytes& old_file, Bytes& new_file);

// How the typed name ends: with the harness's own line end (a line feed on
// Linux and Windows, CR LF on DOS), a line feed, CR LF, or nothing at all.
enum class LineEnd { Own, Lf, CrLf, None };

// What the case's folder holds after the run.
enum class Afterwards {
  Unchanged,       // exactly what it held before
  Replaced,        // `file` holds the new data, no tobrevin.tmp, the rest as before
  NewInTemporary,  // what it held before, and tobrevin.tmp holding the new data
};

// One case. Names of files are in lower case, with '/' between folders.
struct SharedCase {
  std::string name;
  std::string typed;  // the name typed, without its line end
  LineEnd line_end;
  std::function<void(CaseFolder&)> setup;
  std::string line;  // the outcome line
  int status;
  Afterwards afterwards;
  std::string file = "tobrevin.dat";  // the data file, for Replaced
};

// The line typed in `row`: its name and its line end, where `own_line_end`
// is the harness's own.
std::string typed_line(const SharedCase& row, const std::string& own_line_end);

// Every shared case: the ways of typing the name, every outcome of the
// pass, and leftovers of tobrevin.tmp.
std::vector<SharedCase> shared_cases();

}  // namespace tobrevin
