#include "shell/dropped_files.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "shell/invoke_key.hpp"

namespace halvesta::shell {
namespace {

using GText = std::unique_ptr<gchar, decltype(&g_free)>;

// The file's name as valid UTF-8, whatever bytes the file system holds.
std::string display_name(const std::string& path) {
  GText name(g_filename_display_basename(path.c_str()), g_free);
  return name.get();
}

bool has_parent_step(std::string_view path) {
  for (std::size_t from = 0; from <= path.size();) {
    const std::size_t end = std::min(path.find('/', from), path.size());
    if (path.substr(from, end - from) == "..") return true;
    from = end + 1;
  }
  return false;
}

// The local path a file URI names; nullopt for any other URI.
std::optional<std::string> local_path(const std::string& uri) {
  gchar* host = nullptr;
  GText path(g_filename_from_uri(uri.c_str(), &host, nullptr), g_free);
  GText host_text(host, g_free);
  if (!path || (host != nullptr && std::strcmp(host, "localhost") != 0)) return std::nullopt;
  return std::string(path.get());
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace

std::variant<std::vector<DroppedFile>, std::string> DroppedFiles::grant(const std::vector<std::string>& uris,
                                                                         Clock::time_point now) {
  forget_expired(now);
  if (uris.empty()) return std::string("拖入的内容里没有文件");
  std::vector<std::pair<std::string, Grant>> granted;
  for (const std::string& uri : uris) {
    const auto path = local_path(uri);
    if (!path) return "只能拖入本机的文件：" + uri;
    const std::string name = display_name(*path);
    if (has_parent_step(*path)) return "拖入的路径无效：" + name;
    struct stat info {};
    if (::lstat(path->c_str(), &info) != 0) {
      if (errno == ENOENT) return "拖入的文件已不存在：" + name;
      return "无法读取拖入的文件 " + name + "：" + os_error_text(errno);
    }
    if (S_ISDIR(info.st_mode)) return "不能拖入文件夹：" + name;
    if (S_ISLNK(info.st_mode)) return "不能拖入链接：" + name;
    if (!S_ISREG(info.st_mode)) return "只能拖入普通文件：" + name;
    granted.emplace_back(new_invoke_key(),
                         Grant{*path, name, info.st_dev, info.st_ino, info.st_size, info.st_mtim, now + lifetime});
  }
  std::vector<DroppedFile> files;
  for (auto& [token, entry] : granted) {
    files.push_back({std::string(dropped_files_prefix) + token, entry.name, static_cast<std::uint64_t>(entry.size)});
    grants_.emplace(std::move(token), std::move(entry));
  }
  return files;
}

std::variant<OpenedDroppedFile, std::string> DroppedFiles::take(std::string_view request_path, Clock::time_point now) {
  forget_expired(now);
  if (!request_path.starts_with(dropped_files_prefix)) return std::string("拖入的文件地址无效或已失效");
  const auto found = grants_.find(request_path.substr(dropped_files_prefix.size()));
  if (found == grants_.end()) return std::string("拖入的文件地址无效或已失效");
  const Grant entry = std::move(found->second);
  grants_.erase(found);

  // Not through a link put in its place, and never blocking on a special
  // file that took its name.
  ipc::UniqueFd fd(::open(entry.file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return "拖入的文件已不存在：" + entry.name;
    if (errno == ELOOP) return "不能拖入链接：" + entry.name;
    return "无法读取拖入的文件 " + entry.name + "：" + os_error_text(errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return "无法读取拖入的文件 " + entry.name + "：" + os_error_text(errno);
  const bool unchanged = S_ISREG(info.st_mode) && info.st_dev == entry.device && info.st_ino == entry.inode &&
                         info.st_size == entry.size && same_time(info.st_mtim, entry.modified);
  if (!unchanged) return "拖入的文件已改变，请重新拖入：" + entry.name;
  // Reads go on as usual; the flag only kept the open from blocking.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return OpenedDroppedFile{std::move(fd), static_cast<std::uint64_t>(entry.size), entry.name};
}

void DroppedFiles::forget_expired(Clock::time_point now) {
  std::erase_if(grants_, [now](const auto& item) { return item.second.expires <= now; });
}

}  // namespace halvesta::shell
