// Working-tree status: what one status refresh costs.
//
//   status_bench --once REPO    one status computation (open, lists with line counts,
//                               ahead/behind, branch), as the git worker does it; prints a
//                               one-line summary. For whole-process timing against the git
//                               command (see status_vs_git.sh).
//   status_bench --print REPO   the same, printing every entry ("S|U letter +add -del path").
//   status_bench --idle REPO SECONDS [INTERVAL]
//                               the refresh of an idle Git tab: one status every INTERVAL
//                               seconds (default 2) with a kept StatusCache, for SECONDS;
//                               prints the CPU time used and its share of one core.
//   status_bench [gbench flags] in-process benchmarks; the status ones need QUOR_BENCH_REPO
//                               (a working tree, e.g. the prepared synthetic repository).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "git/path_tree.h"
#include "git/repo.h"

namespace {

using namespace quor::git;

long peak_rss_kib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

int run_once(const char* root, bool print) {
  auto repo = open_repo(root);
  if (!repo) {
    std::fprintf(stderr, "open_repo: %s\n", repo.error().message.c_str());
    return 1;
  }
  StatusCache cache;
  auto result = read_status_snapshot(*repo, cache);
  if (!result) {
    std::fprintf(stderr, "status: %s\n", result.error().message.c_str());
    return 1;
  }
  StatusSnapshot& snap = *result;
  for (const auto& w : snap.warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
  if (print) {
    for (const auto* list : {&snap.staged, &snap.unstaged}) {
      const char* side = list == &snap.staged ? "S" : "U";
      for (const FileEntry& e : *list) {
        std::printf("%s %s +%u -%u %s\n", side, std::string(status_letter(e.status)).c_str(), e.additions, e.deletions,
                    e.path.c_str());
      }
    }
    return 0;
  }
  unsigned long add = 0, del = 0;
  for (const auto* list : {&snap.staged, &snap.unstaged}) {
    for (const FileEntry& e : *list) {
      add += e.additions;
      del += e.deletions;
    }
  }
  std::printf("branch=%s staged=%zu unstaged=%zu +%lu -%lu ahead_behind=%s peak_rss_kib=%ld\n", snap.branch.c_str(),
              snap.staged.size(), snap.unstaged.size(), add, del,
              snap.ahead_behind
                  ? (std::to_string(snap.ahead_behind->first) + "/" + std::to_string(snap.ahead_behind->second)).c_str()
                  : "none",
              peak_rss_kib());
  return 0;
}

double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int run_idle(const char* root, double seconds, double interval) {
  using clock = std::chrono::steady_clock;
  StatusCache cache;
  auto once = [&]() -> bool {
    auto repo = open_repo(root);
    if (!repo) return false;
    return static_cast<bool>(read_status_snapshot(*repo, cache));
  };
  if (!once()) return 1;  // the first refresh fills the cache; the idle ones follow
  const double cpu0 = cpu_seconds();
  const auto t0 = clock::now();
  auto next = t0;
  int n = 0;
  while (clock::now() - t0 < std::chrono::duration<double>(seconds)) {
    next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(interval));
    std::this_thread::sleep_until(next);
    if (!once()) return 1;
    ++n;
  }
  const double wall = std::chrono::duration<double>(clock::now() - t0).count();
  const double cpu = cpu_seconds() - cpu0;
  std::printf(
      "idle: %d refreshes in %.1f s, cpu %.3f s (%.1f%% of one core), %.1f ms per refresh, "
      "peak_rss_kib=%ld\n",
      n, wall, cpu, 100 * cpu / wall, n ? 1000 * cpu / n : 0.0, peak_rss_kib());
  return 0;
}

const char* bench_repo() { return std::getenv("QUOR_BENCH_REPO"); }

void BM_StatusSnapshot(benchmark::State& state) {
  const char* root = bench_repo();
  if (!root) {
    state.SkipWithError("set QUOR_BENCH_REPO to a working tree");
    return;
  }
  for (auto _ : state) {
    auto repo = open_repo(root);
    if (!repo) {
      state.SkipWithError(repo.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(compute_status_snapshot(*repo));
  }
}
BENCHMARK(BM_StatusSnapshot)->Unit(benchmark::kMillisecond)->Iterations(5);

// The refresh of an idle Git tab: the same repository, the cache kept between refreshes.
void BM_StatusRefreshKeptCache(benchmark::State& state) {
  const char* root = bench_repo();
  if (!root) {
    state.SkipWithError("set QUOR_BENCH_REPO to a working tree");
    return;
  }
  StatusCache cache;
  for (auto _ : state) {
    auto repo = open_repo(root);
    if (!repo) {
      state.SkipWithError(repo.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(read_status_snapshot(*repo, cache));
  }
}
BENCHMARK(BM_StatusRefreshKeptCache)->Unit(benchmark::kMillisecond)->Iterations(5);

// The Git tab rebuilds its trees on every status: 10,000 changed paths spread over folders.
void BM_TreeBuildAndOrder(benchmark::State& state) {
  std::vector<FileEntry> entries;
  for (int i = 0; i < 10000; ++i) {
    entries.push_back(FileEntry{
        "src/mod" + std::to_string(i % 37) + "/Sub" + std::to_string(i % 11) + "/file_" + std::to_string(i) + ".c", 1,
        1, FileStatus::Modified});
  }
  for (auto _ : state) {
    tree::Tree t = tree::build(entries);
    size_t n = 0;
    for (const auto& c : tree::ordered_children(t)) {
      for (const auto& d : tree::ordered_children(c.node->dir()->children)) {
        n += tree::ordered_children(d.node->dir()->children).size();
      }
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_TreeBuildAndOrder)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::strcmp(argv[1], "--once") == 0 || std::strcmp(argv[1], "--print") == 0)) {
    return run_once(argv[2], std::strcmp(argv[1], "--print") == 0);
  }
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--idle") == 0) {
    return run_idle(argv[2], std::atof(argv[3]), argc == 5 ? std::atof(argv[4]) : 2.0);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
