// A commit from the Git tab, in process: from the key press (the commit asked for) to the
// refreshed Git tab (the status read again after the commit), with the interface's ticks
// timed throughout so a commit that holds the UI thread shows.
//
//   commit_bench REPO MESSAGE_FILE   one commit of what REPO has staged; prints
//                                    "<seconds> <longest tick in ms> <staged before> <staged after>"
// For the comparison with `git commit -q -F` alone, see commit_vs_git.sh.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/app.h"

int main(int argc, char** argv) {
  using namespace quor;
  using Clock = std::chrono::steady_clock;
  if (argc != 3) {
    std::fprintf(stderr, "usage: commit_bench REPO MESSAGE_FILE\n");
    return 2;
  }
  std::ifstream in(argv[2]);
  std::stringstream message;
  message << in.rdbuf();

  // With the watcher, as the program runs: it is what tells the refresh after a commit which
  // working files a hook may have changed, so the refresh can keep what it knows of the rest.
  App app(Theme::dark(), AppOptions{argv[1], {}, true});
  app.set_active_tab(Tab::Git);
  // The tab as a user finds it: its status loaded, the watcher running.
  const auto ready_by = Clock::now() + std::chrono::minutes(5);
  while ((app.git.status_slot.in_flight || app.git.status_slot.generation == 0 || !app.watcher.healthy()) &&
         Clock::now() < ready_by) {
    app.tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::size_t staged_before = app.commit.facts.staged;

  app.commit.open_panel();
  app.commit.text = message.str();
  const auto t0 = Clock::now();
  app.commit.commit();
  const std::uint64_t asked_before = app.git.status_slot.generation;
  const std::size_t full_before = app.git.statuses_full;
  double longest_tick_ms = 0;
  double committed_at = 0;  // when the commit's answer was installed
  // Done when the commit has answered and the status it asked for has been installed.
  while (true) {
    const auto a = Clock::now();
    app.tick();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
    if (ms > longest_tick_ms) longest_tick_ms = ms;
    if (committed_at == 0 && !app.commit.running)
      committed_at = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!app.commit.running && app.git.status_slot.generation > asked_before && !app.git.status_slot.in_flight) break;
    if (Clock::now() - t0 > std::chrono::minutes(10)) {
      std::fprintf(stderr, "no refreshed status after 10 minutes\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  if (app.commit.failure) {
    std::fprintf(stderr, "commit failed: %s\n", app.commit.failure->c_str());
    return 1;
  }
  std::fprintf(stderr, "commit answered after %.4f s; refresh after it: %s, %.4f s\n", committed_at,
               app.git.statuses_full > full_before ? "full status" : "from the kept state", secs - committed_at);
  std::printf("%.4f %.2f %zu %zu\n", secs, longest_tick_ms, staged_before, app.git.staged_files.size());
  return 0;
}
