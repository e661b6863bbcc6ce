// Files the user dropped onto the window from another program. The web view
// no longer gives a page the files of such a drop, so the host hands them
// over itself: each dropped file is served once, read-only, under the
// program's own scheme at an unguessable address that lapses when unused.
// Nothing else of the file system is reachable that way, and a drag the page
// made itself never gets here.
//
// A file is served in chunks the page asks for one after another
// (`<address>/0`, `<address>/1`, …): the host reads on only as fast as the
// page takes what it read, so the window's other messages, such as keys,
// never queue up behind a whole file on their way to the page.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ipc/unique_fd.hpp"

namespace halvesta::shell {

// Request paths of the scheme below which dropped files are served.
inline constexpr std::string_view dropped_files_prefix = "/.dropped/";

// One granted file as the page is told of it.
struct DroppedFile {
  std::string path;  // its address: a request path on the program's own origin
  std::string name;  // the file's name, as text the page can show
  std::uint64_t size = 0;
};

// What a file on disk is: the same file with the same contents as far as
// the file system tells.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static FileIdentity of(const struct stat& info);
  bool operator==(const FileIdentity& other) const;
};

// The page's text for a file that is not, or no longer, the one dropped.
std::string changed_since_dropped(const std::string& name);
// The page's text for a dropped file that could not be read (errno `error`).
std::string unreadable_dropped(const std::string& name, int error);

using DropClock = std::chrono::steady_clock;

// One chunk of a granted file, opened for its one read.
struct DroppedChunk {
  ipc::UniqueFd fd{};
  std::string file;  // the file's path, which must still name it when the chunk is read
  FileIdentity granted;
  std::string name;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool last = false;  // the file must end right after it
  // Called once when the read of the chunk is over, from any thread; `whole`
  // when every byte went out and the file was still the one granted.
  std::function<void(DropClock::time_point at, bool whole)> ended;
};

// Made shared (std::make_shared): a chunk reports the end of its read back
// to the set it came from, if that still exists.
class DroppedFiles : public std::enable_shared_from_this<DroppedFiles> {
 public:
  using Clock = DropClock;
  // How long a chunk waits to be asked for: the first of a drop from the
  // drop, every other one from the end of the read before it (the chunk
  // before, or the last chunk of the file before). Long enough for a page
  // that reads the files one after another, short enough that an address
  // seen by nobody lapses.
#ifdef HALVESTA_AUTOMATION
  // The end-to-end tests outlast it on purpose.
  static constexpr std::chrono::seconds lifetime{5};
#else
  static constexpr std::chrono::seconds lifetime{60};
#endif
  static constexpr std::uint64_t default_chunk_size = 4 * 1024 * 1024;

  explicit DroppedFiles(std::uint64_t chunk_size = default_chunk_size) : chunk_size_(chunk_size) {}

  // The files of one drop, as its text/uri-list names them: every one of
  // them granted, or the error that refuses the whole drop (then nothing is
  // granted). Only local regular files are taken: no directory, link,
  // special file, vanished file or path with "..".
  std::variant<std::vector<DroppedFile>, std::string> grant(const std::vector<std::string>& uris,
                                                            Clock::time_point now);

  // The chunk a request path asks for (`<address>/<n>`), opened for reading.
  // Each chunk is served once, in order, after the one before has been read;
  // the file is opened with its first chunk. An unknown, lapsed or spent
  // address, a chunk out of turn, or a file that is no longer the one
  // dropped (removed, replaced, rewritten), is an error text. A drop whose
  // address lapses lapses whole.
  std::variant<DroppedChunk, std::string> take(std::string_view request_path, Clock::time_point now);

 private:
  struct Grant {
    std::string file;  // the file-system path
    std::string name;
    FileIdentity identity;
    // When the next chunk lapses; none while a chunk is read, or while the
    // file before it in its drop is.
    std::optional<Clock::time_point> expires;
    std::string next;          // token of the next file of the same drop, if any
    ipc::UniqueFd fd{};        // open from the first chunk on
    std::uint64_t chunks = 0;  // chunks taken so far
  };

  std::uint64_t chunk_count(const Grant& grant) const;
  void chunk_ended(const std::string& token, Clock::time_point at, bool whole);
  // These expect the lock held.
  void file_ended(const std::string& token, Clock::time_point at);
  void forget_from(std::string token);
  void forget_lapsed(Clock::time_point now);

  const std::uint64_t chunk_size_;
  std::mutex mutex_;
  std::map<std::string, Grant, std::less<>> grants_;
};

}  // namespace halvesta::shell
