// Time limits and retry counts of a loader session. The defaults suit real
// modules; tests shorten them.
#pragma once

#include <chrono>

namespace halvesta::esp {

struct LoaderTimings {
  std::chrono::milliseconds command{3000};
  std::chrono::milliseconds sync_attempt{100};
  int connect_attempts = 7;     // each one resets the chip into the loader
  int syncs_per_connect = 5;
  std::chrono::milliseconds drain_quiet{50};  // the ROM answers one SYNC several times
  std::chrono::milliseconds baud_settle{20};
  // The ROM erases the whole region at FLASH_DEFL_BEGIN and writes each block
  // before answering it, so those limits grow with the bytes involved.
  std::chrono::milliseconds erase_per_mib{40000};
  std::chrono::milliseconds write_per_mib{40000};
  std::chrono::milliseconds md5_per_mib{8000};
};

// `base` plus `per_mib` for every MiB of `bytes` (rounded up to a millisecond).
std::chrono::milliseconds scaled_timeout(std::chrono::milliseconds base, std::chrono::milliseconds per_mib,
                                         std::size_t bytes);

}  // namespace halvesta::esp
