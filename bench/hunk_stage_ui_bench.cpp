// The UI thread while a hunk is staged: a 50,000-line file with a change every 100 lines (500
// hunks), the Git tab's diff focused, and one UI step timed per iteration: a key (j or k, the
// diff cursor), the tick that takes in worker results, and the 120x40 frame drawn. With
// staging=1 an `s` on the hunk under the cursor is in flight through every timed step; when it
// lands, the clock is paused, the index put back and the next `s` sent. staging=0 is the same
// steps with the worker idle, the floor in the same run.
//
// The counters: longest_ms, the longest single step (what a user would feel as a stall, but
// also any preemption of a loaded machine: compare with staging=0); over_frame, the steps
// longer than a 16 ms frame; steps, the steps timed; stages, the stages that ran under them;
// stage_wall_ms, a stage's time from its key to its diff drawn again.
//
//   hunk_stage_ui_bench [gbench flags]      makes its repository in a temporary directory
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/app.h"
#include "input/modes.h"
#include "term/output.h"
#include "tui/terminal.h"
#include "ui/screen.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 50'000;
constexpr int kEvery = 100;

int sh(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

struct Fixture {
  fs::path dir;
  std::string git;
  bool ok = false;

  Fixture() {
    char tmpl[] = "/tmp/quor-hunk-ui-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    std::string base, changed;
    for (int i = 1; i <= kLines; ++i) {
      std::string line = "line " + std::to_string(i) + " of the file, some text to diff\n";
      base += line;
      changed += (i % kEvery == 50) ? "changed " + line : line;
    }
    std::ofstream(dir / "big.txt", std::ios::binary) << base;
    git = "git -C " + dir.string() + " -c user.name=b -c user.email=b@b -c core.autocrlf=false ";
    if (sh(git + "init -q && " + git + "add big.txt && " + git + "commit -qm base") != 0) return;
    std::ofstream(dir / "big.txt", std::ios::binary) << changed;
    ok = true;
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

bool busy(const quor::App& app) {
  return app.git.status_slot.in_flight || app.git.diff_slot.in_flight || app.git.index_changes_pending > 0;
}

void wait_idle(quor::App& app) {
  for (int i = 0; i < 4000 && busy(app); ++i) {
    app.tick();
    std::this_thread::sleep_for(2ms);
  }
  app.tick();
}

void key(quor::App& app, char32_t c) {
  quor::input::EventBatch batch(app);
  quor::input::handle_event(quor::term::KeyEvent::character(c), app, {120});
  batch.finish(app);
}

// range(0) == 1: a stage of one hunk is in flight through every timed step.
void BM_UiStepWhileStaging(benchmark::State& state) {
  const bool staging = state.range(0) == 1;
  Fixture f;
  if (!f.ok) {
    state.SkipWithError("could not build the repository");
    return;
  }
  quor::App app(quor::Theme::dark(), quor::AppOptions{f.dir, {}});
  app.set_active_tab(quor::Tab::Git);
  wait_idle(app);
  app.git.select_file("big.txt", false);
  wait_idle(app);
  app.focus_main = true;
  quor::term::MemoryOutput out({120, 40});
  quor::tui::Terminal terminal(out);
  auto draw = [&] {
    auto r = terminal.draw([&](quor::tui::Frame& fr) { quor::ui::render(fr, app, {}); });
    benchmark::DoNotOptimize(r);
    out.written.clear();
  };
  draw();
  if (!app.git.highlighted_diff || app.git.highlighted_diff->diff.hunks.size() < 400) {
    state.SkipWithError("the diff did not load");
    return;
  }
  auto start_stage = [&] {
    key(app, U']');  // the next hunk's header: a whole hunk
    key(app, U's');
  };
  std::size_t stages = 0, steps = 0, over_frame = 0;
  double longest = 0, stage_ms = 0;
  Clock::time_point stage_began{};
  if (staging) {
    start_stage();
    stage_began = Clock::now();
    ++stages;
  }
  bool down = true;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    key(app, down ? U'j' : U'k');
    down = !down;
    app.tick();
    draw();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    longest = std::max(longest, ms);
    if (ms > 16.0) ++over_frame;
    ++steps;
    if (staging && !busy(app)) {
      state.PauseTiming();
      stage_ms += std::chrono::duration<double, std::milli>(Clock::now() - stage_began).count();
      if (sh(f.git + "reset -q -- big.txt") != 0) state.SkipWithError("reset failed");
      app.git.select_file("big.txt", false);
      wait_idle(app);
      draw();
      start_stage();
      stage_began = Clock::now();
      ++stages;
      state.ResumeTiming();
    }
  }
  state.counters["longest_ms"] = longest;
  state.counters["steps"] = static_cast<double>(steps);
  state.counters["over_frame"] = static_cast<double>(over_frame);
  state.counters["stages"] = static_cast<double>(stages);
  if (staging && stages > 1) state.counters["stage_wall_ms"] = stage_ms / static_cast<double>(stages - 1);
  wait_idle(app);
}
BENCHMARK(BM_UiStepWhileStaging)
    ->ArgName("staging")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
