#include "ipc/command_request.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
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

// A channel without a release is refused where it is built. Built on the heap
// and never freed should it be accepted: its last copy going would end the
// test program instead of failing this test.
TEST(ReplyChannel, RefusesAnEmptyReleaseWhereItIsBuilt) {
  EXPECT_THAT([] { new ReplyChannel([](bool, std::string) {}, ReplyChannel::Release()); },
              testing::ThrowsMessage<std::invalid_argument>(testing::HasSubstr("release")));
}

}  // namespace
}  // namespace halvesta::ipc
