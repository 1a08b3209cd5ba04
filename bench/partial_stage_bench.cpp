// Staging one hunk of a large file: a 10,000-line file with 500 changed places (500 hunks in
// the compact diff), hunk 250 staged. Each iteration puts the index back (untimed), then times
// what the Git tab's worker does for `s` in the diff: the basis and the diff it acted on, the
// new index blob written, and the diff read and prepared again for the redraw.
//
// Beside it, in the same run, `git apply --cached` of the same hunk's patch as a whole process
// (fork, exec, index read and write), the way another tool would stage it.
//
//   partial_stage_bench [gbench flags]      makes its repository in a temporary directory
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/base/highlighted_diff.h"
#include "git/partial_stage.h"
#include "git/repo.h"

namespace {

namespace fs = std::filesystem;
using namespace quor;

constexpr int kLines = 10000;
constexpr int kChanges = 500;
constexpr std::uint32_t kHunk = 250;

int sh(const std::string& cmd) {
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

struct Fixture {
  fs::path dir;
  std::string patch_file;
  bool ok = false;

  Fixture() {
    char tmpl[] = "/tmp/quor-partial-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    std::string base, changed;
    for (int i = 1; i <= kLines; ++i) {
      std::string line = "line " + std::to_string(i) + " of the file, some text to diff\n";
      base += line;
      // Every 20th line changed: far enough apart that each is a hunk of its own.
      changed += (i % (kLines / kChanges) == 10) ? "changed " + line : line;
    }
    std::ofstream(dir / "big.txt", std::ios::binary) << base;
    const std::string git = "git -C " + dir.string() + " -c user.name=b -c user.email=b@b -c core.autocrlf=false ";
    if (sh(git + "init -q && " + git + "add big.txt && " + git + "commit -qm base") != 0) return;
    std::ofstream(dir / "big.txt", std::ios::binary) << changed;
    // The patch of hunk kHunk alone, as git prints it.
    const fs::path full = dir / "full.patch";
    if (sh(git + "diff -- big.txt > " + full.string()) != 0) return;
    std::ifstream in(full);
    std::string header, hunk, line;
    int seen = -1;
    while (std::getline(in, line)) {
      if (line.rfind("@@", 0) == 0) ++seen;
      if (seen < 0) header += line + "\n";
      else if (seen == static_cast<int>(kHunk)) hunk += line + "\n";
    }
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

void BM_StageOneHunkOf500(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("could not build the repository");
    return;
  }
  auto repo = git::open_repo(f.dir);
  if (!repo) {
    state.SkipWithError(repo.error().message.c_str());
    return;
  }
  std::size_t hunks = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!repo->unstage_paths({"big.txt"})) state.SkipWithError("unstage failed");
    state.ResumeTiming();
    auto basis = git::read_diff_basis(*repo, "big.txt", false);
    auto shown = repo->read_diff("big.txt", false, git::kCompactContext);
    if (!basis || !shown || !*shown) {
      state.SkipWithError("no diff");
      break;
    }
    hunks = (**shown).hunks.size();
    git::PartialRequest req =
        git::partial_request("big.txt", git::PartialAction::Stage, **shown, *basis, git::kCompactContext, {kHunk}, {});
    auto outcome = git::apply_partial(*repo, req);
    if (!outcome || *outcome != git::PartialOutcome::Done) {
      state.SkipWithError("not staged");
      break;
    }
    auto after = repo->read_diff("big.txt", false, git::kCompactContext);
    if (after && *after) benchmark::DoNotOptimize(prepare_diff(std::move(**after), true));
  }
  state.counters["hunks"] = static_cast<double>(hunks);
}
BENCHMARK(BM_StageOneHunkOf500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: the same hunk staged by `git apply --cached` as its own process.
void BM_GitApplyCachedSameHunk(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("could not build the repository");
    return;
  }
  auto repo = git::open_repo(f.dir);
  if (!repo) {
    state.SkipWithError(repo.error().message.c_str());
    return;
  }
  const std::string cmd = "git -C " + f.dir.string() + " apply --cached " + f.patch_file;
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
