#include "shell/main_loop.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace halvesta::shell {
namespace {

// Work posted from any thread runs on the thread that runs the loop, later,
// in the order posted.
TEST(MainLoop, RunsPostedWorkOnTheLoopsThread) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const std::thread::id main_id = std::this_thread::get_id();
  std::vector<int> order;
  bool inline_run = false;

  post_to_main([&] { order.push_back(0); });
  inline_run = !order.empty();
  std::thread worker([&] {
    for (int i = 1; i <= 3; ++i)
      post_to_main([&, i] {
        EXPECT_EQ(std::this_thread::get_id(), main_id);
        order.push_back(i);
        if (i == 3) g_main_loop_quit(loop);
      });
  });
  worker.join();
  g_main_loop_run(loop);
  g_main_loop_unref(loop);

  EXPECT_FALSE(inline_run);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

// The way a serial command's answer goes: a worker replies, and later a worker
// drops the last copy of the channel after the answer has gone out. What the
// answer holds (the page's reply object) is still let go of on the loop.
TEST(MainLoop, ReplyChannelAnswersAndLetsGoOnTheLoopsThread) {
  const std::thread::id main_id = std::this_thread::get_id();
  std::atomic<bool> answered = false, released = false;
  std::thread::id answered_on, released_on;
  auto held = std::shared_ptr<int>(new int(0), [&](int* p) {
    delete p;
    released_on = std::this_thread::get_id();
    released = true;
  });
  std::optional<ipc::ReplyChannel> channel = main_loop_reply_channel([&, held](bool ok, std::string payload) {
    EXPECT_TRUE(ok);
    EXPECT_EQ(payload, "null");
    answered_on = std::this_thread::get_id();
    answered = true;
  });
  held.reset();

  std::thread([&] { channel->resolve_json("null"); }).join();
  while (!answered) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(answered_on, main_id);
  EXPECT_FALSE(released);

  std::thread([&] { channel.reset(); }).join();
  while (!released) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(released_on, main_id);
}

}  // namespace
}  // namespace halvesta::shell
