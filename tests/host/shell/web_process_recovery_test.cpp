/*
 * Checks what follows when the page's web process ends, with invented times instead of real
 * waiting. A run feeds one recovery object a list of ends in order and compares each answer, so
 * earlier ends shape later ones. The printers give failures readable names, and the log line is
 * checked separately for pairs of reason and action.
 */
#include "shell/web_process_recovery.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace halvesta::shell {

// A failing expectation names the values rather than printing their bytes.
void PrintTo(Recovery action, std::ostream* out) {
  // Without a default label a compiler can warn about a new enumerator that is not handled; a
  // value outside the enum falls through to the number below.
  switch (action) {
    case Recovery::LoadStartPage:
      *out << "LoadStartPage";
      return;
    case Recovery::ShowStoppedPage:
      *out << "ShowStoppedPage";
      return;
    case Recovery::LeaveAsIs:
      *out << "LeaveAsIs";
      return;
  }
  *out << "Recovery(" << static_cast<int>(action) << ")";
}

// Must stay in the enum's own namespace, outside the unnamed one: gtest finds PrintTo by
// argument-dependent lookup.
void PrintTo(ProcessEnd end, std::ostream* out) {
  switch (end) {
    case ProcessEnd::Crashed:
      *out << "Crashed";
      return;
    case ProcessEnd::OverMemoryLimit:
      *out << "OverMemoryLimit";
      return;
    case ProcessEnd::AskedFor:
      *out << "AskedFor";
      return;
  }
  *out << "ProcessEnd(" << static_cast<int>(end) << ")";
}

namespace {

using namespace std::chrono_literals;
using Clock = WebProcessRecovery::Clock;
constexpr auto window = WebProcessRecovery::repeat_window;

struct End {
  std::chrono::milliseconds at;  // since the first end
  bool on_stopped_page;
  Recovery expected;
};

// One run of ends against one recovery, each answered as the user would see it.
void expect_run(const std::string& name, const std::vector<End>& ends, ProcessEnd kind = ProcessEnd::Crashed) {
  WebProcessRecovery recovery;
  // Only the distances between ends matter, so any start will do.
  const Clock::time_point start{Clock::duration(123456789)};
  for (std::size_t i = 0; i < ends.size(); ++i)
    EXPECT_EQ(recovery.on_end(kind, ends[i].on_stopped_page, start + ends[i].at), ends[i].expected)
        << name << ", end " << i + 1;
}

TEST(WebProcessRecovery, TheStartPageComesBackOnceAWindowAndTheStoppedPageNeverLoops) {
  const auto load = Recovery::LoadStartPage, stopped = Recovery::ShowStoppedPage, leave = Recovery::LeaveAsIs;
  expect_run("a single end", {{0ms, false, load}});
  // The window ends exclusively: an end exactly one window after the last load loads again, while
  // one millisecond sooner shows the stopped page.
  expect_run("ends far apart", {{0ms, false, load}, {window, false, load}, {2 * window + 1ms, false, load}});
  expect_run("a second end soon after", {{0ms, false, load}, {window - 1ms, false, stopped}});
  expect_run("the stopped page's process ends at once",
             {{0ms, false, load}, {1s, false, stopped}, {1s + 1ms, true, leave}, {2s, true, leave}});
  // A reload by the user does not open a new window: the end at 3s is still measured from the load
  // at 0.
  expect_run("the user's reload from the stopped page ends again",
             {{0ms, false, load}, {1s, false, stopped}, {3s, false, stopped}, {3s + 1ms, true, leave}});
  // Time counts from the last automatic load, not the last end, so the end at 1s does not delay
  // the load at `window`. That load restarts the count, and the end one second later shows the
  // stopped page.
  expect_run("the stopped page's process ends once the start page may load again",
             {{0ms, false, load}, {1s, false, stopped}, {window, true, load}, {window + 1s, false, stopped}});
  expect_run("over the memory limit as for a crash", {{0ms, false, load}, {1s, false, stopped}, {2s, true, leave}},
             ProcessEnd::OverMemoryLimit);
}

// An end the program asked for needs nothing and keeps no trace: the next
// crash still brings the start page back.
TEST(WebProcessRecovery, AnEndAskedForChangesNothing) {
  WebProcessRecovery recovery;
  const Clock::time_point now{};
  EXPECT_EQ(recovery.on_end(ProcessEnd::AskedFor, false, now), Recovery::LeaveAsIs);
  // Had the asked-for end been recorded, this crash would fall inside its window and show the
  // stopped page.
  EXPECT_EQ(recovery.on_end(ProcessEnd::Crashed, false, now + 1s), Recovery::LoadStartPage);
  EXPECT_EQ(web_process_end_line(ProcessEnd::AskedFor, Recovery::LeaveAsIs), "");
}

TEST(WebProcessRecovery, FailuresNameTheValues) {
  EXPECT_EQ(testing::PrintToString(Recovery::ShowStoppedPage), "ShowStoppedPage");
  EXPECT_EQ(testing::PrintToString(ProcessEnd::OverMemoryLimit), "OverMemoryLimit");
  // gtest prints a container element by element through the same printers.
  EXPECT_EQ(testing::PrintToString(std::vector{Recovery::LoadStartPage, Recovery::LeaveAsIs}),
            "{ LoadStartPage, LeaveAsIs }");
}

TEST(WebProcessRecovery, EachEndIsOneLineNamingTheReasonAndWhatFollows) {
  struct Case {
    ProcessEnd end;
    Recovery action;
    std::string line;
  };
  const std::vector<Case> cases = {
      {ProcessEnd::Crashed, Recovery::LoadStartPage,
       "halvesta-tools: the page's web process crashed; loading the start page again"},
      {ProcessEnd::OverMemoryLimit, Recovery::LoadStartPage,
       "halvesta-tools: the page's web process exceeded its memory limit; loading the start page again"},
      {ProcessEnd::Crashed, Recovery::ShowStoppedPage,
       "halvesta-tools: the page's web process crashed again soon after the start page was reloaded; showing the "
       "stopped page"},
      {ProcessEnd::OverMemoryLimit, Recovery::LeaveAsIs,
       "halvesta-tools: the stopped page's web process exceeded its memory limit too; leaving the window as it is"},
  };
  for (const auto& c : cases) EXPECT_EQ(web_process_end_line(c.end, c.action), c.line);
}

}  // namespace
}  // namespace halvesta::shell
