// The factory flashing job: decode the image, flash it into an ESP32-S3 over
// its ROM serial loader, verify it, reset the module, and answer its MAC.
#pragma once

#include <string>

#include "ipc/job_result.hpp"

namespace halvesta::esp {

// Runs on the blocking pool. Success: the MAC as six lower-case hex pairs
// joined by ":". Failure: the Chinese error text the page shows.
ipc::JobResult flash_factory_blocking(const std::string& port, const std::string& image_b64);

}  // namespace halvesta::esp
