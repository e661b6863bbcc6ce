/*
 * Turns the file URIs of a drop into grants and hands out each granted file chunk by chunk. grant
 * checks the files, records their identity and gives each a token, linking the files of one drop
 * through `next`. take looks a token up, opens the file at its first chunk and returns a chunk
 * whose `ended` callback leads to chunk_ended, which starts the wait for the next chunk or passes
 * the turn to the next file. That callback may come from another thread, so grant, take and
 * chunk_ended lock the mutex, while file_ended and the forget helpers rely on it being held.
 */
#include "shell/dropped_files.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "ipc/error_text.hpp"
#include "shell/invoke_key.hpp"

namespace halvesta::shell {
namespace {

using GText = std::unique_ptr<gchar, decltype(&g_free)>;

// The file's name as valid UTF-8, whatever bytes the file system holds.
std::string display_name(const std::string& path) {
  // For showing only: bytes that are not valid UTF-8 are replaced, so the file is always opened by
  // its raw path instead.
  GText name(g_filename_display_basename(path.c_str()), g_free);
  return name.get();
}

// Compares whole path steps, so "/a/../b" is caught at its third step while "/a/..b" passes.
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

// The granted file opened, as long as it is still the file dropped.
std::variant<ipc::UniqueFd, std::string> open_unchanged(const std::string& file, const std::string& name,
                                                        const FileIdentity& granted) {
  // Not through a link put in its place, and never blocking on a special
  // file that took its name.
  ipc::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return "拖入的文件已不存在：" + name;
    // O_NOFOLLOW makes the open fail with ELOOP when the last step of the path is a link.
    if (errno == ELOOP) return "不能拖入链接：" + name;
    return unreadable_dropped(name, errno);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return unreadable_dropped(name, errno);
  // Checked on the open descriptor rather than the path, so the file compared is the very one that
  // will be read.
  if (!S_ISREG(info.st_mode) || !(FileIdentity::of(info) == granted)) return changed_since_dropped(name);
  // Reads go on as usual; the flag only kept the open from blocking.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

FileIdentity FileIdentity::of(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// Another file moved to the same path differs by inode even with equal contents; timespec has no
// comparison of its own, hence the two time fields.
bool FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

std::string changed_since_dropped(const std::string& name) { return "拖入的文件已改变，请重新拖入：" + name; }

std::string unreadable_dropped(const std::string& name, int error) {
  return "无法读取拖入的文件 " + name + "：" + ipc::os_error_text(error);
}

std::variant<std::vector<DroppedFile>, std::string> DroppedFiles::grant(const std::vector<std::string>& uris,
                                                                         Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  forget_lapsed(now);
  if (uris.empty()) return std::string("拖入的内容里没有文件");
  // Collected here first, so a refusal halfway through the list leaves no grant behind.
  std::vector<std::pair<std::string, Grant>> granted;
  for (const std::string& uri : uris) {
    const auto path = local_path(uri);
    if (!path) return "只能拖入本机的文件：" + uri;
    const std::string name = display_name(*path);
    if (has_parent_step(*path)) return "拖入的路径无效：" + name;
    struct stat info {};
    // lstat describes a link itself, not its target, which lets the link check below work.
    if (::lstat(path->c_str(), &info) != 0) {
      if (errno == ENOENT) return "拖入的文件已不存在：" + name;
      return unreadable_dropped(name, errno);
    }
    if (S_ISDIR(info.st_mode)) return "不能拖入文件夹：" + name;
    if (S_ISLNK(info.st_mode)) return "不能拖入链接：" + name;
    if (!S_ISREG(info.st_mode)) return "只能拖入普通文件：" + name;
    granted.emplace_back(new_invoke_key(), Grant{*path, name, FileIdentity::of(info), std::nullopt, {}, ipc::UniqueFd(), 0});
  }
  // The page reads them one after another: each waits for the one before.
  granted.front().second.expires = now + lifetime;
  // Files after the first keep an empty `expires`, so take refuses them until file_ended gives
  // them their turn.
  for (std::size_t i = 0; i + 1 < granted.size(); ++i) granted[i].second.next = granted[i + 1].first;
  std::vector<DroppedFile> files;
  for (auto& [token, entry] : granted) {
    // The token and name are copied out before the next line moves them into the map.
    files.push_back({std::string(dropped_files_prefix) + token, entry.name, static_cast<std::uint64_t>(entry.identity.size)});
    grants_.emplace(std::move(token), std::move(entry));
  }
  return files;
}

std::variant<DroppedChunk, std::string> DroppedFiles::take(std::string_view request_path, Clock::time_point now) {
  const std::lock_guard lock(mutex_);
  forget_lapsed(now);
  const std::string unknown = "拖入的文件地址无效或已失效";
  if (!request_path.starts_with(dropped_files_prefix)) return unknown;
  const std::string_view address = request_path.substr(dropped_files_prefix.size());
  const std::size_t slash = address.find('/');
  if (slash == std::string_view::npos) return unknown;
  const auto found = grants_.find(address.substr(0, slash));
  if (found == grants_.end()) return unknown;
  Grant& entry = found->second;
  // Only the next chunk, and only once the read before it is over.
  if (address.substr(slash + 1) != std::to_string(entry.chunks) || !entry.expires) return unknown;
  // A copy, because the callback below needs the token after file_ended may have erased the map
  // entry that holds it.
  const std::string token = found->first;
  if (entry.chunks == 0) {
    auto opened = open_unchanged(entry.file, entry.name, entry.identity);
    if (auto* refusal = std::get_if<std::string>(&opened)) {
      const std::string text = *refusal;
      file_ended(token, now);
      return text;
    }
    entry.fd = std::move(std::get<ipc::UniqueFd>(opened));
  }
  // A descriptor of its own: the chunk's stream may outlive the grant.
  ipc::UniqueFd own(::fcntl(entry.fd.get(), F_DUPFD_CLOEXEC, 0));
  if (!own.valid()) {
    // Built before file_ended, which erases the grant that `entry` refers to.
    const std::string text = unreadable_dropped(entry.name, errno);
    file_ended(token, now);
    return text;
  }
  const auto size = static_cast<std::uint64_t>(entry.identity.size);
  // With 4 MiB chunks a 10 MiB file gives offsets 0, 4 and 8 MiB and lengths 4, 4 and 2 MiB; an
  // empty file gives offset 0 and length 0.
  const std::uint64_t offset = std::min(entry.chunks * chunk_size_, size);
  entry.chunks += 1;
  // While the chunk is being read the grant can neither lapse nor serve another request;
  // chunk_ended sets the time again.
  entry.expires.reset();
  // Weak, so an unfinished read does not keep the set alive, and its end is ignored once the set
  // is gone.
  std::weak_ptr<DroppedFiles> owner = weak_from_this();
  return DroppedChunk{std::move(own),
                      entry.file,
                      entry.identity,
                      entry.name,
                      offset,
                      std::min(chunk_size_, size - offset),
                      entry.chunks == chunk_count(entry),
                      [owner, token](Clock::time_point at, bool whole) {
                        if (auto files = owner.lock()) files->chunk_ended(token, at, whole);
                      }};
}

std::uint64_t DroppedFiles::chunk_count(const Grant& grant) const {
  const auto size = static_cast<std::uint64_t>(grant.identity.size);
  // Rounds up, and counts an empty file as one chunk so that it too is served and ends with a
  // `last` chunk.
  return std::max<std::uint64_t>(1, (size + chunk_size_ - 1) / chunk_size_);
}

void DroppedFiles::chunk_ended(const std::string& token, Clock::time_point at, bool whole) {
  const std::lock_guard lock(mutex_);
  const auto found = grants_.find(token);
  if (found == grants_.end()) return;
  // `chunks` already includes the chunk just read, so being below the count means more follow. A
  // failed read gives up this file only; the next one still gets its turn.
  if (whole && found->second.chunks < chunk_count(found->second))
    found->second.expires = at + lifetime;
  else
    file_ended(token, at);
}

// The file is read, or given up: the next one of its drop counts its time
// from now.
void DroppedFiles::file_ended(const std::string& token, Clock::time_point at) {
  const auto found = grants_.find(token);
  if (found == grants_.end()) return;
  const auto next = grants_.find(found->second.next);
  // Only a file still waiting for its turn gets a time; this has to happen before the erase, which
  // drops the link to it.
  if (next != grants_.end() && next->second.chunks == 0 && !next->second.expires) next->second.expires = at + lifetime;
  grants_.erase(found);
}

// Forgets this file and those after it in the drop, since they could never get their turn. The
// token is taken by value because the link to the next one is moved out of an entry about to be
// erased.
void DroppedFiles::forget_from(std::string token) {
  for (auto found = grants_.find(token); found != grants_.end(); found = grants_.find(token)) {
    token = std::move(found->second.next);
    grants_.erase(found);
  }
}

void DroppedFiles::forget_lapsed(Clock::time_point now) {
  // Gathered first, because forget_from erases entries and could invalidate the iterator of the
  // loop.
  std::vector<std::string> lapsed;
  for (const auto& [token, entry] : grants_)
    if (entry.expires && *entry.expires <= now) lapsed.push_back(token);
  for (std::string& token : lapsed) forget_from(std::move(token));
}

}  // namespace halvesta::shell
