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
//   status_bench --changes REPO [RUNS]
//                               a refresh told which files changed, against a full status and
//                               `git status --porcelain -uall` in the same run: one saved file,
//                               then 100 files saved in one burst (RUNS times each, default 15;
//                               medians of wall and CPU time). The files get a line appended and
//                               are put back afterwards.
//   status_bench [gbench flags] in-process benchmarks; the status ones need QUOR_BENCH_REPO
//                               (a working tree, e.g. the prepared synthetic repository).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "git/path_tree.h"
#include "git/repo.h"

namespace {

using namespace quor::git;
using quor::bench::lines_of_command;
using quor::bench::median;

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

// Wall and CPU milliseconds of `f`.
template <class F>
std::pair<double, double> timed(F&& f) {
  const double cpu0 = cpu_seconds();
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
          1000 * (cpu_seconds() - cpu0)};
}

int run_changes(const std::string& root, int runs) {
  auto repo = open_repo(root);
  if (!repo) {
    std::fprintf(stderr, "open_repo: %s\n", repo.error().message.c_str());
    return 1;
  }
  // 100 tracked C files the prepared copy leaves unchanged (it edits the first 60).
  std::vector<std::string> files =
      lines_of_command("git -C '" + root + "' -c core.quotePath=false ls-files -- '*.c' | sed -n '201,300p'");
  if (files.size() != 100) {
    std::fprintf(stderr, "need 100 tracked .c files\n");
    return 1;
  }
  const std::string dir = root + "/";
  std::vector<std::string> originals;
  for (const auto& f : files) {
    std::ifstream in(dir + f, std::ios::binary);
    originals.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  int serial = 0;
  auto save = [&](const std::string& f) { std::ofstream(dir + f, std::ios::app) << "int saved_" << ++serial << ";\n"; };

  StatusCache cache;
  std::vector<double> full_wall, full_cpu, one_wall, one_cpu, burst_wall, burst_cpu, git_wall;
  bool ok = true;
  for (int r = 0; r < runs && ok; ++r) {
    auto full = timed([&] { ok = ok && repo->read_status(cache); });
    full_wall.push_back(full.first);
    full_cpu.push_back(full.second);
  }
  std::size_t listed = 0;
  for (int r = 0; r < runs && ok; ++r) {
    const std::string& f = files[static_cast<std::size_t>(r) % files.size()];
    save(f);
    std::optional<StatusLists> lists;
    auto t = timed([&] { lists = repo->update_status(cache, {f}); });
    ok = lists && find_entry(lists->unstaged, f);
    if (lists) listed = lists->unstaged.size();
    one_wall.push_back(t.first);
    one_cpu.push_back(t.second);
  }
  for (int r = 0; r < runs && ok; ++r) {
    for (const auto& f : files) save(f);
    std::optional<StatusLists> lists;
    auto t = timed([&] { lists = repo->update_status(cache, files); });
    ok = lists.has_value();
    for (const auto& f : files) ok = ok && find_entry(lists->unstaged, f);
    burst_wall.push_back(t.first);
    burst_cpu.push_back(t.second);
  }
  // The refreshed lists must be those of a full status.
  StatusCache fresh;
  auto kept = repo->update_status(cache, {});
  auto full = repo->read_status(fresh);
  const bool same = ok && kept && full && kept->staged == full->staged && kept->unstaged == full->unstaged;
  const std::string git = "git -C '" + root + "' status --porcelain -uall > /dev/null";
  for (int r = 0; r < runs && ok; ++r) {
    git_wall.push_back(timed([&] { ok = std::system(git.c_str()) == 0; }).first);
  }
  for (std::size_t i = 0; i < files.size(); ++i) std::ofstream(dir + files[i], std::ios::binary) << originals[i];
  if (!ok || !same) {
    std::fprintf(stderr, "%s\n",
                 !ok ? "a refresh was refused or missed a saved file" : "a refresh differed from a full status");
    return 1;
  }
  std::printf("medians of %d runs, %zu unstaged entries listed:\n", runs, listed);
  std::printf("  full status, kept cache:        %8.2f ms wall %8.2f ms cpu\n", median(full_wall), median(full_cpu));
  std::printf("  one saved file, refresh:        %8.2f ms wall %8.2f ms cpu   (target <= 20 ms)\n", median(one_wall),
              median(one_cpu));
  std::printf("  100 files in a burst, refresh:  %8.2f ms wall %8.2f ms cpu   (target <= 50 ms)\n", median(burst_wall),
              median(burst_cpu));
  std::printf("  git status --porcelain -uall:   %8.2f ms wall (whole process)\n", median(git_wall));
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
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--changes") == 0) {
    return run_changes(argv[2], argc == 4 ? std::atoi(argv[3]) : 15);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
