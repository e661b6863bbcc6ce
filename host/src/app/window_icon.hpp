// The window icon compiled into the program (host/icons, generated at build).
#pragma once

#include <cstdint>
#include <span>

namespace halvesta::app {

std::span<const std::uint8_t> window_icon_png();

}  // namespace halvesta::app
