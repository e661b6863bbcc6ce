// The USB ids of the port being flashed, which decide how the chip is reset.
#pragma once

#include <string>

#include "serial/listing.hpp"

namespace halvesta::esp {

// Ids of the first listed USB port whose name matches `port` without regard
// to ASCII case (ports of another kind are passed over); zeros when none
// does or the listing fails.
serial::UsbIds find_usb_ids(const std::string& port, const serial::ListingSource& source = serial::system_ports);

}  // namespace halvesta::esp
