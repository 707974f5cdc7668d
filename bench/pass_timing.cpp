// Times the conversion pass on a pair of files the way the page runs it:
// both inputs and the new file in memory streams, nothing on disk.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fixtures/fixtures.h"
#include "patch/patch_pass.h"

// Usage: tobrevin_pass_timing RUNS DATA CONVERSION. Prints the median time
// of RUNS passes in milliseconds; exits with 1 if a pass does not end Ok.
int main(int argc, char** argv) {
  using namespace tobrevin;
  const long runs = argc == 4 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (runs < 1) {
    std::fprintf(stderr, "usage: tobrevin_pass_timing RUNS DATA CONVERSION\n");
    return 2;
  }
  Bytes data = read_file(argv[2]);
  Bytes conversion = read_file(argv[3]);
  std::vector<double> times;
  for (long i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    UpdateFiles files;
    files.data.file = fmemopen(data.data(), data.size(), "rb");
    files.conversion.file = fmemopen(conversion.data(), conversion.size(), "rb");
    char* result = nullptr;
    std::size_t size = 0;
    files.temporary.file = open_memstream(&result, &size);
    if (files.data.file == nullptr || files.conversion.file == nullptr ||
        files.temporary.file == nullptr) {
      std::perror("memory stream");
      return 1;
    }
    const PatchResult outcome = run_patch_pass(files);
    std::fclose(files.data.file);
    std::fclose(files.conversion.file);
    const bool written = std::fclose(files.temporary.file) == 0;
    const auto end = std::chrono::steady_clock::now();
    std::free(result);
    if (outcome != PatchResult::Ok || !written) {
      std::fprintf(stderr, "the pass did not succeed on this pair\n");
      return 1;
    }
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  const std::size_t middle = times.size() / 2;
  const double median =
      times.size() % 2 == 1 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
  std::printf("%.3f\n", median);
  return 0;
}
