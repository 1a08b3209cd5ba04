// The file-system watcher: what its initial crawl costs, and how many signals real work gives.
//
//   watcher_bench --crawl DIR      starts the watcher on DIR and exits once its initial crawl is
//                                  done, printing how many folders it watches; for whole-process
//                                  timing against `find DIR -type d | wc -l` (watcher_vs_find.sh).
//   watcher_bench --signals REPO   on a repository prepared by watcher_signals.sh (branches
//                                  bench-base and bench-side, 10,000 files apart): counts the
//                                  signals that `git checkout` between them gives, and those of
//                                  writes into the ignored build folder. Leaves bench-base
//                                  checked out.
//   watcher_bench [gbench flags]   in-process: the initial crawl of QUOR_BENCH_REPO (a working
//                                  tree, e.g. the synthetic repository).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "files/fs_watcher.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quor::fs_watcher::FsWatcher;
using quor::fs_watcher::Signal;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Waits until the initial crawl is over (healthy, degraded or stopped).
bool crawled(const FsWatcher& w, std::chrono::seconds limit = 120s) {
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(1ms)) {
    if (w.state() != quor::fs_watcher::State::Starting) return w.running();
  }
  return false;
}

int run_crawl(const char* dir) {
  FsWatcher w = quor::fs_watcher::spawn(dir);
  if (!crawled(w)) {
    std::fprintf(stderr, "the watcher did not start on %s\n", dir);
    return 1;
  }
  std::printf("folders=%zu healthy=%d\n", w.watched_dirs(), w.healthy() ? 1 : 0);
  return 0;
}

struct Count {
  int signals = 0;
  bool worktree = false;
  bool git_state = false;
  double first_ms = -1;  // after the start of the quiet wait
};

// Takes every signal that arrives within `d`.
Count collect(FsWatcher& w, std::chrono::milliseconds d) {
  Count c;
  const auto start = Clock::now();
  while (Clock::now() - start < d) {
    while (auto s = w.signals().try_recv()) {
      if (c.signals++ == 0) c.first_ms = ms_since(start);
      c.worktree = c.worktree || s->worktree;
      c.git_state = c.git_state || s->git_state;
    }
    std::this_thread::sleep_for(2ms);
  }
  return c;
}

int git(const std::string& repo, const std::string& args) {
  std::string cmd = "git -C '" + repo + "' " + args + " >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

int run_signals(const std::string& repo) {
  const auto t0 = Clock::now();
  FsWatcher w = quor::fs_watcher::spawn(repo);
  if (!crawled(w) || !w.healthy()) {
    std::fprintf(stderr, "the watcher is not healthy on %s\n", repo.c_str());
    return 1;
  }
  std::printf("initial crawl: %zu folders in %.0f ms\n", w.watched_dirs(), ms_since(t0));
  if (Count idle = collect(w, 1000ms); idle.signals)
    std::printf("warning: %d signal(s) before any work\n", idle.signals);

  int total = 0;
  const char* branches[] = {"bench-side", "bench-base", "bench-side", "bench-base"};
  for (const char* branch : branches) {
    const auto g = Clock::now();
    if (git(repo, std::string("checkout -q ") + branch) != 0) {
      std::fprintf(stderr, "git checkout %s failed\n", branch);
      return 1;
    }
    const double git_ms = ms_since(g);
    Count c = collect(w, 3000ms);
    total += c.signals;
    std::printf("checkout %-10s (git %.0f ms): %d signal(s), worktree=%d git_state=%d, first %.0f ms after git ended\n",
                branch, git_ms, c.signals, c.worktree, c.git_state, c.first_ms);
  }

  // A build writing into its ignored folder: 10,000 new files, then rewrites for two seconds.
  const fs::path out = fs::path(repo) / "build" / "bench-out";
  std::error_code ec;
  fs::remove_all(out, ec);
  if (Count settle = collect(w, 1000ms); settle.signals)
    std::printf("warning: %d signal(s) from clearing build/\n", settle.signals);
  const auto b = Clock::now();
  for (int i = 0; i < 10000; ++i) {
    fs::path dir = out / ("d" + std::to_string(i % 100));
    if (i < 100) fs::create_directories(dir, ec);
    std::ofstream(dir / ("f" + std::to_string(i) + ".o")) << i;
  }
  int rewrites = 0;
  while (Clock::now() - b < 3000ms) {
    std::ofstream(out / ("d" + std::to_string(rewrites % 100)) / ("f" + std::to_string(rewrites) + ".o")) << "again";
    ++rewrites;
    std::this_thread::sleep_for(1ms);
  }
  Count ignored = collect(w, 2000ms);
  std::printf("ignored build folder: 10000 files and %d rewrites: %d signal(s)\n", rewrites, ignored.signals);
  fs::remove_all(out, ec);
  std::printf("summary: checkouts=4 signals=%d (one each expected); ignored writes signals=%d (none expected)\n", total,
              ignored.signals);
  return 0;
}

const char* bench_repo() { return std::getenv("QUOR_BENCH_REPO"); }

void BM_InitialCrawl(benchmark::State& state) {
  const char* root = bench_repo();
  if (!root) {
    state.SkipWithError("set QUOR_BENCH_REPO to a working tree");
    return;
  }
  std::size_t folders = 0;
  for (auto _ : state) {
    FsWatcher w = quor::fs_watcher::spawn(root);
    if (!crawled(w)) {
      state.SkipWithError("the watcher did not start");
      return;
    }
    folders = w.watched_dirs();
  }
  state.counters["folders"] = static_cast<double>(folders);
}
BENCHMARK(BM_InitialCrawl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--crawl") == 0) return run_crawl(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "--signals") == 0) return run_signals(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
