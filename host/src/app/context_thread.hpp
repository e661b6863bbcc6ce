// Running one piece of start-up on a thread with a stack of its own size.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace halvesta::app {

inline constexpr std::size_t context_stack_bytes = 8u * 1024 * 1024;

class ThreadStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Runs `body` on a new thread named `name` with `stack_bytes` of stack and
// waits for it to end. Returns the exception that escaped `body`, if any.
// Throws ThreadStartError ("unable to create thread with 8MiB stack: ...")
// when the system refuses the thread.
std::exception_ptr run_on_own_stack(const std::string& name, std::size_t stack_bytes, std::function<void()> body);

// The text of an exception for a fatal-error report.
std::string describe(const std::exception_ptr& error);

}  // namespace halvesta::app
