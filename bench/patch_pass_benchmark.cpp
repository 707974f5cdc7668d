// Throughput of the pass on the largest data file, next to a plain block
// copy of the same bytes through the same kind of streams.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "fixtures/fixtures.h"
#include "patch/patch_pass.h"

namespace tobrevin {
namespace {

// A scratch stream holding `bytes`; null if it cannot be made.
std::FILE* stream_of(const Bytes& bytes) {
  std::FILE* f = std::tmpfile();
  if (f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

// The three streams of one run over the largest pair, rewound for each
// iteration; the temporary file is overwritten in place.
struct LargestPair {
  UpdateFiles files;

  LargestPair() {
    const Bytes old_file = make_data_file(MAX_DECLARED_LENGTH, 21, 1);
    const Bytes new_file = make_data_file(MAX_DECLARED_LENGTH, 26, 2);
    files.data.file = stream_of(old_file);
    files.conversion.file = stream_of(make_conversion(old_file, new_file));
    files.temporary.file = std::tmpfile();
  }
  ~LargestPair() {
    for (Stream* s : {&files.data, &files.conversion, &files.temporary}) {
      if (s->file != nullptr) std::fclose(s->file);
    }
  }
  bool ready() const {
    return files.data.file != nullptr && files.conversion.file != nullptr &&
           files.temporary.file != nullptr;
  }
  void rewind_all() {
    std::rewind(files.data.file);
    std::rewind(files.conversion.file);
    std::rewind(files.temporary.file);
  }
};

void BM_run_patch_pass_largest(benchmark::State& state) {
  LargestPair pair;
  if (!pair.ready()) {
    state.SkipWithError("cannot make scratch files");
    return;
  }
  for (auto _ : state) {
    pair.rewind_all();
    if (run_patch_pass(pair.files) != PatchResult::Ok) {
      state.SkipWithError("the pass did not end with Ok");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * MAX_DECLARED_LENGTH);
}
BENCHMARK(BM_run_patch_pass_largest);

// What the pass is measured against: the data file copied to the temporary
// file in blocks of the pass's size, with no conversion and no sums.
void BM_copy_largest(benchmark::State& state) {
  LargestPair pair;
  if (!pair.ready()) {
    state.SkipWithError("cannot make scratch files");
    return;
  }
  Bytes block(BLOCK_SIZE);
  for (auto _ : state) {
    pair.rewind_all();
    std::size_t read = 0;
    while ((read = std::fread(block.data(), 1, block.size(), pair.files.data.file)) > 0) {
      if (std::fwrite(block.data(), 1, read, pair.files.temporary.file) != read) {
        state.SkipWithError("cannot write the scratch file");
        return;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * MAX_DECLARED_LENGTH);
}
BENCHMARK(BM_copy_largest);

}  // namespace
}  // namespace tobrevin

BENCHMARK_MAIN();
