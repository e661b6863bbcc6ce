// SLIP framing of the ROM loader: 0xC0 opens and closes a frame; inside,
// 0xC0 travels as DB DC and 0xDB as DB DD. Bytes outside frames (boot
// messages) are ignored.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace halvesta::esp {

// Appends the framed packet to `out` (no reallocation per byte on hot paths).
void slip_encode(std::span<const std::uint8_t> packet, std::vector<std::uint8_t>& out);

class SlipDecoder {
 public:
  // Feeds received bytes; appends every frame they complete to `frames`.
  // A frame with a broken escape is dropped whole.
  void feed(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>>& frames);
  void reset();

 private:
  enum class State { Outside, Inside, Escape, Broken };
  State state_ = State::Outside;
  std::vector<std::uint8_t> frame_;
};

}  // namespace halvesta::esp
