// The process-wide async runtime: a small worker pool for short tasks (file
// serving, argument lookup, replies) and a blocking pool for serial jobs that
// may take seconds or minutes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc/job_result.hpp"

namespace halvesta::ipc {

// How a blocking job ended.
struct JobOutcome {
  enum class Kind { Value, Error, Panicked, Cancelled };
  Kind kind = Kind::Cancelled;
  std::uint64_t id = 0;
  // Value: the job's value. Error: the job's error text. Panicked and
  // Cancelled: the runtime's text ("task {id} panicked…", "task {id} was cancelled").
  std::string text;
};

// "task {id} panicked with message \"…\"" (quotes, backslashes and control
// characters escaped), or "task {id} panicked" when `message` is empty.
std::string panic_text(std::uint64_t id, const std::string& message);
std::string cancelled_text(std::uint64_t id);

class AsyncRuntime {
 public:
  using Task = std::function<void()>;
  using Job = std::function<JobResult()>;
  using Done = std::function<void(JobOutcome)>;

  struct Limits {
    std::size_t workers = 4;
    std::size_t blocking_threads = 32;
  };

  // The shared instance, started on first use and never torn down: running
  // serial jobs end only with the process.
  static AsyncRuntime& shared();

  explicit AsyncRuntime(Limits limits);
  // Stops both pools: running jobs are joined, jobs not yet started end as
  // cancelled, and every task queued by then (each `done` included) still runs.
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  // Runs `task` on a worker thread. Thread-safe and cheap: one queue push.
  // An exception escaping `task` is swallowed so the worker survives.
  void spawn(Task task);

  // Runs `job` on a blocking-pool thread and then `done` with its outcome on a
  // worker thread, so nothing holds a worker while the job runs. Job ids are
  // sequential from 1; the id is returned.
  std::uint64_t spawn_blocking(Job job, Done done);

 private:
  struct Pending {
    std::uint64_t id;
    Job job;
    Done done;
  };

  void worker_loop();
  void blocking_loop();
  static JobOutcome run_job(Pending& pending);

  const Limits limits_;
  std::mutex mutex_;
  std::condition_variable tasks_ready_;
  std::condition_variable jobs_ready_;
  std::deque<Task> tasks_;
  std::deque<Pending> jobs_;
  std::vector<std::thread> workers_;
  std::vector<std::thread> blocking_;
  std::size_t idle_blocking_ = 0;
  std::uint64_t next_job_id_ = 1;
  bool stopping_jobs_ = false;
  bool stopping_tasks_ = false;
};

}  // namespace halvesta::ipc
