#include "shell/dropped_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace halvesta::shell {
namespace {

using Clock = DroppedFiles::Clock;
namespace fs = std::filesystem;

std::string uri_of(const fs::path& path) { return "file://" + path.string(); }

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

std::vector<DroppedFile> granted(DroppedFiles& files, const std::vector<std::string>& uris, Clock::time_point now) {
  auto result = files.grant(uris, now);
  if (auto* error = std::get_if<std::string>(&result)) ADD_FAILURE() << "refused: " << *error;
  return std::get_if<std::vector<DroppedFile>>(&result) ? std::get<std::vector<DroppedFile>>(result)
                                                        : std::vector<DroppedFile>{};
}

std::string refusal(std::variant<OpenedDroppedFile, std::string> taken) {
  auto* error = std::get_if<std::string>(&taken);
  return error ? *error : "(opened)";
}

class DroppedFilesTest : public ::testing::Test {
 protected:
  fs::path file(const std::string& name, const std::string& text) {
    const fs::path path = dir.path() / name;
    testing::write_file(path, text);
    return path;
  }

  testing::TempDir dir;
  DroppedFiles files;
  Clock::time_point now = Clock::now();
};

TEST_F(DroppedFilesTest, EachDroppedFileIsServedOnceAtItsOwnAddress) {
  const auto list = granted(files, {uri_of(file("a b.bin", "alpha")), uri_of(file("说明.pdf", "beta!"))}, now);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "a b.bin");
  EXPECT_EQ(list[1].name, "说明.pdf");
  EXPECT_EQ(list[0].size, 5u);
  EXPECT_NE(list[0].path, list[1].path);
  for (const auto& entry : list) {
    EXPECT_TRUE(entry.path.starts_with(dropped_files_prefix)) << entry.path;
    // 128 random bits, nothing of the file's own name or place.
    EXPECT_EQ(entry.path.size(), dropped_files_prefix.size() + 32) << entry.path;
  }

  auto first = files.take(list[0].path, now);
  ASSERT_TRUE(std::holds_alternative<OpenedDroppedFile>(first)) << refusal(std::move(first));
  auto& opened = std::get<OpenedDroppedFile>(first);
  EXPECT_EQ(read_all(opened.fd.get()), "alpha");
  EXPECT_EQ(opened.size, 5u);
  EXPECT_EQ(opened.name, "a b.bin");
  // Spent: a second fetch of the same address gets nothing.
  EXPECT_EQ(refusal(files.take(list[0].path, now)), "拖入的文件地址无效或已失效");
  // Percent-encoded names come out decoded.
  EXPECT_EQ(granted(files, {"file://" + (dir.path() / "a%20b.bin").string()}, now).at(0).name, "a b.bin");
}

TEST_F(DroppedFilesTest, AddressesOutsideTheDroppedSetOrPastTheirTimeGiveNothing) {
  const auto list = granted(files, {uri_of(file("a.bin", "alpha")), uri_of(file("b.bin", "beta"))}, now);
  const std::string token = list[0].path.substr(dropped_files_prefix.size());
  const std::vector<std::string> strangers = {
      "/index.html",
      "/.dropped/",
      "/.dropped/0123456789abcdef0123456789abcdef",
      list[0].path + "/",
      list[0].path + "/../b.bin",
      "/.dropped/../" + token,
      "/.dropped/" + (dir.path() / "a.bin").string(),
      "/.dropped/a.bin",
  };
  for (const auto& path : strangers) EXPECT_EQ(refusal(files.take(path, now)), "拖入的文件地址无效或已失效") << path;
  // None of that spent the real addresses, until they expire.
  EXPECT_TRUE(std::holds_alternative<OpenedDroppedFile>(files.take(list[0].path, now + DroppedFiles::lifetime - std::chrono::seconds(1))));
  EXPECT_EQ(refusal(files.take(list[1].path, now + DroppedFiles::lifetime)), "拖入的文件地址无效或已失效");
}

TEST_F(DroppedFilesTest, OnlyLocalRegularFilesAreGrantedAndOneBadEntryRefusesTheDrop) {
  const fs::path good = file("good.bin", "x");
  fs::create_directory(dir.path() / "photos");
  fs::create_symlink(good, dir.path() / "link.bin");
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  const std::string d = dir.path().string();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://example.com/a.bin", "只能拖入本机的文件：https://example.com/a.bin"},
      {"file://elsewhere" + d + "/good.bin", "只能拖入本机的文件：file://elsewhere" + d + "/good.bin"},
      {"file://" + d + "/photos/../good.bin", "拖入的路径无效：good.bin"},
      {"file://" + d + "/photos", "不能拖入文件夹：photos"},
      {"file://" + d + "/link.bin", "不能拖入链接：link.bin"},
      {"file://" + d + "/pipe", "只能拖入普通文件：pipe"},
      {"file://" + d + "/gone.bin", "拖入的文件已不存在：gone.bin"},
  };
  for (const auto& [uri, message] : cases) {
    auto result = files.grant({uri_of(good), uri}, now);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << uri;
    EXPECT_EQ(std::get<std::string>(result), message);
  }
  auto empty = files.grant({}, now);
  EXPECT_EQ(std::get<std::string>(empty), "拖入的内容里没有文件");
  // A drop of good files is still taken after the refusals.
  const auto list = granted(files, {uri_of(good)}, now);
  EXPECT_TRUE(std::holds_alternative<OpenedDroppedFile>(files.take(list.at(0).path, now)));
}

TEST_F(DroppedFilesTest, AFileThatIsNoLongerTheOneDroppedIsNotServed) {
  const fs::path removed = file("removed.bin", "one");
  const fs::path linked = file("linked.bin", "two");
  const fs::path rewritten = file("rewritten.bin", "three");
  const fs::path replaced = file("replaced.bin", "four");
  const fs::path other = file("other.bin", "FOUR");
  const auto list = granted(files, {uri_of(removed), uri_of(linked), uri_of(rewritten), uri_of(replaced)}, now);
  ASSERT_EQ(list.size(), 4u);

  fs::remove(removed);
  fs::remove(linked);
  fs::create_symlink(other, linked);
  testing::write_file(rewritten, "three, longer now");
  fs::rename(other, replaced);

  EXPECT_EQ(refusal(files.take(list[0].path, now)), "拖入的文件已不存在：removed.bin");
  EXPECT_EQ(refusal(files.take(list[1].path, now)), "不能拖入链接：linked.bin");
  EXPECT_EQ(refusal(files.take(list[2].path, now)), "拖入的文件已改变，请重新拖入：rewritten.bin");
  EXPECT_EQ(refusal(files.take(list[3].path, now)), "拖入的文件已改变，请重新拖入：replaced.bin");
}

}  // namespace
}  // namespace halvesta::shell
