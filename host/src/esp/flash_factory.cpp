/*
 * Binds the flashing job to the machine's USB id lookup, its serial port opener and the default
 * settings.
 */
#include "esp/flash_factory.hpp"

#include "esp/flash_job.hpp"

namespace halvesta::esp {

ipc::JobResult flash_factory_blocking(const std::string& port, const std::string& image_b64) {
  return flash_factory(port, image_b64, FlashLine{[](const std::string& name) { return find_usb_ids(name); }, serial::open_port}, FlashSettings{});
}

}  // namespace halvesta::esp
