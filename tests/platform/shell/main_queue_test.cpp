// The queue of answers to pages: work from any thread runs on the GLib loop in posting order.
#include <gtest/gtest.h>

#include <glib.h>

#include <thread>
#include <vector>

#include "platform/shell/main_queue.hpp"

namespace lumora::platform {
namespace {

void run_loop_until(const std::function<bool()>& done) {
  for (int i = 0; i < 100000 && !done(); ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(MainQueue, AReplyAfterItsChannelMessagesStaysAfterThem) {
  auto queue = std::make_shared<MainQueue>();
  std::vector<int> order;  // touched on this thread only, by the queued work
  constexpr int kMessages = 500;
  // A worker sends the channel messages; this thread replies once the worker is done, as a
  // task would settle its call after its last message.
  std::thread worker([&] {
    for (int i = 0; i < kMessages; ++i) queue->post([&order, i] { order.push_back(i); });
  });
  worker.join();
  queue->post([&order] { order.push_back(-1); });
  run_loop_until([&] { return order.size() == kMessages + 1; });
  ASSERT_EQ(order.size(), kMessages + 1u);
  for (int i = 0; i < kMessages; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(order.back(), -1);
}

TEST(MainQueue, NeverRunsAtOnceAndWorkPostedWhileDrainingComesLater) {
  auto queue = std::make_shared<MainQueue>();
  std::vector<int> order;
  queue->post([&] {
    order.push_back(1);
    queue->post([&] { order.push_back(3); });
  });
  queue->post([&] { order.push_back(2); });
  EXPECT_TRUE(order.empty()) << "posting from the main thread still queues";
  run_loop_until([&] { return order.size() == 3; });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(MainQueue, ClosedQueueRunsNothing) {
  auto queue = std::make_shared<MainQueue>();
  bool ran = false;
  queue->post([&] { ran = true; });
  queue->close();
  queue->post([&] { ran = true; });
  for (int i = 0; i < 10; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_FALSE(ran);
}

TEST(GtkMainThread, KnowsItsThread) {
  GtkMainThread main(std::make_shared<MainQueue>());
  EXPECT_TRUE(main.is_main_thread());
  bool other = true;
  std::thread([&] { other = main.is_main_thread(); }).join();
  EXPECT_FALSE(other);
}

}  // namespace
}  // namespace lumora::platform
