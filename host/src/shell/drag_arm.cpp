#include "shell/drag_arm.hpp"

#include <cstdlib>

namespace halvesta::shell {

void DragArm::press(ScreenPoint at) {
  pressed_at_ = at;
  last_ = at;
  armed_ = false;
}

void DragArm::release() {
  pressed_at_.reset();
  last_.reset();
  armed_ = false;
}

std::optional<ScreenPoint> DragArm::arm() {
  if (!pressed_at_) return std::nullopt;
  armed_ = true;
  return start_if_past(*last_);
}

std::optional<ScreenPoint> DragArm::motion(ScreenPoint at) {
  if (!pressed_at_) return std::nullopt;
  last_ = at;
  return armed_ ? start_if_past(at) : std::nullopt;
}

std::optional<ScreenPoint> DragArm::start_if_past(ScreenPoint at) {
  const ScreenPoint from = *pressed_at_;
  if (std::abs(at.x - from.x) <= threshold_ && std::abs(at.y - from.y) <= threshold_) return std::nullopt;
  // The window manager has the pointer from here on; its release never
  // reaches the page.
  release();
  return from;
}

}  // namespace halvesta::shell
