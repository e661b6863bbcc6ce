/*
 * Runs short tasks on a fixed set of workers and long jobs on threads added on demand. A job's
 * outcome travels back as a task: blocking_loop runs the job and then queues its done callback
 * through spawn. One mutex guards both queues, the counters and the stop flags, and is released
 * while tasks and jobs run. Shutdown has two stages, jobs first and tasks second, because ending
 * jobs still produces tasks.
 */
#include "ipc/async_runtime.hpp"

#include <cstdio>
#include <exception>
#include <utility>

namespace halvesta::ipc {

namespace {

// Debug-style quoting of a message: the form users of the runtime's texts
// expect ("…" with \" \\ \n \r \t \0 and \u{..} for other control bytes).
std::string quoted(const std::string& message) {
  std::string out = "\"";
  for (unsigned char c : message) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string panic_text(std::uint64_t id, const std::string& message) {
  std::string text = "task " + std::to_string(id) + " panicked";
  if (!message.empty()) text += " with message " + quoted(message);
  return text;
}

std::string cancelled_text(std::uint64_t id) { return "task " + std::to_string(id) + " was cancelled"; }

AsyncRuntime& AsyncRuntime::shared() {
  // Deliberately leaked: serial jobs may still run when the process exits,
  // and they must not meet a destroyed pool.
  static AsyncRuntime* runtime = new AsyncRuntime(Limits{});
  return *runtime;
}

AsyncRuntime::AsyncRuntime(Limits limits) : limits_(limits) {
  workers_.reserve(limits_.workers);
  // The threads start in the constructor body, when all members they use are already initialized.
  for (std::size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { worker_loop(); });
}

AsyncRuntime::~AsyncRuntime() {
  std::deque<Pending> unstarted;
  {
    std::lock_guard lock(mutex_);
    stopping_jobs_ = true;
    unstarted.swap(jobs_);
  }
  jobs_ready_.notify_all();
  // Joined before stopping_tasks_ is set, since a finishing job still calls spawn, which drops
  // tasks after that point.
  for (auto& thread : blocking_) thread.join();
  for (auto& pending : unstarted) {
    auto done = std::move(pending.done);
    // Queued while the workers still run, so callbacks of unstarted jobs run on a worker like the
    // others.
    spawn([done = std::move(done), id = pending.id] {
      done({JobOutcome::Kind::Cancelled, id, cancelled_text(id)});
    });
  }
  {
    std::lock_guard lock(mutex_);
    stopping_tasks_ = true;
  }
  tasks_ready_.notify_all();
  for (auto& thread : workers_) thread.join();
}

void AsyncRuntime::spawn(Task task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_tasks_) return;
    tasks_.push_back(std::move(task));
  }
  tasks_ready_.notify_one();
}

std::uint64_t AsyncRuntime::spawn_blocking(Job job, Done done) {
  std::uint64_t id = 0;
  bool cancelled = false;
  {
    std::lock_guard lock(mutex_);
    id = next_job_id_++;
    if (stopping_jobs_) {
      cancelled = true;
    } else {
      jobs_.push_back({id, std::move(job), std::move(done)});
      // Compares with the queue length, not with zero, because a notified thread counts as idle
      // until it wakes. With one idle thread and two queued jobs a second thread is started. At
      // the limit, jobs wait in the queue.
      if (idle_blocking_ < jobs_.size() && blocking_.size() < limits_.blocking_threads) {
        blocking_.emplace_back([this] { blocking_loop(); });
      }
    }
  }
  if (cancelled) {
    // Done outside the lock above, because spawn takes the same non-recursive mutex and would
    // deadlock. The callback is never run inside this call.
    spawn([done = std::move(done), id] { done({JobOutcome::Kind::Cancelled, id, cancelled_text(id)}); });
  } else {
    jobs_ready_.notify_one();
  }
  return id;
}

void AsyncRuntime::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    tasks_ready_.wait(lock, [this] { return stopping_tasks_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // stopping, and every queued task has run
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    // Unlocked so that other workers can proceed and the task itself may call spawn or
    // spawn_blocking.
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task has nobody to report to; keeping the worker alive matters more.
    }
    lock.lock();
  }
}

void AsyncRuntime::blocking_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_blocking_;
    jobs_ready_.wait(lock, [this] { return stopping_jobs_ || !jobs_.empty(); });
    --idle_blocking_;
    // Tested before the queue is touched: jobs still waiting at shutdown are left for the
    // destructor to cancel.
    if (stopping_jobs_) return;
    Pending pending = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    JobOutcome outcome = run_job(pending);
    spawn([done = std::move(pending.done), outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
    lock.lock();
  }
}

// Turns every way a job can end into an outcome, so an exception never leaves the blocking thread,
// where it would terminate the process. A result with ok false is an Error, while a throw is a
// Panicked outcome.
JobOutcome AsyncRuntime::run_job(Pending& pending) {
  try {
    JobResult result = pending.job();
    return {result.ok ? JobOutcome::Kind::Value : JobOutcome::Kind::Error, pending.id, std::move(result.text)};
  } catch (const std::exception& e) {
    return {JobOutcome::Kind::Panicked, pending.id, panic_text(pending.id, e.what())};
  } catch (...) {
    return {JobOutcome::Kind::Panicked, pending.id, panic_text(pending.id, {})};
  }
}

}  // namespace halvesta::ipc
