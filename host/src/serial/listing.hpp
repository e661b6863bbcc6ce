// The machine's serial ports as the page lists them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace halvesta::serial {

struct UsbIds {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
};

// One port as the operating system's listing reports it; ports of any other
// kind (PCI, Bluetooth, built-in) carry no ids.
struct ListedPort {
  std::string name;
  std::optional<UsbIds> usb;
};

struct PortInfo {
  std::string path;
  std::string label;
  bool operator==(const PortInfo&) const = default;
};

// Gives the ports in the listing's own order; throws serial::Error with the
// listing library's text when it cannot list them.
using ListingSource = std::function<std::vector<ListedPort>()>;

// The real listing, through libserialport.
std::vector<ListedPort> system_ports();

// path = name; label = "{name} (USB {vid:04x}:{pid:04x})" for USB, else the name.
PortInfo port_label(const ListedPort& port);

// Every listed port, in order, through port_label; nothing sorted or merged.
std::vector<PortInfo> list_port_infos(const ListingSource& source = system_ports);

}  // namespace halvesta::serial
