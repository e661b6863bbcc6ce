// Files the user dropped onto the window from another program. The web view
// no longer gives a page the files of such a drop, so the host hands them
// over itself: each dropped file is served once, read-only, under the
// program's own scheme at an unguessable address that expires. Nothing else
// of the file system is reachable that way, and a drag the page made itself
// never gets here.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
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
  std::string path;  // request path on the program's own origin
  std::string name;  // the file's name, as text the page can show
  std::uint64_t size = 0;
};

// A granted file opened for its one read.
struct OpenedDroppedFile {
  ipc::UniqueFd fd;
  std::uint64_t size = 0;
  std::string name;
};

class DroppedFiles {
 public:
  using Clock = std::chrono::steady_clock;
  // Long enough for the page to fetch what it was handed, short enough that
  // an address seen by nobody lapses.
  static constexpr std::chrono::seconds lifetime{60};

  // The files of one drop, as its text/uri-list names them: every one of
  // them granted, or the error that refuses the whole drop (then nothing is
  // granted). Only local regular files are taken: no directory, link,
  // special file, vanished file or path with "..".
  std::variant<std::vector<DroppedFile>, std::string> grant(const std::vector<std::string>& uris,
                                                            Clock::time_point now);

  // The file granted at a request path, opened for reading; its address is
  // spent by this. An unknown, expired or spent address, or a file that is
  // no longer the one dropped (removed, replaced, rewritten), is an error
  // text.
  std::variant<OpenedDroppedFile, std::string> take(std::string_view request_path, Clock::time_point now);

 private:
  struct Grant {
    std::string file;  // the file-system path
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    Clock::time_point expires;
  };

  void forget_expired(Clock::time_point now);

  std::map<std::string, Grant, std::less<>> grants_;
};

}  // namespace halvesta::shell
