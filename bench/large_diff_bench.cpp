// A 10 MB file in the Git tab: its diff loaded as the git worker loads it (read, prepared for
// drawing) in the compact and the whole-file view, and one of its hunks staged, each beside
// git doing the same in the same run (`git diff`, `git diff -U9999`, `git apply --cached`).
//
// The file has 200,000 lines (about 11 MB) with one line changed every 1,000: 200 hunks. The
// whole-file view is longer than the lines the Git tab keeps for drawing, so it also shows the
// cost of what is kept: `kept_lines`, `hidden_lines` and `kept_kib`, the resident memory the
// prepared diff holds (the growth of the process while one is alive).
//
//   large_diff_bench [gbench flags]      makes its repository in a temporary directory
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/git/git_tasks.h"
#include "bench_util.h"
#include "git/partial_stage.h"
#include "git/repo.h"

namespace {

namespace fs = std::filesystem;
using namespace quor;

constexpr int kLines = 200000;
constexpr int kEvery = 1000;
constexpr std::uint32_t kHunk = 100;

int sh(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

struct Fixture {
  fs::path dir;
  std::string git;
  std::string patch_file;
  bool ok = false;

  Fixture() {
    char tmpl[] = "/tmp/quor-large-diff-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    std::string base, changed;
    base.reserve(std::size_t{kLines} * 56);
    changed.reserve(std::size_t{kLines} * 56);
    for (int i = 1; i <= kLines; ++i) {
      const std::string line = "line " + std::to_string(i) + " of the large file, with text to make it long\n";
      base += line;
      changed += (i % kEvery == kEvery / 2) ? "changed " + line : line;
    }
    std::ofstream(dir / "big.txt", std::ios::binary) << base;
    git = "git -C " + dir.string() + " -c user.name=b -c user.email=b@b -c core.autocrlf=false ";
    if (sh(git + "init -q && " + git + "add big.txt && " + git + "commit -qm base") != 0) return;
    std::ofstream(dir / "big.txt", std::ios::binary) << changed;
    // The patch of hunk kHunk alone, as git prints it.
    const fs::path full = dir.parent_path() / (dir.filename().string() + ".full.patch");
    if (sh(git + "diff -- big.txt > " + full.string()) != 0) return;
    std::ifstream in(full);
    std::string header, hunk, line;
    int seen = -1;
    while (std::getline(in, line)) {
      if (line.rfind("@@", 0) == 0) ++seen;
      if (seen < 0) header += line + "\n";
      else if (seen == static_cast<int>(kHunk)) hunk += line + "\n";
    }
    fs::remove(full);
    patch_file = (dir.parent_path() / (dir.filename().string() + ".patch")).string();
    std::ofstream(patch_file) << header << hunk;
    ok = !hunk.empty();
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::remove(patch_file, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

task::LoadDiff load_task(std::uint32_t context) {
  return task::LoadDiff{fixture().dir.string(), "big.txt", 1, context, false, true};
}

// The git worker's LoadDiff: basis, diff and the drawing's preparation.
void load_diff(benchmark::State& state, std::uint32_t context) {
  if (!fixture().ok) {
    state.SkipWithError("could not build the repository");
    return;
  }
  std::size_t kept = 0;
  std::uint64_t hidden = 0;
  long kib = 0;
  for (auto _ : state) {
    ::malloc_trim(0);
    const long before = bench::status_kib("VmRSS");
    auto r = tasks::run(load_task(context));
    if (r.error || !r.diff) {
      state.SkipWithError("no diff");
      break;
    }
    kib = bench::status_kib("VmRSS") - before;
    kept = 0;
    for (const auto& h : r.diff->diff.hunks) kept += h.lines.size();
    hidden = r.diff->diff.hidden_lines;
    state.PauseTiming();
    r = {};  // freed outside the timing
    state.ResumeTiming();
  }
  state.counters["kept_lines"] = static_cast<double>(kept);
  state.counters["hidden_lines"] = static_cast<double>(hidden);
  state.counters["kept_kib"] = static_cast<double>(kib);
}
void BM_LoadDiffCompact(benchmark::State& state) { load_diff(state, git::kCompactContext); }
void BM_LoadDiffWholeFile(benchmark::State& state) { load_diff(state, git::kFullFileContext); }
BENCHMARK(BM_LoadDiffCompact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadDiffWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peers: git printing the same diffs, as its own process.
void git_diff(benchmark::State& state, const char* extra) {
  if (!fixture().ok) {
    state.SkipWithError("could not build the repository");
    return;
  }
  const std::string cmd = fixture().git + "diff " + extra + " -- big.txt > /dev/null";
  for (auto _ : state) {
    if (sh(cmd) != 0) {
      state.SkipWithError("git diff failed");
      break;
    }
  }
}
void BM_GitDiffCompact(benchmark::State& state) { git_diff(state, ""); }
void BM_GitDiffWholeFile(benchmark::State& state) { git_diff(state, "-U9999"); }
BENCHMARK(BM_GitDiffCompact)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GitDiffWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// One hunk of it staged as the worker stages it (the file read, diffed again and spliced, the
// index written), against `git apply --cached` of the same hunk. The index is put back untimed.
void BM_StageOneHunk(benchmark::State& state) {
  if (!fixture().ok) {
    state.SkipWithError("could not build the repository");
    return;
  }
  auto repo = git::open_repo(fixture().dir);
  if (!repo) {
    state.SkipWithError(repo.error().message.c_str());
    return;
  }
  auto shown = repo->read_diff("big.txt", false, git::kCompactContext);
  auto basis = git::read_diff_basis(*repo, "big.txt", false);
  if (!shown || !*shown || !basis) {
    state.SkipWithError("no diff");
    return;
  }
  const task::ChangeLines t{
      fixture().dir.string(),
      git::partial_request("big.txt", git::PartialAction::Stage, **shown, *basis, git::kCompactContext, {kHunk}, {}),
      1};
  for (auto _ : state) {
    state.PauseTiming();
    if (!repo->unstage_paths({"big.txt"})) state.SkipWithError("unstage failed");
    state.ResumeTiming();
    auto r = tasks::run(t);
    if (r.error || r.outcome != git::PartialOutcome::Done) {
      state.SkipWithError("not staged");
      break;
    }
  }
}
BENCHMARK(BM_StageOneHunk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GitApplyCachedSameHunk(benchmark::State& state) {
  if (!fixture().ok) {
    state.SkipWithError("could not build the repository");
    return;
  }
  auto repo = git::open_repo(fixture().dir);
  if (!repo) {
    state.SkipWithError(repo.error().message.c_str());
    return;
  }
  const std::string cmd = fixture().git + "apply --cached " + fixture().patch_file;
  for (auto _ : state) {
    state.PauseTiming();
    if (!repo->unstage_paths({"big.txt"})) state.SkipWithError("unstage failed");
    state.ResumeTiming();
    if (sh(cmd) != 0) {
      state.SkipWithError("git apply failed");
      break;
    }
  }
}
BENCHMARK(BM_GitApplyCachedSameHunk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
