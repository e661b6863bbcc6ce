/*
 * Exercises queue_read and queue_write directly on a temporary folder, including the obstacles
 * that make each file step fail. A write puts the text in a temporary file and then renames it
 * over the queue, so a failure before the rename leaves the old queue as it was. Failures arrive
 * as CommandError, whose text names the failed step and the system's reason.
 */
#include "commands/queue_file.hpp"

#include <gtest/gtest.h>

#include "commands/command_error.hpp"
#include "temp_dir.hpp"

namespace halvesta::commands {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// Gives an empty string when the body does not throw. Exceptions of other types pass through and
// fail the test.
template <typename F>
std::string error_of(F&& body) {
  try {
    body();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "";
}

class QueueFile : public ::testing::Test {
 protected:
  testing::TempDir tmp;
  // The paths build on one another, so these members must stay in this order after tmp.
  fs::path data = tmp.path() / "share" / "dev.halvesta.tools.vendor";
  fs::path file = data / "flash-queue.json";
  fs::path temp = data / "flash-queue.json.tmp";
};

TEST_F(QueueFile, ReadOfAMissingFileIsEmptyAndCreatesTheFolderOnly) {
  EXPECT_EQ(queue_read(data), "");
  EXPECT_TRUE(fs::is_directory(data));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(QueueFile, WriteReplacesTheWholeTextAndLeavesNoTemporaryFile) {
  // The empty text follows a longer one, which would expose a write that left part of the old
  // contents behind.
  for (std::string text : {"[]", "[{\"id\":\"1-AA\",\"mac\":\"AA-BB\"}]", "", "not json at all 非 JSON"}) {
    queue_write(data, text);
    EXPECT_EQ(read_file(file), text);
    EXPECT_EQ(queue_read(data), text);
    EXPECT_FALSE(fs::exists(temp));
  }
}

TEST_F(QueueFile, UnknownDataFolder) {
  EXPECT_EQ(error_of([&] { queue_read(std::nullopt); }), "unknown path");
  EXPECT_EQ(error_of([&] { queue_write(std::nullopt, "[]"); }), "unknown path");
}

TEST_F(QueueFile, FileInPlaceOfTheFolder) {
  fs::create_directories(data.parent_path());
  write_file(data, "x");
  EXPECT_EQ(error_of([&] { queue_read(data); }), "创建数据目录失败：File exists (os error 17)");
  // Here the parent of the requested folder is a plain file, so the system answers 20 instead of
  // 17.
  EXPECT_EQ(error_of([&] { queue_write(data / "below", "[]"); }), "创建数据目录失败：Not a directory (os error 20)");
  EXPECT_EQ(read_file(data), "x");
}

TEST_F(QueueFile, FolderInPlaceOfTheFile) {
  fs::create_directories(file);
  EXPECT_EQ(error_of([&] { queue_read(data); }), "读取待上传队列失败：Is a directory (os error 21)");
  // The rename fails: the new text waits in the temporary file.
  EXPECT_EQ(error_of([&] { queue_write(data, "[1]"); }), "保存待上传队列失败：Is a directory (os error 21)");
  EXPECT_EQ(read_file(temp), "[1]");
  // The next write after the obstacle is gone replaces both.
  fs::remove(file);
  queue_write(data, "[2]");
  EXPECT_EQ(read_file(file), "[2]");
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(QueueFile, FolderInPlaceOfTheTemporaryFileKeepsTheQueue) {
  queue_write(data, "[\"old\"]");
  // A folder under the temporary name blocks the write at its first step, before the queue file is
  // touched.
  fs::create_directories(temp);
  EXPECT_EQ(error_of([&] { queue_write(data, "[\"new\"]"); }), "写入待上传队列失败：Is a directory (os error 21)");
  EXPECT_EQ(read_file(file), "[\"old\"]");
}

TEST_F(QueueFile, InvalidUtf8IsAReadFailure) {
  fs::create_directories(data);
  // The byte C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte.
  write_file(file, "[\"\xC3\x28\"]");
  EXPECT_EQ(error_of([&] { queue_read(data); }), "读取待上传队列失败：stream did not contain valid UTF-8");
  EXPECT_EQ(read_file(file), "[\"\xC3\x28\"]");
}

}  // namespace
}  // namespace halvesta::commands
