// Staging many paths at once: what "stage all" costs.
//
//   staging_bench --stage REPO LIST     stage_paths over the paths of LIST (one per line), as the
//                                       app does for "stage all"; for whole-process timing against
//                                       `git add` (see stage_vs_git.sh)
//   staging_bench --unstage REPO LIST   unstage_paths over them
//   staging_bench [gbench flags]        in-process: QUOR_BENCH_REPO (a working tree) and
//                                       QUOR_BENCH_PATHS (a LIST for it); each iteration unstages
//                                       the list (untimed), then stages it
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "git/repo.h"

namespace {

using namespace quor::git;

std::vector<std::string> read_list(const char* file) {
  std::vector<std::string> paths;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) paths.push_back(line);
  }
  return paths;
}

int run_once(const char* mode, const char* root, const char* list) {
  auto repo = open_repo(root);
  if (!repo) {
    std::fprintf(stderr, "open_repo: %s\n", repo.error().message.c_str());
    return 1;
  }
  auto paths = read_list(list);
  auto result = std::strcmp(mode, "--stage") == 0 ? repo->stage_paths(paths) : repo->unstage_paths(paths);
  if (!result) {
    std::fprintf(stderr, "%s: %s\n", mode, result.error().message.c_str());
    return 1;
  }
  return 0;
}

void BM_StagePaths(benchmark::State& state) {
  const char* root = std::getenv("QUOR_BENCH_REPO");
  const char* list = std::getenv("QUOR_BENCH_PATHS");
  if (!root || !list) {
    state.SkipWithError("set QUOR_BENCH_REPO and QUOR_BENCH_PATHS");
    return;
  }
  auto paths = read_list(list);
  auto repo = open_repo(root);
  if (!repo) {
    state.SkipWithError(repo.error().message.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto undone = repo->unstage_paths(paths);
    state.ResumeTiming();
    auto done = repo->stage_paths(paths);
    if (!undone || !done) {
      state.SkipWithError("staging failed");
      return;
    }
  }
  state.counters["paths"] = static_cast<double>(paths.size());
}
BENCHMARK(BM_StagePaths)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && (std::strcmp(argv[1], "--stage") == 0 || std::strcmp(argv[1], "--unstage") == 0)) {
    return run_once(argv[1], argv[2], argv[3]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
