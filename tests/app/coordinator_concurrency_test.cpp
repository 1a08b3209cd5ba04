// Requests of several kinds issued while replies stream back from the real workers: only the
// newest generation of each slot may be installed, and no slot may stay in flight once its
// worker has answered. Also the channels underneath: many senders, one receiver, order per
// sender, and closing. Built for ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "appfix/app_fixture.h"
#include "core/channel.h"
#include "gitfix/git_fixture.h"

namespace quor {
namespace {

using namespace std::chrono_literals;

std::set<std::string> paths_of(const std::vector<git::FileEntry>& list) {
  std::set<std::string> out;
  for (const auto& e : list) out.insert(e.path);
  return out;
}

TEST(CoordinatorConcurrency, OnlyTheNewestReplyOfEachSlotIsInstalled) {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  const int kTracked = 6;
  for (int i = 0; i < kTracked; ++i) repo.write("f" + std::to_string(i) + ".cpp", "int x = 0;\n");
  repo.commit_all("first");
  std::set<std::string> expected;
  for (int i = 0; i < kTracked; ++i) {
    repo.write("f" + std::to_string(i) + ".cpp", "int x = " + std::to_string(i + 1) + ";\n");
    expected.insert("f" + std::to_string(i) + ".cpp");
  }
  appfix::ManualClock clock;
  App app(Theme::dark(), AppOptions{repo.path(), clock.fn()});  // Files tab: the test asks
  const std::string root = app.root().string();

  std::mt19937 rng(20240101);
  std::set<std::string> at_last_request = expected;
  int untracked_serial = 0;
  for (int step = 0; step < 400; ++step) {
    switch (rng() % 7) {
      case 0: {  // change the working tree, then ask for the status that shows it
        // Paths are kept in set order and every "u…" name sorts after every "f…" name, so the last
        // element is always an untracked file and never one of the six tracked ones. For example,
        // with u0.txt and u1.txt added the size is 8, which is more than 6, so u1.txt is removed.
        if (expected.size() > kTracked && rng() % 2) {
          std::string victim = *std::prev(expected.end());
          repo.remove(victim);
          expected.erase(victim);
        } else {
          std::string name = "u" + std::to_string(untracked_serial++) + ".txt";
          repo.write(name, "new\n");
          expected.insert(name);
        }
        app.git.refresh_status();
        // The tree only changes in this case, so this snapshot is what any newer status reply must
        // show; a plain refresh (case 1) leaves it as it is.
        at_last_request = expected;
        break;
      }
      case 1: app.git.refresh_status(); break;
      case 2:
      case 3: app.git.select_file("f" + std::to_string(rng() % kTracked) + ".cpp", false); break;
      case 4: {
        // Issuing before sending gives the request the newest generation, which makes every
        // earlier reply for the same slot outdated.
        Generation g = app.graph.graph_slot.issue();
        app.tasks.graph_tx.send(task::LoadGraph{root, g, 500});
        g = app.graph.commit_detail_slot.issue();
        app.tasks.graph_tx.send(task::LoadCommitDetail{root, std::string(40, '0'), g});
        break;
      }
      case 5: {
        Generation g = app.files.preview_slot.issue();
        app.tasks.files_tx.send(task::LoadPreview{root, "f0.cpp", g, true});
        g = app.files.file_tree_slot.issue();
        app.tasks.files_tx.send(task::BuildTree{files::TreeRequest{root, {}, {}, std::nullopt, 0, std::nullopt}, g});
        break;
      }
      case 6: {
        Generation g = app.global_search.search_slot.issue();
        app.tasks.search_tx.send(GlobalSearchTask{root, "int", std::make_shared<std::atomic<bool>>(false), g});
        break;
      }
    }
    // Ticking between requests interleaves the app's own work with replies still arriving, and the
    // random short sleeps vary how far the workers get before the next check.
    app.tick();
    if (step % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 400));

    // Once no status request is pending, the installed list must match the tree as of the last
    // request; if an older reply were installed after a newer one, the set would differ.
    if (!app.git.status_slot.in_flight) {
      ASSERT_FALSE(app.git.status_slot.error) << *app.git.status_slot.error;
      ASSERT_EQ(paths_of(app.git.unstaged_files), at_last_request) << "step " << step;
    }
    // A diff left installed for a file other than the current selection would mean an outdated
    // diff reply was accepted.
    if (!app.git.diff_slot.in_flight && app.git.highlighted_diff) {
      ASSERT_TRUE(app.git.selected_file);
      ASSERT_EQ(app.git.highlighted_diff->diff.path, *app.git.selected_file) << "step " << step;
    }
  }

  // settle reports false when a slot is still in flight after the workers have answered.
  ASSERT_TRUE(appfix::settle(app)) << "a slot stayed in flight after its worker answered";
  EXPECT_EQ(paths_of(app.git.unstaged_files), expected);
  if (app.git.selected_file) {
    ASSERT_TRUE(app.git.highlighted_diff);
    EXPECT_EQ(app.git.highlighted_diff->diff.path, *app.git.selected_file);
  }
  // Every other slot has settled too: its newest reply was taken.
  for (const RequestSlot* s : {&app.graph.graph_slot, &app.graph.commit_detail_slot, &app.files.preview_slot,
                               &app.files.file_tree_slot, &app.global_search.search_slot}) {
    EXPECT_FALSE(s->in_flight);
  }
}

TEST(ChannelConcurrency, ManySendersOneReceiverKeepEachSendersOrderAndCloseAtTheEnd) {
  constexpr int kSenders = 6;
  constexpr int kEach = 5000;
  // Each value is (sender, index within that sender), so order can be checked per sender even
  // though senders interleave.
  auto [tx, rx] = make_channel<std::pair<int, int>>();
  std::vector<std::thread> threads;
  for (int s = 0; s < kSenders; ++s)
    threads.emplace_back([s, tx = tx]() {
      for (int i = 0; i < kEach; ++i) EXPECT_TRUE(tx.send({s, i}));
    });
  // Without this reset, recv below would never see the channel close and the loop would not end.
  tx.reset();  // only the threads' copies keep it open now

  std::vector<int> next(kSenders, 0);
  int total = 0;
  while (auto v = rx.recv()) {
    // Only the order within one sender is required; values from different senders may arrive in
    // any order.
    ASSERT_EQ(v->second, next[static_cast<std::size_t>(v->first)]) << "sender " << v->first;
    ++next[static_cast<std::size_t>(v->first)];
    ++total;
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(total, kSenders * kEach);
  // Once the loop has drained everything, try_recv must report Closed rather than merely empty.
  TryRecv status;
  EXPECT_FALSE(rx.try_recv(status));
  EXPECT_EQ(status, TryRecv::Closed);
}

TEST(ChannelConcurrency, ABoundedChannelMakesTheSenderWaitAndLosesNothing) {
  // Capacity 1, so each send waits until the receiver has taken the previous value.
  auto [tx, rx] = make_channel<int>(1);
  std::thread producer([tx = std::move(tx)]() {
    for (int i = 0; i < 2000; ++i) tx.send(i);
  });
  int expected = 0;
  while (auto v = rx.recv()) ASSERT_EQ(*v, expected++);
  producer.join();
  EXPECT_EQ(expected, 2000);

  // A receiver that goes away releases a sender waiting on a full channel.
  auto [tx2, rx2] = make_channel<int>(1);
  ASSERT_TRUE(tx2.send(1));
  // Starts true, so only a send that returned false can leave it false.
  std::atomic<bool> second_sent{true};
  // The first value already fills the capacity, so this send waits.
  std::thread blocked([&, tx2 = std::move(tx2)]() { second_sent = tx2.send(2); });
  // Gives the thread time to start waiting on the full channel before the receiver goes away.
  std::this_thread::sleep_for(20ms);
  rx2.reset();
  blocked.join();
  EXPECT_FALSE(second_sent);
}

}  // namespace
}  // namespace quor
