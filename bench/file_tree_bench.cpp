// The Files tab's tree: the first listing, a rebuild with every folder open, and opening or
// closing one folder with 10,000 rows on screen.
//
//   file_tree_bench --walk-all ROOT DIRS [--print]
//                         one rebuild of ROOT with every folder listed in DIRS (one path per
//                         line, as `find . -type d` prints them) expanded, as the files
//                         worker does it; prints the row count, or every row's path with
//                         --print. For whole-process timing against find (file_tree_vs_find.sh).
//   file_tree_bench [gbench flags]
//                         in-process benchmarks on QUOR_BENCH_REPO (a working tree, e.g. the
//                         prepared synthetic repository).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files/file_tree.h"

namespace {

using namespace quor::files;
namespace fs = std::filesystem;

long peak_rss_kib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

int run_walk_all(const char* root, const char* dirs_file, bool print) {
  std::ifstream in(dirs_file);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", dirs_file);
    return 1;
  }
  TreeRequest req;
  req.root = root;
  for (std::string line; std::getline(in, line);) req.expanded.insert(path_key(line));
  const TreeBuild b = build_file_tree_payload(req);
  if (print) {
    static char buf[1 << 16];
    std::setvbuf(stdout, buf, _IOFBF, sizeof buf);
    for (const TreeEntry& e : b.rows) {
      std::fwrite(e.path.data(), 1, e.path.size(), stdout);
      std::fputc('\n', stdout);
    }
    return 0;
  }
  std::printf("rows=%zu peak_rss_kib=%ld\n", b.rows.size(), peak_rss_kib());
  return 0;
}

const char* bench_repo() { return std::getenv("QUOR_BENCH_REPO"); }

// Every folder under `root`, found by walking with more and more of them open.
ExpandedSet all_folders(const fs::path& root) {
  TreeRequest req;
  req.root = root;
  for (;;) {
    const std::size_t before = req.expanded.size();
    for (const TreeEntry& e : build_file_tree_payload(req).rows) {
      if (e.is_dir) req.expanded.insert(e.path);
    }
    if (req.expanded.size() == before) return req.expanded;
  }
}

void BM_FirstListing(benchmark::State& state) {
  const char* root = bench_repo();
  if (!root) {
    state.SkipWithError("set QUOR_BENCH_REPO to a working tree");
    return;
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    FileTree t(root);
    rows = t.entries().size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_FirstListing)->Unit(benchmark::kMicrosecond);

void BM_RebuildAllExpanded(benchmark::State& state) {
  const char* root = bench_repo();
  if (!root) {
    state.SkipWithError("set QUOR_BENCH_REPO to a working tree");
    return;
  }
  TreeRequest req;
  req.root = root;
  req.expanded = all_folders(root);
  std::size_t rows = 0;
  for (auto _ : state) {
    TreeBuild b = build_file_tree_payload(req);
    rows = b.rows.size();
    benchmark::DoNotOptimize(b);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["folders"] = static_cast<double>(req.expanded.size());
}
BENCHMARK(BM_RebuildAllExpanded)->Unit(benchmark::kMillisecond);

// A tree with about 10,000 rows showing: folders opened breadth-first until the rows reach
// that many. Returns the tree and the row of the last folder opened (the one toggled).
struct Setup {
  FileTree tree;
  std::string folder;
  std::size_t folder_rows = 0;  // rows the folder shows when open (its direct children)
};

Setup ten_thousand_rows(const fs::path& root) {
  TreeRequest all;
  all.root = root;
  all.expanded = all_folders(root);
  const std::vector<TreeEntry> full = build_file_tree_payload(all).rows;
  // Direct children per folder, and the folders by depth (breadth-first, then row order).
  std::vector<std::pair<std::size_t, std::size_t>> folders;  // (depth, row)
  std::vector<std::size_t> children(full.size(), 0);
  std::vector<std::size_t> stack;
  std::size_t top = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    while (!stack.empty() && full[stack.back()].depth >= full[i].depth) stack.pop_back();
    if (stack.empty()) ++top;
    else ++children[stack.back()];
    if (full[i].is_dir) {
      folders.emplace_back(full[i].depth, i);
      stack.push_back(i);
    }
  }
  std::stable_sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Setup s{FileTree(root), {}, 0};
  std::size_t visible = top;
  ExpandedSet open;
  for (const auto& [depth, row] : folders) {
    if (visible >= 10'000) break;
    const std::string& p = full[row].path;
    const std::size_t slash = p.rfind('/');
    if (slash != std::string::npos && !open.count(p.substr(0, slash))) continue;  // hidden
    open.insert(p);
    visible += children[row];
    s.folder = p;
    s.folder_rows = children[row];
  }
  for (const std::string& f : open) s.tree.reveal(fs::path(f) / "x");  // opens f and above
  s.tree.install(build_file_tree_payload(s.tree.make_request(std::nullopt)));
  return s;
}

std::size_t row_of(const FileTree& t, const std::string& path) {
  for (std::size_t i = 0; i < t.entries().size(); ++i) {
    if (t.entries()[i].path == path) return i;
  }
  return t.entries().size();
}

// Toggle, rebuild on the worker, install: what one Enter on a folder costs until its rows
// are in place. Each iteration closes the folder (timed) and opens it again (timed
// separately by the second benchmark).
void toggle_bench(benchmark::State& state, bool time_collapse) {
  const char* root = bench_repo();
  if (!root) {
    state.SkipWithError("set QUOR_BENCH_REPO to a working tree");
    return;
  }
  Setup s = ten_thousand_rows(root);
  auto toggle = [&] {
    s.tree.toggle_expand(row_of(s.tree, s.folder));
    s.tree.install(build_file_tree_payload(s.tree.make_request(s.tree.selected_path())));
  };
  std::size_t rows_open = s.tree.entries().size();
  for (auto _ : state) {
    if (!time_collapse) state.PauseTiming();
    toggle();  // closes
    if (!time_collapse) state.ResumeTiming();
    else state.PauseTiming();
    toggle();  // opens
    if (time_collapse) state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows_open);
  state.counters["folder_rows"] = static_cast<double>(s.folder_rows);
}

void BM_CollapseOneFolderOf10kRows(benchmark::State& state) { toggle_bench(state, true); }
void BM_ExpandOneFolderOf10kRows(benchmark::State& state) { toggle_bench(state, false); }
BENCHMARK(BM_CollapseOneFolderOf10kRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandOneFolderOf10kRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--walk-all") == 0) {
    return run_walk_all(argv[2], argv[3], argc == 5 && std::strcmp(argv[4], "--print") == 0);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
