#include "esp/usb_port_ids.hpp"

#include <strings.h>

#include <exception>

namespace halvesta::esp {

serial::UsbIds find_usb_ids(const std::string& port, const serial::ListingSource& source) {
  std::vector<serial::ListedPort> ports;
  try {
    ports = source();
  } catch (const std::exception&) {
    return {};  // without a listing the classic reset is the one to try
  }
  for (const auto& listed : ports) {
    if (listed.usb && strcasecmp(listed.name.c_str(), port.c_str()) == 0) return *listed.usb;
  }
  return {};
}

}  // namespace halvesta::esp
