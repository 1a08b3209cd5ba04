// Working-tree status: what one status refresh costs.
//
//   status_bench --once REPO    one status computation (open, lists with line counts,
//                               ahead/behind, branch), as the git worker does it; prints a
//                               one-line summary. For whole-process timing against the git
//                               command (see status_vs_git.sh).
//   status_bench --print REPO   the same, printing every entry ("S|U letter +add -del path").
//   status_bench [gbench flags] in-process benchmarks; the status ones need QUOR_BENCH_REPO
//                               (a working tree, e.g. the prepared synthetic repository).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
  StatusSnapshot snap = compute_status_snapshot(*repo);
  if (print) {
    for (const auto* list : {&snap.staged, &snap.unstaged}) {
      const char* side = list == &snap.staged ? "S" : "U";
      for (const FileEntry& e : *list) {
        std::printf("%s %s +%u -%u %s\n", side, std::string(status_letter(e.status)).c_str(),
                    e.additions, e.deletions, e.path.c_str());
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
  std::printf("branch=%s staged=%zu unstaged=%zu +%lu -%lu ahead_behind=%s peak_rss_kib=%ld\n",
              snap.branch.c_str(), snap.staged.size(), snap.unstaged.size(), add, del,
              snap.ahead_behind ? (std::to_string(snap.ahead_behind->first) + "/" +
                                   std::to_string(snap.ahead_behind->second)).c_str()
                                : "none",
              peak_rss_kib());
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

// The Git tab rebuilds its trees on every status: 10,000 changed paths spread over folders.
void BM_TreeBuildAndOrder(benchmark::State& state) {
  std::vector<FileEntry> entries;
  for (int i = 0; i < 10000; ++i) {
    entries.push_back(FileEntry{"src/mod" + std::to_string(i % 37) + "/Sub" +
                                    std::to_string(i % 11) + "/file_" + std::to_string(i) + ".c",
                                1, 1, FileStatus::Modified});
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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
