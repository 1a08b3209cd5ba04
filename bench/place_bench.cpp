// Place mode's costs on the UI thread, each beside a floor measured in the same run:
//   - parse_dropped_paths on a 1 MiB paste (refused by its size) and on a 64 KiB paste of
//     1,000 real paths (every one parsed and stat'ed), against a newline count of the same
//     text and against stat'ing the same 1,000 paths;
//   - one frame of the Files tab in place mode while a copy runs on the copy worker, against
//     the same frame with no copy running.
// Trees and files are made under $QUOR_BENCH_DIR (default: the temporary folder).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/app.h"
#include "term/output.h"
#include "tui/terminal.h"
#include "ui/screen.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path bench_dir() {
  const char* d = std::getenv("QUOR_BENCH_DIR");
  fs::path base = (d && *d) ? fs::path(d) : fs::temp_directory_path();
  return base / "quor-place-bench";
}

// 1,000 files, and a paste naming them quoted, several to a line (under the 64 KiB examined
// when the benchmark folder's path is short, as the default one is).
struct Paths {
  std::vector<fs::path> files;
  std::string paste;
  Paths() {
    const fs::path dir = bench_dir() / "sources";
    fs::create_directories(dir);
    for (int i = 0; i < 1000; ++i) {
      fs::path f = dir / ("file " + std::to_string(i) + ".txt");
      if (!fs::exists(f)) std::ofstream(f) << i;
      files.push_back(f);
      paste += "'" + f.string() + "'" + (i % 4 == 3 ? "\n" : " ");
    }
  }
};
const Paths& paths() {
  static Paths p;
  return p;
}

void BM_Parse_1MiB(benchmark::State& state) {
  std::string text;
  while (text.size() < (1u << 20)) text += paths().paste;
  text.resize(1u << 20);
  for (auto _ : state) benchmark::DoNotOptimize(quor::parse_dropped_paths(text));
}
void BM_Parse_1MiB_CountLines(benchmark::State& state) {
  std::string text;
  while (text.size() < (1u << 20)) text += paths().paste;
  text.resize(1u << 20);
  for (auto _ : state) benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '\n'));
}
void BM_Parse_1000Paths(benchmark::State& state) {
  const std::string& text = paths().paste;
  state.counters["bytes"] = static_cast<double>(text.size());
  for (auto _ : state) {
    auto r = quor::parse_dropped_paths(text);
    if (r.paths.size() != 1000) state.SkipWithError("not every path was taken");
    benchmark::DoNotOptimize(r);
  }
}
void BM_Parse_1000Paths_StatOnly(benchmark::State& state) {
  for (auto _ : state) {
    for (const fs::path& f : paths().files) {
      struct stat st;
      benchmark::DoNotOptimize(::stat(f.c_str(), &st));
    }
  }
}
BENCHMARK(BM_Parse_1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse_1MiB_CountLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse_1000Paths)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Parse_1000Paths_StatOnly)->Unit(benchmark::kMicrosecond);

// One Files-tab frame in place mode; with range 1 a 1 GiB copy runs on the copy worker
// through every iteration (started again whenever it ends).
void BM_PlaceFrame(benchmark::State& state) {
  const bool copying = state.range(0) == 1;
  const fs::path base = bench_dir();
  const fs::path root = base / "root";
  const fs::path big = base / "big.bin";
  fs::create_directories(root / "dest");
  for (int i = 0; i < 200; ++i) std::ofstream(root / ("f" + std::to_string(i) + ".txt")) << i;
  if (copying && (!fs::exists(big) || fs::file_size(big) != (1ull << 30))) {
    std::ofstream out(big, std::ios::binary);
    std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 1024; ++i) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  }
  quor::App app(quor::Theme::dark(), quor::AppOptions{root, {}});
  for (int i = 0; i < 200 && app.files.file_tree_slot.in_flight; ++i) {
    app.tick();
    std::this_thread::sleep_for(5ms);
  }
  app.files.enter_place_mode({paths().files.front()});
  app.mouse.pos = std::make_pair(std::uint16_t{5}, std::uint16_t{5});
  quor::term::MemoryOutput out({120, 40});
  quor::tui::Terminal terminal(out);
  auto start_copy = [&] {
    std::error_code ec;
    fs::remove_all(root / "dest", ec);
    fs::create_directories(root / "dest");
    app.files.request_file_copy({big}, root / "dest");
  };
  if (copying) start_copy();
  for (auto _ : state) {
    app.tick();
    if (copying && !app.files.copy_slot.in_flight) {
      app.files.enter_place_mode({paths().files.front()});
      start_copy();
    }
    auto r = terminal.draw([&](quor::tui::Frame& f) { quor::ui::render(f, app, {}); });
    benchmark::DoNotOptimize(r);
    out.written.clear();
  }
  (void)app.files.finish_copy_before_exit(30s);
  std::error_code ec;
  fs::remove_all(root, ec);
}
BENCHMARK(BM_PlaceFrame)->ArgName("copying")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
