// The body of `list_ports`.
#pragma once

#include <string>

#include "ipc/command_request.hpp"
#include "serial/listing.hpp"

namespace halvesta::commands {

// The ports as the JSON text of an array of {"path", "label"} (members in
// that order), in the listing's order. Throws serial::Error with the listing
// library's text.
std::string list_ports(const ipc::AppHandle& app, const serial::ListingSource& source = serial::system_ports);

}  // namespace halvesta::commands
