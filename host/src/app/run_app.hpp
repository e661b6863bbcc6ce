// Program start-up: the context on its own thread, then the shell's loop.
#pragma once

namespace halvesta::app {

struct LaunchOptions {
  // Accept a WebDriver session (end-to-end test builds only).
  bool automation = false;
};

// Returns the process's exit code: 0 when the window was closed, 101 when
// start-up failed (the reason is on the error output).
int run_app(LaunchOptions options = {});

}  // namespace halvesta::app
