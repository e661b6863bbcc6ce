#include "ipc/async_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <map>
#include <stdexcept>

namespace halvesta::ipc {
namespace {

using Kind = JobOutcome::Kind;

// Runs one job on a fresh runtime and waits for its outcome.
JobOutcome outcome_of(AsyncRuntime::Job job) {
  AsyncRuntime runtime({2, 2});
  std::promise<JobOutcome> promise;
  runtime.spawn_blocking(std::move(job), [&](JobOutcome o) { promise.set_value(std::move(o)); });
  return promise.get_future().get();
}

TEST(AsyncRuntime, JobEndsInOneOutcomeWithItsText) {
  struct Case {
    AsyncRuntime::Job job;
    Kind kind;
    std::string text;
  };
  std::vector<Case> cases = {
      {[] { return JobResult::success("aa:bb"); }, Kind::Value, "aa:bb"},
      {[] { return JobResult::failure("打开串口失败：x"); }, Kind::Error, "打开串口失败：x"},
      {[]() -> JobResult { throw std::runtime_error("boom"); }, Kind::Panicked, "task 1 panicked with message \"boom\""},
      {[]() -> JobResult { throw std::runtime_error("say \"hi\"\\\n\t\x01"); }, Kind::Panicked,
       "task 1 panicked with message \"say \\\"hi\\\"\\\\\\n\\t\\u{1}\""},
      {[]() -> JobResult { throw std::runtime_error(""); }, Kind::Panicked, "task 1 panicked"},
      {[]() -> JobResult { throw 42; }, Kind::Panicked, "task 1 panicked"},
  };
  for (auto& c : cases) {
    auto outcome = outcome_of(c.job);
    EXPECT_EQ(outcome.kind, c.kind) << c.text;
    EXPECT_EQ(outcome.id, 1u);
    EXPECT_EQ(outcome.text, c.text);
  }
}

TEST(AsyncRuntime, DoneRunsOnceOnAWorkerWithSequentialIds) {
  AsyncRuntime runtime({3, 4});
  constexpr int kJobs = 20;
  std::mutex mutex;
  std::map<std::uint64_t, int> calls;
  std::latch all_done(kJobs);
  std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> on_caller{false};
  for (int i = 0; i < kJobs; ++i) {
    auto id = runtime.spawn_blocking([] { return JobResult::success(); }, [&](JobOutcome o) {
      if (std::this_thread::get_id() == caller) on_caller = true;
      std::lock_guard lock(mutex);
      ++calls[o.id];
      all_done.count_down();
    });
    EXPECT_EQ(id, static_cast<std::uint64_t>(i + 1));
  }
  all_done.wait();
  EXPECT_FALSE(on_caller);
  ASSERT_EQ(calls.size(), static_cast<std::size_t>(kJobs));
  for (auto& [id, n] : calls) EXPECT_EQ(n, 1) << id;
}

TEST(AsyncRuntime, JobsQueuedAtShutdownAreCancelled) {
  std::latch release(1);
  std::latch started(1);
  std::mutex mutex;
  std::vector<JobOutcome> outcomes;
  auto record = [&](JobOutcome o) {
    std::lock_guard lock(mutex);
    outcomes.push_back(std::move(o));
  };
  {
    AsyncRuntime runtime({1, 1});
    runtime.spawn_blocking([&] {
      started.count_down();
      release.wait();
      return JobResult::success("first");
    }, record);
    started.wait();
    runtime.spawn_blocking([] { return JobResult::success("never"); }, record);
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      release.count_down();
    });
    releaser.detach();
  }  // destructor joins the running job and cancels the queued one
  ASSERT_EQ(outcomes.size(), 2u);
  std::map<std::uint64_t, JobOutcome> by_id;
  for (auto& o : outcomes) by_id[o.id] = o;
  EXPECT_EQ(by_id[1].kind, Kind::Value);
  EXPECT_EQ(by_id[1].text, "first");
  EXPECT_EQ(by_id[2].kind, Kind::Cancelled);
  EXPECT_EQ(by_id[2].text, "task 2 was cancelled");
}

TEST(AsyncRuntime, SpawnSurvivesThrowingTasks) {
  AsyncRuntime runtime({1, 1});
  std::promise<void> ran;
  runtime.spawn([] { throw std::runtime_error("lost"); });
  runtime.spawn([&] { ran.set_value(); });
  ran.get_future().get();
}

TEST(AsyncRuntime, SharedInstanceIsOne) { EXPECT_EQ(&AsyncRuntime::shared(), &AsyncRuntime::shared()); }

}  // namespace
}  // namespace halvesta::ipc
