/*
 * Checks how DroppedFiles turns dropped file URIs into random addresses and serves the files
 * behind them in chunks. grant examines a whole drop and gives one address per file, take opens
 * the chunk that an address and number ask for, and the chunk's ended callback reports that its
 * read is over. That report is what lets the next chunk or file be taken and starts its time
 * limit. The time is passed in as an argument, so lapses are tested without waiting.
 */
#include "shell/dropped_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace halvesta::shell {
namespace {

using Clock = DroppedFiles::Clock;
using std::chrono::seconds;
namespace fs = std::filesystem;

constexpr auto lifetime = DroppedFiles::lifetime;
// The same text answers an address that is unknown, spent, out of turn or lapsed, so the reply
// does not tell these apart.
const std::string unknown = "拖入的文件地址无效或已失效";

std::string uri_of(const fs::path& path) { return "file://" + path.string(); }

// A request names its chunk by a decimal number after the file's address, counted from 0.
std::string chunk_of(const DroppedFile& file, int n) { return file.path + "/" + std::to_string(n); }

// The bytes of a chunk, as its own descriptor reads them.
std::string bytes_of(const DroppedChunk& chunk) {
  // pread takes the chunk's own offset and leaves the descriptor's position alone. The count must
  // match in full, so a chunk that claims more than the file holds fails here.
  std::string text(chunk.length, '\0');
  EXPECT_EQ(::pread(chunk.fd.get(), text.data(), text.size(), static_cast<off_t>(chunk.offset)),
            static_cast<ssize_t>(text.size()));
  return text;
}

// A refusal is recorded as a failure but does not stop the test; the caller gets an empty list,
// hence the size checks and at() calls in the tests.
std::vector<DroppedFile> granted(DroppedFiles& files, const std::vector<std::string>& uris, Clock::time_point now) {
  auto result = files.grant(uris, now);
  if (auto* error = std::get_if<std::string>(&result)) ADD_FAILURE() << "refused: " << *error;
  return std::get_if<std::vector<DroppedFile>>(&result) ? std::get<std::vector<DroppedFile>>(result)
                                                        : std::vector<DroppedFile>{};
}

std::string refusal(std::variant<DroppedChunk, std::string> taken) {
  auto* error = std::get_if<std::string>(&taken);
  // A chunk that was served by mistake shows up as "(opened)" in the failed comparison.
  return error ? *error : "(opened)";
}

// The chunk a request path asks for, which must be served.
DroppedChunk served(DroppedFiles& files, const std::string& path, Clock::time_point now) {
  auto taken = files.take(path, now);
  if (auto* error = std::get_if<std::string>(&taken)) {
    ADD_FAILURE() << path << " refused: " << *error;
    return {};
  }
  return std::move(std::get<DroppedChunk>(taken));
}

class DroppedFilesTest : public ::testing::Test {
 protected:
  fs::path file(const std::string& name, const std::string& text) {
    const fs::path path = dir.path() / name;
    testing::write_file(path, text);
    return path;
  }

  testing::TempDir dir;
  std::shared_ptr<DroppedFiles> shared = std::make_shared<DroppedFiles>();
  // Bound to the object that shared holds, so shared must stay declared above it: members are
  // initialised in the order of their declaration.
  DroppedFiles& files = *shared;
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

  DroppedChunk first = served(files, chunk_of(list[0], 0), now);
  EXPECT_EQ(bytes_of(first), "alpha");
  EXPECT_EQ(std::make_tuple(first.offset, first.length, first.last, first.name), std::make_tuple(0u, 5u, true, "a b.bin"));
  // Spent: a second fetch of the same chunk gets nothing, nor one past the end.
  EXPECT_EQ(refusal(files.take(chunk_of(list[0], 0), now)), unknown);
  // Reporting the end makes way for what follows, but does not bring the spent chunk back.
  first.ended(now, true);
  EXPECT_EQ(refusal(files.take(chunk_of(list[0], 0), now)), unknown);
  EXPECT_EQ(refusal(files.take(chunk_of(list[0], 1), now)), unknown);
  // The second file can be taken only because the first one's end was reported above.
  EXPECT_EQ(bytes_of(served(files, chunk_of(list[1], 0), now)), "beta!");
  // Percent-encoded names come out decoded.
  EXPECT_EQ(granted(files, {"file://" + (dir.path() / "a%20b.bin").string()}, now).at(0).name, "a b.bin");
}

TEST_F(DroppedFilesTest, AFileIsServedChunkByChunkEachOnceInTurnAfterTheOneBeforeIsRead) {
  // With chunks of 4 bytes the ten-byte file is cut into 4, 4 and 2, so chunk 2 is the last.
  auto small = std::make_shared<DroppedFiles>(4);
  const auto list = granted(*small, {uri_of(file("ten.bin", "0123456789")), uri_of(file("empty.bin", ""))}, now);
  // Asking for chunk 1 before chunk 0 is refused, and it costs nothing: the loop below still gets
  // them all.
  EXPECT_EQ(refusal(small->take(chunk_of(list[0], 1), now)), unknown);
  std::string joined;
  for (int n = 0; n < 3; ++n) {
    DroppedChunk chunk = served(*small, chunk_of(list[0], n), now);
    EXPECT_EQ(chunk.last, n == 2);
    joined += bytes_of(chunk);
    // Not the next one while this one is read, nor the file after it.
    EXPECT_EQ(refusal(small->take(chunk_of(list[0], n + 1), now)), unknown);
    EXPECT_EQ(refusal(small->take(chunk_of(list[1], 0), now)), unknown);
    chunk.ended(now, true);
  }
  EXPECT_EQ(joined, "0123456789");
  EXPECT_EQ(refusal(small->take(chunk_of(list[0], 3), now)), unknown);
  // An empty file is one empty chunk, the last.
  const DroppedChunk empty = served(*small, chunk_of(list[1], 0), now);
  EXPECT_EQ(std::make_tuple(empty.length, empty.last), std::make_tuple(0u, true));
}

TEST_F(DroppedFilesTest, AddressesOutsideTheDroppedSetGiveNothing) {
  const auto list = granted(files, {uri_of(file("a.bin", "alpha")), uri_of(file("b.bin", "beta"))}, now);
  const std::string token = list[0].path.substr(dropped_files_prefix.size());
  // Near misses of a real address: a well-formed token that was never granted, an address without
  // a number, and numbers written as 00 or +0 or followed by a slash. Paths with ".." are not
  // resolved to a granted address, and a file's real path or name is no address either.
  const std::vector<std::string> strangers = {
      "/index.html",
      "/.dropped/",
      "/.dropped/0123456789abcdef0123456789abcdef/0",
      list[0].path,
      list[0].path + "/",
      list[0].path + "/00",
      list[0].path + "/+0",
      list[0].path + "/0/",
      list[0].path + "/../b.bin",
      "/.dropped/../" + token + "/0",
      "/.dropped/" + (dir.path() / "a.bin").string(),
      "/.dropped/a.bin/0",
  };
  for (const auto& path : strangers) EXPECT_EQ(refusal(files.take(path, now)), unknown) << path;
  // None of that spent the real addresses.
  served(files, chunk_of(list[0], 0), now).ended(now, true);
  // Takes b.bin's turn, which came when the end of a.bin was reported just above.
  served(files, chunk_of(list[1], 0), now);
}

// The page reads a drop's files one after another, however long each takes.
TEST_F(DroppedFilesTest, AChunkLapsesOnlyWhenNotAskedForInTimeFromTheEndOfTheReadBeforeIt) {
  // Chunks of 4 bytes make two of a.bin's six bytes, while b.bin and c.bin have one each. The drop
  // thus has a step within a file and steps between files.
  auto small = std::make_shared<DroppedFiles>(4);
  const std::vector<std::string> uris = {uri_of(file("a.bin", "aaaaaa")), uri_of(file("b.bin", "b")),
                                         uri_of(file("c.bin", "c"))};
  const auto list = granted(*small, uris, now);
  // The first counts from the drop; the next ones wait while it is read.
  const auto a_read = now + 10 * lifetime;
  // Asked for one second before the limit, then read for many lifetimes. The long read costs the
  // following chunk nothing, since its time starts at a_read.
  served(*small, chunk_of(list[0], 0), now + lifetime - seconds(1)).ended(a_read, true);
  const auto a_done = a_read + lifetime;
  served(*small, chunk_of(list[0], 1), a_read + lifetime - seconds(1)).ended(a_done, true);
  const auto b_done = a_done + 10 * lifetime;
  // The same rule holds across files: b.bin's time runs from the end of a.bin's last chunk.
  served(*small, chunk_of(list[1], 0), a_done + lifetime - seconds(1)).ended(b_done, true);
  // The limit itself is already too late: one second less was served above, a full lifetime is
  // refused.
  EXPECT_EQ(refusal(small->take(chunk_of(list[2], 0), b_done + lifetime)), unknown);

  // A drop whose first chunk lapsed lapses whole.
  const auto late = granted(*small, uris, now);
  EXPECT_EQ(refusal(small->take(chunk_of(late[0], 0), now + lifetime)), unknown);
  // The second file was not asked for before, yet it goes with the first.
  EXPECT_EQ(refusal(small->take(chunk_of(late[1], 0), now + lifetime)), unknown);
  // So does one whose next chunk is not asked for in time.
  const auto left = granted(*small, uris, now);
  served(*small, chunk_of(left[0], 0), now).ended(now, true);
  EXPECT_EQ(refusal(small->take(chunk_of(left[0], 1), now + lifetime)), unknown);
  EXPECT_EQ(refusal(small->take(chunk_of(left[1], 0), now + lifetime)), unknown);
  // A chunk that failed ends its file: the next one counts from then.
  const auto failed = granted(*small, uris, now);
  served(*small, chunk_of(failed[0], 0), now).ended(now + lifetime, false);
  // Refused at the very moment the failure was reported, when no time has run, so it is the failed
  // read that closes the file and not a lapse.
  EXPECT_EQ(refusal(small->take(chunk_of(failed[0], 1), now + lifetime)), unknown);
  // The failure came at now + lifetime, so the next file stays open until just before now + 2 *
  // lifetime.
  served(*small, chunk_of(failed[1], 0), now + 2 * lifetime - seconds(1));
}

TEST_F(DroppedFilesTest, OnlyLocalRegularFilesAreGrantedAndOneBadEntryRefusesTheDrop) {
  const fs::path good = file("good.bin", "x");
  fs::create_directory(dir.path() / "photos");
  // The link points to a file that would be granted by itself, so the refusal is for the link and
  // not for its target.
  fs::create_symlink(good, dir.path() / "link.bin");
  // Opening a pipe for reading normally blocks until a writer comes, so a check that simply opened
  // it would hang this test.
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  const std::string d = dir.path().string();
  // A URI that is not local is quoted whole in its message, while the others name only the last
  // part of the path. The entry with ".." leads to the good file and is refused all the same.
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
    // The good file comes first in each drop, so a refusal here shows that one bad entry takes the
    // whole drop with it.
    auto result = files.grant({uri_of(good), uri}, now);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << uri;
    EXPECT_EQ(std::get<std::string>(result), message);
  }
  auto empty = files.grant({}, now);
  EXPECT_EQ(std::get<std::string>(empty), "拖入的内容里没有文件");
  // A drop of good files is still taken after the refusals.
  const auto list = granted(files, {uri_of(good)}, now);
  EXPECT_EQ(bytes_of(served(files, chunk_of(list.at(0), 0), now)), "x");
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
  // The new text is longer, so the change shows in the size even if the file's timestamps are too
  // coarse to tell the two writes apart.
  testing::write_file(rewritten, "three, longer now");
  // Both files are 4 bytes long, so size alone cannot reveal this swap; the name now leads to a
  // different file.
  fs::rename(other, replaced);

  // No end is reported between these takes: a file refused because it changed makes way for the
  // next one at once.
  EXPECT_EQ(refusal(files.take(chunk_of(list[0], 0), now)), "拖入的文件已不存在：removed.bin");
  EXPECT_EQ(refusal(files.take(chunk_of(list[1], 0), now)), "不能拖入链接：linked.bin");
  EXPECT_EQ(refusal(files.take(chunk_of(list[2], 0), now)), "拖入的文件已改变，请重新拖入：rewritten.bin");
  EXPECT_EQ(refusal(files.take(chunk_of(list[3], 0), now)), "拖入的文件已改变，请重新拖入：replaced.bin");
}

}  // namespace
}  // namespace halvesta::shell
