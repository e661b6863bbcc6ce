#include "esp/reset_sequence.hpp"

#include <chrono>
#include <thread>

namespace halvesta::esp {
namespace {

using std::chrono::milliseconds;

void lines(serial::Port& port, bool dtr, bool rts) {
  port.set_dtr(dtr);
  port.set_rts(rts);
}

void pause(milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace

ResetKind reset_kind_for(std::uint16_t usb_product_id) {
  return usb_product_id == 0x1001 ? ResetKind::UsbSerialJtag : ResetKind::ClassicBridge;
}

void enter_loader(serial::Port& port, ResetKind kind) {
  if (kind == ResetKind::ClassicBridge) {
    lines(port, false, true);  // hold EN low
    pause(milliseconds(100));
    lines(port, true, false);  // release EN with GPIO0 low: the ROM samples boot mode
    pause(milliseconds(50));
    port.set_dtr(false);
    return;
  }
  lines(port, false, false);
  pause(milliseconds(100));
  lines(port, true, false);
  pause(milliseconds(100));
  lines(port, true, true);
  lines(port, false, true);
  pause(milliseconds(100));
  lines(port, false, false);
}

void hard_reset(serial::Port& port) {
  port.set_dtr(false);  // GPIO0 released first, so the chip boots from flash
  port.set_rts(true);
  pause(milliseconds(100));
  port.set_rts(false);
}

}  // namespace halvesta::esp
