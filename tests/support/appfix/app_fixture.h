// Helpers for tests that build a whole App: an isolated HOME and language, a clock the test
// moves by hand, and ticking until the workers have answered.
//
//   appfix::Isolated env;                    // HOME in a temp dir, English
//   gitfix::TempRepo repo; ...
//   appfix::ManualClock clock;
//   App app(Theme::dark(), {repo.path(), clock.fn()});
//   ASSERT_TRUE(appfix::settle(app));        // every slot idle again
//   ui::render(frame, app, {});              // (ui tests draw it into a tui::Buffer)
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "core/i18n.h"
#include "core/prefs.h"
#include "gitfix/git_fixture.h"

namespace quor::appfix {

// Before a test binary ends, the workers of the Apps it made must have finished their last
// task: one still inside the highlighter or libgit2 while static objects are destroyed can
// crash or hang the exit. Registered once per binary by any test that includes this header.
class WorkersEndBeforeExit : public ::testing::Environment {
 public:
  void TearDown() override {
    EXPECT_TRUE(wait_for_workers_to_end(std::chrono::seconds(60))) << "a worker thread did not end";
  }
};
inline const ::testing::Environment* const workers_end_before_exit =
    ::testing::AddGlobalTestEnvironment(new WorkersEndBeforeExit);

// A fixture repository is removed only after the workers of the Apps dropped before it have
// finished: their last task may still be reading it.
inline const bool workers_end_before_repository_removal = [] {
  gitfix::set_before_removal(
      [] { EXPECT_TRUE(wait_for_dropped_workers_to_end(std::chrono::seconds(60))) << "a worker thread did not end"; });
  return true;
}();

// Points HOME at a fresh temporary directory (so preferences never touch the real ones),
// clears the language variables and fixes the language; restores everything afterwards.
class Isolated {
 public:
  explicit Isolated(i18n::Lang lang = i18n::Lang::English) {
    char tmpl[] = "/tmp/quor-home-XXXXXX";
    home_ = ::mkdtemp(tmpl);
    for (const char* v : {"HOME", "QUOR_LANG", "LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* old = std::getenv(v);
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      ::unsetenv(v);
    }
    ::setenv("HOME", home_.c_str(), 1);
    i18n::set_lang_for_testing(lang);
  }
  ~Isolated() {
    // The workers of the Apps made under this environment may still be finishing a task that
    // reads it (the highlighter looks up its data directories from HOME).
    EXPECT_TRUE(wait_for_dropped_workers_to_end(std::chrono::seconds(60))) << "a worker thread did not end";
    EXPECT_TRUE(prefs::flush()) << "preferences still being stored";
    i18n::set_lang_for_testing(std::nullopt);
    for (auto& [k, v] : saved_) {
      if (v) ::setenv(k.c_str(), v->c_str(), 1);
      else ::unsetenv(k.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path prefs_file() const { return home_ / ".config" / "quor" / "prefs"; }

 private:
  std::filesystem::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A monotonic clock that moves only when told to.
class ManualClock {
 public:
  ManualClock() : now_(std::make_shared<Instant>(Clock::now())) {}
  std::function<Instant()> fn() const {
    auto p = now_;
    return [p] { return *p; };
  }
  void advance(std::chrono::milliseconds d) { *now_ += d; }
  Instant now() const { return *now_; }

 private:
  std::shared_ptr<Instant> now_;
};

inline bool any_in_flight(const App& a) {
  for (const RequestSlot* s : {&a.files.file_tree_slot, &a.files.preview_slot, &a.git.status_slot, &a.git.diff_slot,
                               &a.git.discard_states_slot, &a.graph.graph_slot, &a.graph.commit_detail_slot,
                               &a.graph.commit_file_diff_slot, &a.graph.page_slot, &a.graph.history_search.slot,
                               &a.global_search.search_slot, &a.files.copy_slot, &a.files.mutation_slot})
    if (s->in_flight) return true;
  return a.git.pushing || a.git.index_changes_pending > 0 || a.commit.running || a.files.preview.window_in_flight;
}

// Ticks until no request is in flight (and no push runs), or the timeout passes.
inline bool settle(App& app, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto until = Clock::now() + timeout;
  while (Clock::now() < until) {
    app.tick();
    if (!any_in_flight(app)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace quor::appfix
