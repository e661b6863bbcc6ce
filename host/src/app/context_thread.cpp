/*
 * Runs a function on a new thread with a chosen stack size while the caller waits. The job record
 * lives on the caller's stack and carries the name and body in and an escaped exception out.
 */
#include "app/context_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace halvesta::app {
namespace {

struct ThreadJob {
  std::string name;
  std::function<void()> body;
  std::exception_ptr error;
};

void* thread_main(void* data) {
  auto* job = static_cast<ThreadJob*>(data);
  // Linux allows 15 characters plus the terminator and rejects longer names, so "halvesta-context"
  // is shown as "halvesta-contex".
  pthread_setname_np(pthread_self(), job->name.substr(0, 15).c_str());
  // An exception leaving a thread's start function would terminate the process.
  try {
    job->body();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

[[noreturn]] void refuse(int code) {
  throw ThreadStartError(std::string("unable to create thread with 8MiB stack: ") + std::strerror(code) +
                         " (os error " + std::to_string(code) + ")");
}

}  // namespace

std::exception_ptr run_on_own_stack(const std::string& name, std::size_t stack_bytes, std::function<void()> body) {
  ThreadJob job{name, std::move(body), nullptr};
  pthread_attr_t attr;
  if (int code = pthread_attr_init(&attr); code != 0) refuse(code);
  // Destroys the attributes on every way out, including when refuse throws.
  std::unique_ptr<pthread_attr_t, void (*)(pthread_attr_t*)> attr_guard(
      &attr, [](pthread_attr_t* a) { pthread_attr_destroy(a); });
  if (int code = pthread_attr_setstacksize(&attr, stack_bytes); code != 0) refuse(code);
  pthread_t thread;
  if (int code = pthread_create(&thread, &attr, thread_main, &job); code != 0) refuse(code);
  // The thread uses job until it ends, so returning before the join would leave it a dangling
  // pointer.
  pthread_join(thread, nullptr);
  return job.error;
}

std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace halvesta::app
