// Prints the embedded table's stored and plain sizes and how long serving
// its largest file takes (lookup plus decompression, as per request).
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "embed/embedded_files.hpp"

int main() {
  using namespace halvesta::embed;
  const auto& files = program_files();
  std::size_t stored = 0, plain = 0, largest_size = 0;
  std::string_view largest;
  for (const auto& entry : files.list()) {
    stored += entry.stored.size();
    // Each key comes from the list itself, so the lookup result is dereferenced without a check.
    std::size_t size = files.get(entry.key)->size();
    plain += size;
    // The comma keeps size and key updated together, and the strict comparison keeps the first of
    // several files of equal size.
    if (size > largest_size) largest_size = size, largest = entry.key;
  }
  std::printf("embedded files: %zu, stored %zu bytes, plain %zu bytes, stored/plain %.3f\n", files.list().size(),
              stored, plain, plain ? double(stored) / double(plain) : 0.0);

  constexpr int kRounds = 200;
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto served = serve(files, largest);
    auto end = std::chrono::steady_clock::now();
    // A body of another size ends the run with exit code 1, so such a request never enters the
    // timings.
    if (served.bytes.size() != largest_size) return 1;
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  // With 200 sorted samples the median is index 100, the upper of the two middle values, and p95
  // is index 190.
  std::printf("serving %.*s (%zu bytes): median %.1f us, p95 %.1f us over %d requests\n", int(largest.size()),
              largest.data(), largest_size, times[kRounds / 2], times[kRounds * 95 / 100], kRounds);
}
