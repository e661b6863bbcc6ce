// The flashing job with its ties to the machine passed in, so tests can
// point it at a simulator or count the ports it opens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "esp/loader_timings.hpp"
#include "esp/usb_port_ids.hpp"
#include "ipc/job_result.hpp"
#include "serial/port.hpp"

namespace halvesta::esp {

struct FlashLine {
  std::function<serial::UsbIds(const std::string& port)> find_usb_ids;
  std::function<std::unique_ptr<serial::Port>(const std::string& port, std::uint32_t baud)> open;
};

struct FlashSettings {
  std::uint32_t flash_baud = 921600;
  LoaderTimings timings;
};

// Decodes the Base64 image and flashes it.
ipc::JobResult flash_factory(const std::string& port, const std::string& image_b64, const FlashLine& line,
                             const FlashSettings& settings);

// Flashes the whole image at offset 0 and answers the module's MAC.
ipc::JobResult flash_image(const std::string& port, std::span<const std::uint8_t> image, const FlashLine& line,
                           const FlashSettings& settings);

}  // namespace halvesta::esp
