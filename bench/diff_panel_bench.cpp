// Cost of the whole-file diff of a 20,000-line C++ source, on both sides of the thread
// boundary:
//  - the worker: GitRepo::get_diff with 9999 context lines on a real repository (made once
//    with the git command) and the syntax colouring of every line (target: under 300 ms);
//  - the UI thread: one frame of the diff panel at 200x60, unified and side by side, at the
//    top, the middle and the end of the diff (target: well under one 16 ms frame).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/task_coordinator.h"
#include "git/repo.h"
#include "tui/buffer.h"
#include "ui/git/diff_panel.h"
#include "ui/tabs.h"
#include "ui/widgets/diff_view.h"

namespace {

namespace fs = std::filesystem;
using namespace quor;

constexpr std::size_t kLines = 20000;
const char* const kPath = "src/big.cpp";

// Plausible C++: comments, classes, loops, strings and numbers, so the highlighter works as
// hard as on real code.
std::vector<std::string> cpp_source(std::size_t count) {
  std::mt19937 rng(7);
  std::vector<std::string> out;
  out.reserve(count);
  out.push_back("#include <string>");
  out.push_back("#include <vector>");
  int n = 0;
  while (out.size() < count) {
    std::string cls = "Widget" + std::to_string(n++);
    out.push_back("");
    out.push_back("/* " + cls + " keeps the state of one pass. */");
    out.push_back("class " + cls + " final {");
    out.push_back(" public:");
    out.push_back("  explicit " + cls + "(std::size_t limit = 0x" + std::to_string(rng() % 4096) +
                  ") : limit_(limit) {}");
    out.push_back("  // Amortised constant time; called from the worker only.");
    out.push_back("  bool push(const std::vector<int>& items, int depth) {");
    out.push_back("    for (std::size_t i = 0; i < items.size(); ++i) {");
    out.push_back("      if (items[i] > depth * " + std::to_string(rng() % 97) + ") return false;");
    out.push_back("      label_ += \"item \\\"" + std::to_string(rng() % 1000) + "\\\"\\n\";");
    out.push_back("    }");
    out.push_back("    return true;");
    out.push_back("  }");
    out.push_back("");
    out.push_back(" private:");
    out.push_back("  std::size_t limit_;");
    out.push_back("  std::string label_;");
    out.push_back("};");
  }
  out.resize(count);
  return out;
}

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

void run(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) std::abort();
}

// A repository with kPath committed and then changed every 2,000 lines: with 9999 context
// lines the working-tree diff is one hunk spanning the whole file.
struct Fixture {
  fs::path root;
  fs::path repo;
  fs::path home;

  Fixture() {
    char tmpl[] = "/tmp/quor-diff-bench-XXXXXX";
    root = ::mkdtemp(tmpl);
    repo = root / "repo";
    home = root / "home";
    fs::create_directories(repo / "src");
    fs::create_directories(home);
    // The App reads and may migrate preferences under HOME: keep it away from the real one.
    ::setenv("HOME", home.c_str(), 1);
    const std::string git = "git -C '" + repo.string() + "' -c user.name=bench -c user.email=bench@example.com ";
    run(git + "init -q");
    std::vector<std::string> lines = cpp_source(kLines);
    std::ofstream(repo / kPath, std::ios::binary) << join(lines);
    run(git + "add -A");
    run(git + "commit -q -m base");
    for (std::size_t i = 1000; i < lines.size(); i += 2000) lines[i] = "  int changed_" + std::to_string(i) + " = 1;";
    std::ofstream(repo / kPath, std::ios::binary | std::ios::trunc) << join(lines);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  HighlightedDiff load() const {
    auto r = git::open_repo(repo);
    if (!r) std::abort();
    auto diff = r->get_diff(kPath, false, git::kFullFileContext);
    if (!diff) std::abort();
    return prepare_diff(std::move(*diff), true);
  }
};

const Fixture& fixture() {
  static Fixture f;
  return f;
}

std::size_t line_count(const HighlightedDiff& d) {
  std::size_t n = 0;
  for (const auto& h : d.diff.hunks) n += h.lines.size();
  return n;
}

// What the git worker does for a LoadDiff task in whole-file mode, split so the figures show
// where the time goes.
void BM_WorkerGetDiff(benchmark::State& state) {
  const Fixture& f = fixture();
  std::size_t lines = 0;
  for (auto _ : state) {
    auto r = git::open_repo(f.repo);
    auto diff = r->get_diff(kPath, false, git::kFullFileContext);
    lines = diff->hunks.front().lines.size();
    benchmark::DoNotOptimize(diff);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WorkerGetDiff)->Unit(benchmark::kMillisecond);

void BM_WorkerGetDiffAndHighlight(benchmark::State& state) {
  const Fixture& f = fixture();
  (void)f.load();  // grammar set of this thread, loaded once per worker in the program too
  std::size_t lines = 0;
  for (auto _ : state) {
    HighlightedDiff d = f.load();
    if (!d.highlights) state.SkipWithError("the C++ file was not coloured");
    lines = line_count(d);
    benchmark::DoNotOptimize(d);
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WorkerGetDiffAndHighlight)->Unit(benchmark::kMillisecond);

// One frame of the panel; args: side by side (0/1), scroll position in per mille of the diff.
void BM_RenderFrame(benchmark::State& state) {
  const Fixture& f = fixture();
  static const HighlightedDiff diff = f.load();
  static App* app = new App(Theme::dark(), AppOptions{f.home, {}});  // lives to the end: workers detach
  app->git.highlighted_diff = diff;
  app->git.diff.side_by_side = state.range(0) != 0;
  const std::size_t target = line_count(diff) * static_cast<std::size_t>(state.range(1)) / 1000;
  tui::Buffer buf(tui::Rect{0, 0, 200, 60});
  for (auto _ : state) {
    buf.reset();
    app->git.diff.scroll = target;
    app->git.diff.hscroll = 4;
    tui::Frame frame(buf);
    ui::diff_panel::render(frame, app->git, app->git.diff, ui::view_context(*app).main(), buf.area());
    benchmark::DoNotOptimize(buf);
  }
  state.SetLabel(std::string(state.range(0) ? "side by side" : "unified") + ", scroll " +
                 std::to_string(app->git.diff.scroll));
}
BENCHMARK(BM_RenderFrame)->ArgsProduct({{0, 1}, {0, 500, 1000}})->Unit(benchmark::kMicrosecond);

// The part of a frame that grows with the diff: building the display lines of all 20,000.
void BM_BuildDisplayLines(benchmark::State& state) {
  static const HighlightedDiff diff = fixture().load();
  for (auto _ : state) {
    if (state.range(0)) benchmark::DoNotOptimize(ui::diff_view::build_sbs_lines(diff));
    else benchmark::DoNotOptimize(ui::diff_view::build_unified_lines(diff));
  }
  state.SetLabel(state.range(0) ? "side by side" : "unified");
}
BENCHMARK(BM_BuildDisplayLines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
