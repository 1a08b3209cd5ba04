// Cost of one frame of the Git tab's sidebar with ten thousand changed files: the rows are
// rebuilt from the lists every frame (in tree view that includes building the changed-path
// tree), then the visible window is drawn and its click regions registered. Also the look-up
// of a click among the regions of one frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "tui/buffer.h"
#include "tui/terminal.h"
#include "ui/git/git_status_panel.h"
#include "ui/tabs.h"

namespace {

using namespace quor;
namespace panel = quor::ui::git_status_panel;

constexpr std::uint16_t kWidth = 60, kHeight = 50;

// An App outside any repository (HOME in a scratch directory, so preferences stay untouched)
// with `n` changed files spread over three levels of folders; a fifth of them staged.
struct Fixture {
  std::filesystem::path dir;
  std::unique_ptr<App> app;

  Fixture(std::size_t n, bool tree) {
    char tmpl[] = "/tmp/quor-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    ::setenv("HOME", dir.c_str(), 1);
    app = std::make_unique<App>(Theme::dark(), AppOptions{dir, {}});
    std::vector<git::FileEntry> staged, unstaged;
    for (std::size_t i = 0; i < n; ++i) {
      git::FileEntry e;
      e.path = "src/module" + std::to_string(i % 17) + "/part" + std::to_string(i % 7) + "/deep" +
               std::to_string(i % 3) + "/file_with_a_longish_name_" + std::to_string(i) + ".cpp";
      e.additions = static_cast<std::uint32_t>(i % 120);
      e.deletions = static_cast<std::uint32_t>(i % 45);
      e.status = static_cast<git::FileStatus>(i % 5);
      (i % 5 == 0 ? staged : unstaged).push_back(std::move(e));
    }
    auto by_path = [](const git::FileEntry& a, const git::FileEntry& b) { return a.path < b.path; };
    std::sort(staged.begin(), staged.end(), by_path);
    std::sort(unstaged.begin(), unstaged.end(), by_path);
    app->git.staged_files = std::move(staged);
    app->git.unstaged_files = std::move(unstaged);
    app->git.status.tree_mode = tree;
    app->git.selected_file = app->git.unstaged_files[app->git.unstaged_files.size() / 2].path;
    app->mouse.pos = {{10, 20}};
    app->git.status.list.scroll = 2000;  // somewhere in the middle
  }
  ~Fixture() {
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }

  void frame(tui::Buffer& buf) {
    buf.reset();
    app->hit_registry.clear();
    tui::Frame f(buf);
    panel::render(ui::Canvas{f.buffer(), app->hit_registry}, app->git, app->git.status.list,
                  ui::view_context(*app).sidebar(), tui::Rect{0, 0, kWidth, kHeight});
  }
};

void BM_BuildRows(benchmark::State& state) {
  Fixture fx(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) {
    auto rows = panel::build_rows(fx.app->git, fx.app->theme, kWidth);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetLabel(state.range(1) ? "tree" : "list");
}
BENCHMARK(BM_BuildRows)->Args({10000, 1})->Args({10000, 0})->Unit(benchmark::kMillisecond);

void BM_RenderFrame(benchmark::State& state) {
  Fixture fx(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  tui::Buffer buf(tui::Rect{0, 0, kWidth, kHeight});
  for (auto _ : state) {
    fx.frame(buf);
    benchmark::DoNotOptimize(buf.content().data());
  }
  state.counters["regions"] = static_cast<double>(fx.app->hit_registry.regions().size());
  state.SetLabel(state.range(1) ? "tree" : "list");
}
BENCHMARK(BM_RenderFrame)->Args({10000, 1})->Args({10000, 0})->Args({200, 1})->Unit(benchmark::kMillisecond);

// A click looked up among one frame's regions: a cell near the top (found last, the registry
// is searched from the newest region) and a cell outside every region.
void BM_HitTest(benchmark::State& state) {
  Fixture fx(10000, true);
  tui::Buffer buf(tui::Rect{0, 0, kWidth, kHeight});
  fx.frame(buf);
  std::size_t found = 0;
  for (auto _ : state) {
    auto a = fx.app->hit_registry.hit_test(3, 0);
    auto b = fx.app->hit_registry.hit_test(kWidth - 1, kHeight - 1);
    found += a.has_value() + b.has_value();
    benchmark::DoNotOptimize(found);
  }
  state.counters["regions"] = static_cast<double>(fx.app->hit_registry.regions().size());
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
