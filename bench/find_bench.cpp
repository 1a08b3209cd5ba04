// Cost of the in-view find on the UI thread, for the query "e" (a match on most lines):
//  - a keystroke: recompute_and_jump over a 10,000-line preview and over a 20,000-line
//    whole-file diff (every row searched, the current match chosen, the view moved);
//  - a frame of the preview and of the diff (unified and side by side) at 200x60 with the
//    overlays drawn, next to the same frame without a find;
//  - ranges_on_row over 100,000 matches (what each drawn row asks).
// Target: under half a 16 ms frame each. There is no outside program that does this, so the
// figures are absolute times.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "tui/buffer.h"
#include "tui/terminal.h"
#include "ui/files/file_preview_panel.h"
#include "ui/git/diff_panel.h"
#include "ui/tabs.h"
#include "ui/widgets/diff_view.h"

namespace {

namespace fs = std::filesystem;
using namespace quor;

std::vector<std::string> source_lines(std::size_t count) {
  std::mt19937 rng(11);
  static const char* const kTemplates[] = {
      "  for (std::size_t i = 0; i < items.size(); ++i) total += items[i];",
      "  // Keep the order stable: the caller relies on it when merging.",
      "  return std::make_pair(first, second);",
      "struct Entry { std::string name; int depth = 0; };",
      "  if (state.ready && !state.failed) emit(state.value);",
      "}",
      "",
  };
  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) out.emplace_back(kTemplates[rng() % std::size(kTemplates)]);
  return out;
}

// One App for the whole run, started outside any repository with HOME in a temporary folder.
App& shared_app() {
  static std::unique_ptr<App> app = [] {
    const fs::path home = fs::temp_directory_path() / ("quor-find-bench-" + std::to_string(::getpid()));
    fs::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    AppOptions options;
    options.start_dir = home;
    return std::make_unique<App>(Theme::dark(), options);
  }();
  return *app;
}

void load_preview(App& app) {
  PreviewContent c;
  c.file_path = "big.cpp";
  c.lines = source_lines(10'000);
  app.files.preview.content = std::move(c);
  app.files.preview.widths.clear();
  app.files.preview.scroll = 0;
  app.files.preview.height = 58;
}

void load_diff(App& app) {
  HighlightedDiff d;
  d.diff.path = "big.cpp";
  git::DiffHunk h;
  h.header = "@@ -1,20000 +1,20000 @@";
  std::uint32_t n = 1;
  for (std::string& line : source_lines(20'000)) {
    const git::LineKind kind = n % 7 == 0    ? git::LineKind::Added
                               : n % 11 == 0 ? git::LineKind::Deleted
                                             : git::LineKind::Context;
    git::DiffLine l{std::move(line), std::nullopt, std::nullopt, kind};
    if (kind != git::LineKind::Added) l.old_lineno = n;
    if (kind != git::LineKind::Deleted) l.new_lineno = n;
    h.lines.push_back(std::move(l));
    ++n;
  }
  d.diff.hunks = {std::move(h)};
  d.layout = layout_diff(d.diff);
  app.git.highlighted_diff = std::move(d);
  app.git.diff.scroll = 0;
  app.git.diff.height = 56;
}

// A find on the focused view with the query typed in and Enter pressed.
void start_find(App& app, Tab tab, std::string_view query) {
  app.set_active_tab(tab);
  app.focus_main = true;
  app.search.begin(false);
  app.search.query = query;
  app.search.cursor = query.size();
  app.search.recompute_and_jump();
  app.search.taking_input = false;
}

void BM_KeystrokePreview(benchmark::State& state) {
  App& app = shared_app();
  load_preview(app);
  start_find(app, Tab::Files, "e");
  for (auto _ : state) {
    app.search.recompute_and_jump();
    benchmark::DoNotOptimize(app.search.matches.data());
  }
  state.counters["matches"] = static_cast<double>(app.search.matches.size());
}
BENCHMARK(BM_KeystrokePreview)->Unit(benchmark::kMillisecond);

void BM_KeystrokeDiff(benchmark::State& state) {
  App& app = shared_app();
  load_diff(app);
  app.git.diff.side_by_side = state.range(0) != 0;
  start_find(app, Tab::Git, "e");
  for (auto _ : state) {
    app.search.recompute_and_jump();
    benchmark::DoNotOptimize(app.search.matches.data());
  }
  state.counters["matches"] = static_cast<double>(app.search.matches.size());
}
BENCHMARK(BM_KeystrokeDiff)->Arg(0)->Arg(1)->ArgName("sbs")->Unit(benchmark::kMillisecond);

void BM_FramePreview(benchmark::State& state) {
  App& app = shared_app();
  load_preview(app);
  const bool with_find = state.range(0) != 0;
  app.search.clear();
  if (with_find) start_find(app, Tab::Files, "e");
  app.files.preview.scroll = 5'000;
  tui::Buffer buf(tui::Rect{0, 0, 200, 60});
  for (auto _ : state) {
    buf.reset();
    tui::Frame frame(buf);
    ui::file_preview_panel::render_preview(frame, app.theme, app.files.preview, nullptr, buf.area(), &app.search);
    benchmark::DoNotOptimize(buf.content().data());
  }
}
BENCHMARK(BM_FramePreview)->Arg(0)->Arg(1)->ArgName("find")->Unit(benchmark::kMicrosecond);

void BM_FrameDiff(benchmark::State& state) {
  App& app = shared_app();
  load_diff(app);
  app.git.diff.side_by_side = state.range(1) != 0;
  app.search.clear();
  if (state.range(0) != 0) start_find(app, Tab::Git, "e");
  app.git.diff.scroll = 10'000;
  tui::Buffer buf(tui::Rect{0, 0, 200, 60});
  for (auto _ : state) {
    buf.reset();
    tui::Frame frame(buf);
    ui::diff_panel::render(frame, app.git, app.git.diff, ui::view_context(app).main(), buf.area());
    benchmark::DoNotOptimize(buf.content().data());
  }
}
BENCHMARK(BM_FrameDiff)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"find", "sbs"})->Unit(benchmark::kMicrosecond);

void BM_RangesOnRow(benchmark::State& state) {
  SearchState s;
  s.view = FindView::Preview;
  for (std::size_t i = 0; i < 100'000; ++i) s.matches.push_back(FindMatch{(i % 10) * 4, (i % 10) * 4 + 1, i / 10});
  s.current = 50'000;
  std::size_t row = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.ranges_on_row(FindView::Preview, row));
    row = (row + 7919) % 10'000;
  }
}
BENCHMARK(BM_RangesOnRow);

}  // namespace

BENCHMARK_MAIN();
