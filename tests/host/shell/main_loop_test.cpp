#include "shell/main_loop.hpp"

#include <glib.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace halvesta::shell
