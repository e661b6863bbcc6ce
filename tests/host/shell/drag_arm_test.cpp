/*
 * Plays scripted pointer events into DragArm to pin down when a window move may start. The page
 * must have asked for it, the button must still be held and the pointer must have passed the
 * threshold; request and movement may come in either order. play feeds one gesture to a fresh
 * DragArm and records each start as step index and point, which the test compares with the
 * expected list.
 */
#include "shell/drag_arm.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace halvesta::shell {

// GoogleTest finds this by argument-dependent lookup, which would miss it inside the anonymous
// namespace.
void PrintTo(const ScreenPoint& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }

namespace {

constexpr int threshold = 8;

enum class Op { Press, Release, Arm, Motion };

struct Step {
  Op op;
  // Read only for Press and Motion; Release and Arm leave it at its default.
  ScreenPoint at{};
};

// The steps of one gesture, and the moves it starts: which step starts one,
// and from where.
struct Gesture {
  std::string name;
  std::vector<Step> steps;
  std::vector<std::pair<std::size_t, ScreenPoint>> starts;
};

std::vector<std::pair<std::size_t, ScreenPoint>> play(const std::vector<Step>& steps) {
  DragArm arm(threshold);
  std::vector<std::pair<std::size_t, ScreenPoint>> starts;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::optional<ScreenPoint> start;
    switch (steps[i].op) {
      case Op::Press:
        arm.press(steps[i].at);
        break;
      case Op::Release:
        arm.release();
        break;
      case Op::Arm:
        start = arm.arm();
        break;
      case Op::Motion:
        start = arm.motion(steps[i].at);
        break;
    }
    if (start) starts.emplace_back(i, *start);
  }
  return starts;
}

TEST(DragArm, AMoveStartsFromThePressOnlyOnceTheHeldPointerLeavesTheThreshold) {
  const ScreenPoint at{400, 20};
  // The press is at 400, 20. Moving to 408, 12 is 8 off on both axes and starts nothing, though
  // the straight distance is about 11, so each axis is measured alone. 391, 20 is 9 off and starts
  // the move. The start reports the press point, and later motions of the same press start nothing
  // more.
  const std::vector<Gesture> gestures = {
      {"a click", {{Op::Press, at}, {Op::Arm}, {Op::Release}, {Op::Motion, {300, 200}}}, {}},
      {"a double click",
       {{Op::Press, at}, {Op::Arm}, {Op::Release}, {Op::Press, at}, {Op::Release}, {Op::Motion, {300, 200}}},
       {}},
      {"a press that shakes within the threshold",
       {{Op::Press, at}, {Op::Arm}, {Op::Motion, {408, 12}}, {Op::Motion, {392, 28}}, {Op::Release}},
       {}},
      {"a drag", {{Op::Press, at}, {Op::Arm}, {Op::Motion, {405, 20}}, {Op::Motion, {391, 20}}, {Op::Motion, {380, 10}}},
       {{3, at}}},
      {"the page's request after the pointer has left",
       {{Op::Press, at}, {Op::Motion, {300, 0}}, {Op::Arm}, {Op::Motion, {290, 0}}},
       {{2, at}}},
      {"the page's request after the release", {{Op::Press, at}, {Op::Motion, {300, 0}}, {Op::Release}, {Op::Arm}}, {}},
      {"a drag the page never asked to move the window for (a button, a text)",
       {{Op::Press, at}, {Op::Motion, {300, 0}}, {Op::Motion, {200, 0}}},
       {}},
      {"a request with no press at all", {{Op::Arm}, {Op::Motion, {300, 0}}}, {}},
      {"a second drag after the first was handed over",
       {{Op::Press, at}, {Op::Arm}, {Op::Motion, {300, 20}}, {Op::Press, {500, 30}}, {Op::Arm}, {Op::Motion, {500, 60}}},
       {{2, at}, {5, {500, 30}}}},
  };
  for (const auto& g : gestures) EXPECT_EQ(play(g.steps), g.starts) << g.name;
}

}  // namespace
}  // namespace halvesta::shell
