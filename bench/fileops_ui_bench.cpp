// The UI thread's frame while a long permanent delete runs on the files worker: one frame of
// the Files tab (120x40) rendered into a buffer while a HardDelete of a 50,000-file tree in
// 2,000 folders is in flight, beside the same frame with the worker idle. The budget is one
// frame (16 ms); the idle frame is the floor measured in the same run.
//
// When the delete ends, the clock is paused, the tree is made again and another delete is
// started, so every timed frame overlaps a delete. Trees are made under $QUOR_BENCH_DIR
// (default: the temporary folder).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app.h"
#include "term/output.h"
#include "tui/terminal.h"
#include "ui/screen.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kFolders = 2000, kFilesPerFolder = 25;

fs::path bench_dir() {
  const char* d = std::getenv("QUOR_BENCH_DIR");
  const fs::path base = (d && *d) ? fs::path(d) : fs::temp_directory_path();
  return base / "quor-fileops-ui-bench";
}

// 50,000 small files in 2,000 folders under `dir`.
bool make_tree(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return false;
  for (int d = 0; d < kFolders; ++d) {
    const fs::path sub = dir / ("d" + std::to_string(d));
    if (::mkdir(sub.c_str(), 0777) != 0 && errno != EEXIST) return false;
    for (int f = 0; f < kFilesPerFolder; ++f) {
      const std::string name = (sub / ("f" + std::to_string(f) + ".txt")).string();
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (fd < 0) return false;
      const bool ok = ::write(fd, "x\n", 2) == 2;
      ::close(fd);
      if (!ok) return false;
    }
  }
  return true;
}

void wait_idle(quor::App& app) {
  for (int i = 0; i < 2000 && (app.files.file_tree_slot.in_flight || app.files.mutation_slot.in_flight); ++i) {
    app.tick();
    std::this_thread::sleep_for(5ms);
  }
  app.tick();
}

// range(0) == 1: a permanent delete of the big tree runs through every timed frame.
void BM_FilesFrame(benchmark::State& state) {
  const bool deleting = state.range(0) == 1;
  const fs::path root = bench_dir() / "root";
  const fs::path big = root / "big";
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root);
  for (int i = 0; i < 200; ++i) {
    const std::string name = (root / ("f" + std::to_string(i) + ".txt")).string();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd >= 0) ::close(fd);
  }
  if (!make_tree(big)) {
    state.SkipWithError("cannot make the tree");
    return;
  }
  quor::App app(quor::Theme::dark(), quor::AppOptions{root, {}});
  wait_idle(app);
  quor::term::MemoryOutput out({120, 40});
  quor::tui::Terminal terminal(out);

  auto start_delete = [&] {
    app.files.prompt_tree_delete(big, true, true);
    app.files.confirm_tree_delete();
  };
  std::size_t deletes = 0;
  if (deleting) {
    start_delete();
    ++deletes;
  }
  for (auto _ : state) {
    app.tick();
    if (deleting && !app.files.mutation_slot.in_flight) {
      state.PauseTiming();
      wait_idle(app);
      if (!make_tree(big)) {
        state.SkipWithError("cannot make the tree again");
        break;
      }
      start_delete();
      ++deletes;
      state.ResumeTiming();
    }
    auto r = terminal.draw([&](quor::tui::Frame& f) { quor::ui::render(f, app, {}); });
    benchmark::DoNotOptimize(r);
    out.written.clear();
  }
  state.counters["deletes"] = static_cast<double>(deletes);
  wait_idle(app);
  fs::remove_all(root, ec);
}
BENCHMARK(BM_FilesFrame)->ArgName("deleting")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
