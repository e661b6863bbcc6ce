#include "ipc/command_request.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace halvesta::ipc {
namespace {

// The channel never destroys its sink itself: the last copy hands it, whole,
// to the release, once, on the thread that dropped that copy.
TEST(ReplyChannel, TheLastCopyHandsItsSinkToTheRelease) {
  auto capture = std::make_shared<int>(0);
  const std::weak_ptr<int> watch = capture;
  std::vector<std::thread::id> released_on;
  ReplyChannel::Sink released;

  std::optional<ReplyChannel> last;
  {
    ReplyChannel first([capture](bool, std::string) {},
                       [&](ReplyChannel::Sink sink) {
                         released_on.push_back(std::this_thread::get_id());
                         released = std::move(sink);
                       });
    last = first;
  }
  capture.reset();
  EXPECT_TRUE(released_on.empty());

  std::thread::id worker_id;
  std::thread worker([&] {
    worker_id = std::this_thread::get_id();
    last.reset();
  });
  worker.join();
  EXPECT_EQ(released_on, std::vector{worker_id});
  EXPECT_FALSE(watch.expired());
  released = nullptr;
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace halvesta::ipc
