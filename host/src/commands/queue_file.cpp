/*
 * Stores one text file in the data folder, reading it whole and replacing it whole. Reads and
 * writes both start at queue_file_path, which creates the folder first, so even a read fails if
 * the folder cannot be made. A write fills a temporary file beside the target, syncs it, renames
 * it over the target and then syncs the folder; that order keeps the old text intact until the new
 * one is complete.
 */
#include "commands/queue_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "commands/command_error.hpp"
#include "ipc/error_text.hpp"
#include "ipc/unique_fd.hpp"

namespace halvesta::commands {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const char* prefix, int error_number) {
  throw CommandError(std::string(prefix) + ipc::os_error_text(error_number));
}

// mkdir -p: an existing folder is fine, anything else in the way is an error.
int create_folders(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0777) == 0) return 0;
  int error_number = errno;
  // ENOENT means a parent is missing. With only /a present, /a/b/c fails here, the recursion makes
  // /a/b, and the retry makes c. The parent test stops the recursion at the root or at a one-part
  // relative path.
  if (error_number == ENOENT && dir.has_parent_path() && dir.parent_path() != dir) {
    if (int parent_error = create_folders(dir.parent_path()); parent_error != 0) return parent_error;
    if (::mkdir(dir.c_str(), 0777) == 0) return 0;
    error_number = errno;
  }
  struct stat st {};
  // An existing folder, or a link to one, counts as success. Otherwise the caller gets mkdir's
  // error, not stat's.
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  return error_number;
}

void write_whole(int fd, const std::string& text) {
  std::size_t done = 0;
  // A short write only advances done, and the loop sends the rest.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("写入待上传队列失败：", errno);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

fs::path queue_file_path(const std::optional<fs::path>& data_dir) {
  if (!data_dir) throw CommandError("unknown path");
  if (int error_number = create_folders(*data_dir); error_number != 0) fail("创建数据目录失败：", error_number);
  return *data_dir / "flash-queue.json";
}

std::string queue_read(const std::optional<fs::path>& data_dir) {
  fs::path path = queue_file_path(data_dir);
  ipc::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return "";
    fail("读取待上传队列失败：", errno);
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("读取待上传队列失败：", errno);
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  // Checked on the whole text, because one character's bytes may be split between two reads.
  if (!ipc::is_valid_utf8(text)) throw CommandError("读取待上传队列失败：stream did not contain valid UTF-8");
  return text;
}

void queue_write(const std::optional<fs::path>& data_dir, const std::string& text) {
  fs::path path = queue_file_path(data_dir);
  fs::path temp = path.parent_path() / "flash-queue.json.tmp";
  {
    ipc::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) fail("写入待上传队列失败：", errno);
    write_whole(fd.get(), text);
    // The queue holds the only copy of unsent registrations: the new text
    // must be on disk before it replaces the old one.
    if (::fsync(fd.get()) != 0) fail("写入待上传队列失败：", errno);
    // Closed explicitly so that an error reported on close stops the rename.
    if (fd.close() != 0) fail("写入待上传队列失败：", errno);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) fail("保存待上传队列失败：", errno);
  // Syncing the folder makes the rename itself durable. A failure here is reported although the
  // new text is already in place.
  ipc::UniqueFd dir(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0 || ::fsync(dir.get()) != 0) fail("保存待上传队列失败：", errno);
}

}  // namespace halvesta::commands
