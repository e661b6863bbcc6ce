/*
 * Asks libserialport for the machine's ports and turns them into path and label pairs.
 * system_ports copies names and USB ids out of the library's list before that list is freed, and
 * list_port_infos runs each entry through port_label. The source is a parameter, so labelling
 * works without the library.
 */
#include "serial/listing.hpp"

#include <libserialport.h>

#include <cstdio>
#include <memory>

#include "serial/port.hpp"

namespace halvesta::serial {

namespace {

// The library's own description of a failed call.
std::string library_error_text(sp_return code) {
  switch (code) {
    case SP_ERR_FAIL: {
      // The library allocates this message, so it has to go back through its own free function;
      // the other codes have fixed texts.
      std::unique_ptr<char, decltype(&sp_free_error_message)> message(sp_last_error_message(), sp_free_error_message);
      return message ? std::string(message.get()) : std::string("Unknown error");
    }
    case SP_ERR_ARG: return "Invalid arguments were passed to the function";
    case SP_ERR_MEM: return "A memory allocation failed while executing the operation";
    case SP_ERR_SUPP: return "The requested operation is not supported by this system or device";
    default: return "Unknown error";
  }
}

}  // namespace

std::vector<ListedPort> system_ports() {
  sp_port** ports = nullptr;
  sp_return code = sp_list_ports(&ports);
  if (code != SP_OK) throw Error(library_error_text(code));
  // Frees the list on every way out, including an exception while names are copied.
  std::unique_ptr<sp_port*, decltype(&sp_free_port_list)> owner(ports, sp_free_port_list);
  std::vector<ListedPort> listed;
  for (sp_port** p = ports; *p != nullptr; ++p) {
    ListedPort port{sp_get_port_name(*p), std::nullopt};
    int vid = 0, pid = 0;
    // A USB port whose ids cannot be read stays in the list without them, and its label is then
    // the bare name.
    if (sp_get_port_transport(*p) == SP_TRANSPORT_USB && sp_get_port_usb_vid_pid(*p, &vid, &pid) == SP_OK) {
      port.usb = UsbIds{static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid)};
    }
    listed.push_back(std::move(port));
  }
  return listed;
}

PortInfo port_label(const ListedPort& port) {
  if (!port.usb) return {port.name, port.name};
  char ids[32];
  // Ids are zero-padded: 0x1a2b and 0x000c give " (USB 1a2b:000c)", 16 characters, which fits the
  // buffer.
  std::snprintf(ids, sizeof ids, " (USB %04x:%04x)", port.usb->vendor, port.usb->product);
  return {port.name, port.name + ids};
}

std::vector<PortInfo> list_port_infos(const ListingSource& source) {
  std::vector<PortInfo> infos;
  for (const auto& port : source()) infos.push_back(port_label(port));
  return infos;
}

}  // namespace halvesta::serial
