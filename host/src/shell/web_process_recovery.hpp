// What the shell does when the web view's web process ends: the front-end
// comes back once, an end soon after shows the stopped page, and no end ever
// turns into a load loop.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace halvesta::shell {

enum class ProcessEnd { Crashed, OverMemoryLimit, AskedFor };

enum class Recovery { LoadStartPage, ShowStoppedPage, LeaveAsIs };

class WebProcessRecovery {
 public:
  using Clock = std::chrono::steady_clock;

  // An end this soon after the start page was loaded again is not met with
  // that load again.
  static constexpr std::chrono::seconds repeat_window{30};

  // `on_stopped_page`: the process that ended was showing the stopped page.
  // The start page loads at most once per window; an end within it shows the
  // stopped page, or leaves the window as it is when that page's own process
  // ended. The stopped page is left only by the user's click, so nothing is
  // loaded twice without one.
  Recovery on_end(ProcessEnd end, bool on_stopped_page, Clock::time_point now);

 private:
  std::optional<Clock::time_point> start_page_loaded_;
};

// The one line the error output gets for this end and what was done about
// it; empty for an end the program asked for.
std::string web_process_end_line(ProcessEnd end, Recovery action);

}  // namespace halvesta::shell
