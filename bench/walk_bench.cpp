// The quick-open index: listing every file of a tree through the ignore rules.
//
//   walk_bench --list DIR [THREADS]   prints list_files(DIR), one path per line, for whole-
//                                     process timing against other listers (walk_vs_rg.sh)
//   walk_bench [gbench flags]         in-process figures on the tree named by QUOR_BENCH_REPO
//                                     (e.g. the prepared synthetic repository):
//     BM_ListFiles/T    list_files with T threads (0: one per hardware thread)
//     BM_WalkCount/T    the streaming walk with a visitor that only counts
//     BM_PlainReaddir   a single-threaded recursive readdir that applies no rules and sorts
//                       nothing: the floor that the rules and threads are measured against
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "walk/walker.h"

namespace {

using namespace quor::walk;

int print_list(const char* root, unsigned threads) {
  WalkOptions o;
  o.root = root;
  o.threads = threads;
  auto files = list_files(o);
  if (!files) {
    std::fprintf(stderr, "walk_bench: %s\n", files.error().message.c_str());
    return 1;
  }
  static char buf[1 << 16];
  std::setvbuf(stdout, buf, _IOFBF, sizeof buf);
  for (const std::string& f : *files) {
    std::fwrite(f.data(), 1, f.size(), stdout);
    std::fputc('\n', stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

const char* bench_repo() { return std::getenv("QUOR_BENCH_REPO"); }

bool need_repo(benchmark::State& state) {
  if (bench_repo()) return true;
  state.SkipWithError("set QUOR_BENCH_REPO to a folder to walk (e.g. the synthetic repository)");
  return false;
}

void BM_ListFiles(benchmark::State& state) {
  if (!need_repo(state)) return;
  WalkOptions o;
  o.root = bench_repo();
  o.threads = static_cast<unsigned>(state.range(0));
  std::size_t n = 0;
  for (auto _ : state) {
    auto files = list_files(o);
    if (!files) {
      state.SkipWithError(files.error().message.c_str());
      return;
    }
    n = files->size();
    benchmark::DoNotOptimize(files->data());
  }
  state.counters["files"] = static_cast<double>(n);
}
BENCHMARK(BM_ListFiles)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WalkCount(benchmark::State& state) {
  if (!need_repo(state)) return;
  WalkOptions o;
  o.root = bench_repo();
  o.threads = static_cast<unsigned>(state.range(0));
  std::atomic<std::size_t> n{0};
  for (auto _ : state) {
    n = 0;
    auto end = walk(o, [&n](const WalkedFile&) {
      n.fetch_add(1, std::memory_order_relaxed);
      return true;
    });
    if (!end) {
      state.SkipWithError(end.error().message.c_str());
      return;
    }
  }
  state.counters["files"] = static_cast<double>(n.load());
}
BENCHMARK(BM_WalkCount)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t plain_readdir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return 0;
  std::size_t n = 0;
  std::vector<std::string> subdirs;
  while (const dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (std::strcmp(name, ".git") == 0) continue;
    if (e->d_type == DT_DIR) subdirs.push_back(dir + "/" + name);
    if (e->d_type == DT_REG) ++n;
  }
  ::closedir(d);
  for (const auto& s : subdirs) n += plain_readdir(s);
  return n;
}

void BM_PlainReaddir(benchmark::State& state) {
  if (!need_repo(state)) return;
  std::size_t n = 0;
  for (auto _ : state) n = plain_readdir(bench_repo());
  state.counters["files"] = static_cast<double>(n);
}
BENCHMARK(BM_PlainReaddir)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--list") == 0) {
    return print_list(argv[2], argc == 4 ? static_cast<unsigned>(std::atoi(argv[3])) : 0);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
