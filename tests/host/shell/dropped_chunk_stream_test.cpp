#include "shell/dropped_chunk_stream.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "temp_dir.hpp"

namespace halvesta::shell {
namespace {

namespace fs = std::filesystem;

// What the ends of a chunk's read reported.
struct Ends {
  int count = 0;
  bool whole = false;
};

// A chunk of a file opened as a granted drop would be: the file's bytes
// from `offset` on, up to `length` (all of them by default).
DroppedChunk opened(const fs::path& path, Ends& ends, std::uint64_t offset = 0,
                    std::optional<std::uint64_t> length = std::nullopt) {
  ipc::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  EXPECT_EQ(::fstat(fd.get(), &info), 0) << path;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  const std::uint64_t chunk = length.value_or(size - offset);
  return {std::move(fd), path.string(), FileIdentity::of(info), path.filename().string(), offset, chunk,
          offset + chunk == size, [&ends](DropClock::time_point, bool whole) {
            ++ends.count;
            ends.whole = whole;
          }};
}

struct Outcome {
  std::string bytes;
  std::string error;  // empty when the read ended well
};

// Reads the stream to its end as the web view does, in small chunks;
// `meanwhile` runs once after the first chunk.
Outcome read_through(GInputStream* stream, const std::function<void()>& meanwhile = [] {}) {
  Outcome outcome;
  char buffer[8192];
  for (bool first = true;; first = false) {
    GError* error = nullptr;
    const gssize got = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
    if (got < 0) {
      outcome.error = error->message;
      g_error_free(error);
      return outcome;
    }
    if (got == 0) return outcome;
    outcome.bytes.append(buffer, static_cast<std::size_t>(got));
    if (first) meanwhile();
  }
}

class DroppedChunkStreamTest : public ::testing::Test {
 protected:
  fs::path file(const std::string& name, const std::string& text) {
    const fs::path path = dir.path() / name;
    testing::write_file(path, text);
    return path;
  }

  // The read fails, and never before it gave more than the granted length.
  static void expect_refused(const Outcome& outcome, const std::string& name, std::size_t granted) {
    EXPECT_EQ(outcome.error, "拖入的文件已改变，请重新拖入：" + name);
    EXPECT_LE(outcome.bytes.size(), granted);
  }

  testing::TempDir dir;
  const std::string text = std::string(20000, 'a') + std::string(20000, 'b');
};

TEST_F(DroppedChunkStreamTest, AnUnchangedChunkComesOutExactlyAndItsEndIsReportedOnce) {
  const fs::path path = file("whole.bin", text);
  for (const auto& [offset, length] : {std::pair<std::uint64_t, std::uint64_t>{0, text.size()}, {0, 15000}, {15000, 20000},
                                       {30000, 10000}}) {
    Ends ends;
    GInputStream* stream = dropped_chunk_stream(opened(path, ends, offset, length));
    const Outcome outcome = read_through(stream);
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.bytes, text.substr(offset, length));
    EXPECT_EQ(std::make_tuple(ends.count, ends.whole), std::make_tuple(1, true));
    g_object_unref(stream);
    EXPECT_EQ(ends.count, 1);
  }
}

TEST_F(DroppedChunkStreamTest, AFileCutGrownRewrittenOrReplacedWhileReadFails) {
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> changes = {
      {"cut.bin", [](const fs::path& path) { fs::resize_file(path, 10000); }},
      {"grown.bin", [this](const fs::path& path) { std::ofstream(path, std::ios::app) << text; }},
      {"rewritten.bin", [this](const fs::path& path) {
         std::string same_length = text;
         same_length[30000] = 'c';
         testing::write_file(path, same_length);
         const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 5, 0}};
         ::utimensat(AT_FDCWD, path.c_str(), later, 0);
       }},
      {"replaced.bin", [this](const fs::path& path) { fs::rename(file("other.bin", text), path); }},
      {"removed.bin", [](const fs::path& path) { fs::remove(path); }},
  };
  // The whole file as one chunk, and a chunk of its middle.
  for (const std::uint64_t length : {text.size(), std::size_t{25000}}) {
    for (const auto& [name, change] : changes) {
      SCOPED_TRACE(name + " in a chunk of " + std::to_string(length));
      const fs::path path = file(name, text);
      Ends ends;
      GInputStream* stream = dropped_chunk_stream(opened(path, ends, 0, length));
      expect_refused(read_through(stream, [&] { change(path); }), name, length);
      EXPECT_EQ(std::make_tuple(ends.count, ends.whole), std::make_tuple(1, false));
      g_object_unref(stream);
    }
  }
}

// Its size says nothing, yet it reads: the program's own environment.
TEST_F(DroppedChunkStreamTest, AFileThatReadsMoreThanItsSizeGivesNothing) {
  Ends ends;
  GInputStream* stream = dropped_chunk_stream(opened("/proc/self/environ", ends));
  expect_refused(read_through(stream), "environ", 0);
  g_object_unref(stream);
}

TEST_F(DroppedChunkStreamTest, AReadGivenUpEarlyStillReportsItsEnd) {
  Ends ends;
  GInputStream* stream = dropped_chunk_stream(opened(file("left.bin", text), ends));
  char buffer[100];
  ASSERT_EQ(g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr), 100);
  EXPECT_EQ(ends.count, 0);
  g_object_unref(stream);
  EXPECT_EQ(std::make_tuple(ends.count, ends.whole), std::make_tuple(1, false));
}

}  // namespace
}  // namespace halvesta::shell
