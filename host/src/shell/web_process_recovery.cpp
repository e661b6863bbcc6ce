/*
 * Chooses the answer to a web process ending and words the log line for it. The only state is the
 * time of the last start page load on_end ordered; its result is then handed to
 * web_process_end_line with the same end.
 */
#include "shell/web_process_recovery.hpp"

namespace halvesta::shell {

Recovery WebProcessRecovery::on_end(ProcessEnd end, bool on_stopped_page, Clock::time_point now) {
  if (end == ProcessEnd::AskedFor) return Recovery::LeaveAsIs;
  // After a load at 0 s, an end at 29 s gets no new load, while one at exactly 30 s does and
  // restarts the window.
  if (!start_page_loaded_ || now - *start_page_loaded_ >= repeat_window) {
    start_page_loaded_ = now;
    return Recovery::LoadStartPage;
  }
  // The stored time is left alone here, so repeated ends do not lengthen the window.
  return on_stopped_page ? Recovery::LeaveAsIs : Recovery::ShowStoppedPage;
}

std::string web_process_end_line(ProcessEnd end, Recovery action) {
  if (end == ProcessEnd::AskedFor) return {};
  const std::string reason = end == ProcessEnd::Crashed ? "crashed" : "exceeded its memory limit";
  switch (action) {
    case Recovery::LoadStartPage:
      return "halvesta-tools: the page's web process " + reason + "; loading the start page again";
    case Recovery::ShowStoppedPage:
      return "halvesta-tools: the page's web process " + reason +
             " again soon after the start page was reloaded; showing the stopped page";
    case Recovery::LeaveAsIs:
      return "halvesta-tools: the stopped page's web process " + reason + " too; leaving the window as it is";
  }
  return {};
}

}  // namespace halvesta::shell
