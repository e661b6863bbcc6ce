// Driving a module's boot-select (DTR → GPIO0) and reset (RTS → EN) lines,
// both active low through the usual two-transistor circuit.
#pragma once

#include <cstdint>

#include "serial/port.hpp"

namespace halvesta::esp {

enum class ResetKind {
  ClassicBridge,  // a USB-UART bridge wired to EN and GPIO0
  UsbSerialJtag,  // the chip's own USB-Serial/JTAG interface
};

// The chip's own interface enumerates with product id 0x1001.
ResetKind reset_kind_for(std::uint16_t usb_product_id);

// Leaves the chip waiting in its ROM serial loader.
void enter_loader(serial::Port& port, ResetKind kind);
// Restarts the chip into the application in flash.
void hard_reset(serial::Port& port);

}  // namespace halvesta::esp
