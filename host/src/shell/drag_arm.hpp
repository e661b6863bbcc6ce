// When a press in the page's drag area becomes a window move. The move is
// armed at the press and starts only once the pointer has left the drag
// threshold with the button still held, as a system title bar behaves: a
// click, or the first press of a double click, never hands the pointer to
// the window manager, so the page still sees the release and the second
// press.
#pragma once

#include <optional>

namespace halvesta::shell {

// Root-window coordinates of the pointer.
struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

class DragArm {
 public:
  explicit DragArm(int threshold) : threshold_(threshold) {}

  // The primary button went down, or up, on the page.
  void press(ScreenPoint at);
  void release();

  // The page asks to move the window for the press it just had. Answers
  // where the move starts when it should start at once (the pointer has
  // already gone past the threshold); a press already released arms nothing.
  std::optional<ScreenPoint> arm();

  // The pointer moved with the primary button held. Answers where the move
  // starts (the press point, so the window follows the whole way) when it
  // should start now; the arm is then spent.
  std::optional<ScreenPoint> motion(ScreenPoint at);

 private:
  std::optional<ScreenPoint> start_if_past(ScreenPoint at);

  int threshold_;
  std::optional<ScreenPoint> pressed_at_;
  std::optional<ScreenPoint> last_;
  bool armed_ = false;
};

}  // namespace halvesta::shell
