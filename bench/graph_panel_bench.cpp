// Cost of one frame of the Graph tab on the UI thread (a whole frame at 200x60: chrome, the
// commit list and the commit detail):
//  - the list with 500 commits in several lanes, labels on some, the selection in the middle
//    and the pointer over a row;
//  - the detail with a 20,000-line whole-file diff (coloured), unified and side by side, at
//    the top, the middle and the end of the diff (target: well under one 16 ms frame);
//  - the detail of a commit that changed 5,000 files, as a list and as a tree.
// The idle cost of the tab through the real binary is measured by bench/graph_idle.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/base/highlighted_diff.h"
#include "git/graph.h"
#include "tui/buffer.h"
#include "tui/terminal.h"
#include "ui/screen.h"

namespace {

using namespace quor;

constexpr std::uint16_t kWidth = 200, kHeight = 60;

std::string hex_id(std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string id(40, '0');
  for (std::size_t i = 0; i < 40; ++i) id[39 - i] = digits[((n >> (4 * (i % 16))) & 15) ^ (i & 15)];
  return id;
}

// 500 commits: a main line with a side branch forking and merging back every dozen commits,
// so that three or four lanes are busy most of the way.
std::vector<CommitInfo> history(std::size_t n) {
  std::vector<CommitInfo> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    CommitInfo& c = out[i];
    c.id = hex_id(i + 1);
    c.short_id = c.id.substr(0, 7);
    c.author = i % 3 ? "Ada Lovelace" : "Charles Babbage";
    c.email = "dev@example.com";
    c.summary = "module " + std::to_string(i % 37) + ": change the handling of case " + std::to_string(i);
    c.time = 1'700'000'000 - static_cast<std::int64_t>(i) * 3600;
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    out[i].parents = {out[i + 1].id};
    if (i % 12 == 0 && i + 7 < n) out[i].parents.push_back(out[i + 7].id);
    if (i % 40 == 5 && i + 20 < n) out[i].parents.push_back(out[i + 20].id);
  }
  return out;
}

// An App outside any repository (HOME in a scratch directory, preferences untouched) showing
// the Graph tab with the list above and the detail of its middle commit.
struct Scene {
  std::filesystem::path dir;
  std::unique_ptr<App> app;
  tui::Buffer buf{tui::Rect{0, 0, kWidth, kHeight}};

  Scene() {
    char tmpl[] = "/tmp/quor-graph-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    ::setenv("HOME", dir.c_str(), 1);
    app = std::make_unique<App>(Theme::dark(), AppOptions{dir, {}});
    app->active_tab = Tab::Graph;
    GitGraphState& g = app->graph.git_graph;
    g.rows = git::build_graph(history(500));
    for (std::size_t i = 0; i < g.rows.size(); i += 9)
      g.refs[g.rows[i].commit.id] = {git::ref_label::Branch{"feature/topic-" + std::to_string(i)},
                                     git::ref_label::RemoteBranch{"origin/feature/topic-" + std::to_string(i)}};
    g.head_oid = g.rows[0].commit.id;
    g.refs[g.rows[0].commit.id].insert(g.refs[g.rows[0].commit.id].begin(), git::ref_label::Head{});
    g.selected = 250;
    g.selected_oid = g.rows[250].commit.id;
    g.head_known = true;
    CommitDetail d;
    d.info = g.rows[250].commit;
    d.message = d.info.summary + "\n\nA body of a few lines explaining the change.\nAnd one more.\n";
    for (int i = 0; i < 20; ++i) d.files.push_back(git::FileEntry{"src/module/file_" + std::to_string(i) + ".cpp"});
    app->graph.commit_detail.detail = std::move(d);
    app->mouse.pos = {{10, 30}};
  }
  ~Scene() {
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  void frame() {
    buf.reset();
    tui::Frame f(buf);
    ui::render(f, *app, {});
    benchmark::DoNotOptimize(buf);
  }
};

Scene& scene() {
  static Scene* s = new Scene();  // lives to the end: the App's workers are detached
  return *s;
}

// A whole-file diff of a 20,000-line C++ source changed every 2,000 lines, coloured as the
// worker colours a diff.
HighlightedDiff big_diff() {
  std::mt19937 rng(7);
  git::DiffHunk h;
  h.header = "@@ -1,20000 +1,20000 @@";
  std::uint32_t old_no = 1, new_no = 1;
  for (std::size_t i = 0; i < 20000; ++i) {
    std::string text = i % 18 == 0   ? "class Widget" + std::to_string(i) + " final {"
                       : i % 18 == 1 ? "  // Amortised constant time; called from the worker only."
                                     : "  if (items[i] > depth * " + std::to_string(rng() % 97) + ") return \"x\";";
    if (i % 2000 == 1000) {
      h.lines.push_back(git::DiffLine{text, old_no++, std::nullopt, git::LineKind::Deleted});
      h.lines.push_back(
          git::DiffLine{"  int changed_" + std::to_string(i) + " = 1;", std::nullopt, new_no++, git::LineKind::Added});
    } else {
      h.lines.push_back(git::DiffLine{text, old_no++, new_no++, git::LineKind::Context});
    }
  }
  git::DiffContent d{"src/big.cpp", {std::move(h)}};
  return prepare_diff(std::move(d), true);
}

void BM_GraphListFrame(benchmark::State& state) {
  Scene& s = scene();
  s.app->graph.commit_detail.file_diff.reset();
  for (auto _ : state) {
    s.app->graph.git_graph.view.scroll_follow.reset();  // bring the selection into view every time
    s.frame();
  }
  state.SetLabel("500 commits, 200x60");
}
BENCHMARK(BM_GraphListFrame)->Unit(benchmark::kMicrosecond);

// Args: side by side (0/1), scroll position in per mille of the diff.
void BM_CommitDiffFrame(benchmark::State& state) {
  Scene& s = scene();
  static const HighlightedDiff diff = big_diff();
  CommitDetailState& d = s.app->graph.commit_detail;
  d.file_diff = CommitFileDiff{"src/big.cpp", diff};
  d.side_by_side = state.range(0) != 0;
  const std::size_t rows = d.side_by_side ? diff.layout->sbs.size() : diff.layout->unified_rows;
  const std::size_t target = rows * static_cast<std::size_t>(state.range(1)) / 1000 + 12;
  for (auto _ : state) {
    d.view.scroll = target;
    d.view.unified_hscroll = 4;
    s.frame();
  }
  d.file_diff.reset();
  state.SetLabel(std::string(state.range(0) ? "side by side" : "unified") + ", 20,000 lines, scroll " +
                 std::to_string(d.view.scroll));
}
BENCHMARK(BM_CommitDiffFrame)->ArgsProduct({{0, 1}, {0, 500, 1000}})->Unit(benchmark::kMicrosecond);

// Arg: tree view (0/1). A commit that changed 5,000 files in 50 folders.
void BM_CommitFilesFrame(benchmark::State& state) {
  Scene& s = scene();
  CommitDetailState& d = s.app->graph.commit_detail;
  std::vector<git::FileEntry> files;
  for (int i = 0; i < 5000; ++i)
    files.push_back(git::FileEntry{"src/dir_" + std::to_string(i % 50) + "/sub_" + std::to_string(i % 7) + "/file_" +
                                   std::to_string(i) + ".cpp"});
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  auto saved = d.detail->files;
  d.detail->files = files;
  d.files_tree = state.range(0) != 0;
  for (auto _ : state) {
    d.view.scroll = 2500;
    s.frame();
  }
  d.detail->files = saved;
  d.files_tree = false;
  state.SetLabel(state.range(0) ? "5,000 files, tree" : "5,000 files, list");
}
BENCHMARK(BM_CommitFilesFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
