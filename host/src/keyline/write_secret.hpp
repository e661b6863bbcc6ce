// Writing a factory key to a running unit over its serial console: one line
// "key <hex>\n", then the firmware's confirmation, then a reset pulse on RTS.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ipc/job_result.hpp"
#include "serial/port.hpp"

namespace halvesta::keyline {

struct KeyLineTimings {
  std::chrono::milliseconds settle{1500};          // before the port is opened
  std::chrono::milliseconds reply_deadline{5000};  // from the key line's flush
  std::chrono::milliseconds read_timeout{200};
  std::chrono::milliseconds idle_pause{50};        // after a read that brought nothing
  std::chrono::milliseconds reset_pulse{150};      // RTS held on
};

using PortOpener = std::function<std::unique_ptr<serial::Port>(const std::string& path, std::uint32_t baud)>;

// The blocking job of `write_secret`. Success has no value; failures carry
// the page's text, in which the key never appears (not even echoed back).
ipc::JobResult write_secret_blocking(const std::string& port, const std::string& secret_hex);

// The same with the port opener and timings given, for tests.
ipc::JobResult write_secret_with(const std::string& port, const std::string& secret_hex, const PortOpener& open,
                                 const KeyLineTimings& timings = {});

}  // namespace halvesta::keyline
