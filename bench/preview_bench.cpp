// The file preview's read: a 10,000-line source file (the line cap; too long to colour), a
// 5,000-line one (the longest that is coloured) and a 1 GB file that is mostly holes (the
// byte cap decides).
//
//   preview_bench --make DIR    writes the sample files into DIR: src10k.cpp, src5k.cpp and
//                               huge.log (1 GB, sparse: 5,000 short lines, then zeros).
//   preview_bench --once FILE   one preview of FILE as the files worker reads it; prints the
//                               line count, whether it was coloured or cut, and the peak memory.
//                               For whole-process timing against `head -n 10000 FILE`.
//   preview_bench [gbench flags]  in-process benchmarks on sample files made in a temporary
//                               folder.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/files/files_protocol.h"
#include "files/preview.h"
#include "highlight/highlight.h"

namespace {

namespace fs = std::filesystem;
using quor::PreviewContent;

// What the preview task does: read, then colour what may be coloured.
quor::Result<PreviewContent> load_preview(const fs::path& dir, const fs::path& name) {
  auto read = quor::files::load_preview(dir, name);
  if (!read) return read.error();
  PreviewContent c{std::move(*read), std::nullopt};
  if (c.colourable) c.highlighted = quor::highlight::highlight_file(c.file_path, c.lines, true);
  return c;
}

long peak_rss_kib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// A plausible C++ file: comments, classes, loops, strings, numbers, the odd tab.
std::string cpp_source(std::size_t lines) {
  std::mt19937 rng(42);
  std::string out = "// Generated for the preview benchmark.\n#include <string>\n#include <vector>\n\n";
  std::size_t n = 4, k = 0;
  while (n < lines) {
    const std::string cls = "Worker" + std::to_string(k++);
    const char* chunk[] = {"/* ",
                           "  Keeps the state of one pass; see the notes below.",
                           " */",
                           "class ",
                           " {",
                           " public:",
                           "\tint run(const std::vector<int>& xs) {",
                           "\t\tint sum = 0;  // running total",
                           "\t\tfor (int x : xs) sum += x * 0x1F;",
                           "\t\treturn sum > 100 ? sum : -1;",
                           "\t}",
                           "\tstd::string name() const { return \"worker\\n\"; }",
                           "};",
                           ""};
    for (const char* l : chunk) {
      if (n >= lines) break;
      std::string line = l;
      if (line == "class ") line += cls + " final";
      if (line == " {" && rng() % 2) line = " {  // " + std::to_string(rng() % 1000);
      out += line + "\n";
      ++n;
    }
  }
  return out;
}

bool write_file(const fs::path& p, const std::string& content) {
  std::ofstream f(p, std::ios::binary);
  f << content;
  return static_cast<bool>(f);
}

bool make_samples(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  std::string head;
  for (int i = 0; i < 5'000; ++i) head += "2024-01-01 00:00:00 INFO request served in 3 ms\n";
  if (!write_file(dir / "src10k.cpp", cpp_source(10'000)) || !write_file(dir / "src5k.cpp", cpp_source(5'000)) ||
      !write_file(dir / "huge.log", head)) {
    return false;
  }
  return ::truncate((dir / "huge.log").c_str(), off_t{1} << 30) == 0;
}

int run_once(const char* file) {
  const fs::path p(file);
  auto c = load_preview(p.parent_path().empty() ? fs::path(".") : p.parent_path(), p.filename());
  if (!c) {
    std::fprintf(stderr, "%s\n", c.error().message.c_str());
    return 1;
  }
  std::printf("lines=%zu coloured=%d truncated=%d binary=%d peak_rss_kib=%ld\n", c->lines.size(),
              c->highlighted.has_value(), c->truncated, c->is_binary, peak_rss_kib());
  return 0;
}

// Sample files for the in-process benchmarks, made once, removed at exit.
const fs::path& samples() {
  static const fs::path dir = [] {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    std::string tmpl = (tmp / "quor-preview-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()) || !make_samples(tmpl)) {
      std::fprintf(stderr, "cannot make the sample files\n");
      std::exit(1);
    }
    return fs::path(tmpl);
  }();
  return dir;
}

void preview(benchmark::State& state, const char* name) {
  const fs::path& dir = samples();
  benchmark::DoNotOptimize(load_preview(dir, name));  // the grammar set loads once per thread, outside the timing
  PreviewContent last;
  for (auto _ : state) {
    auto c = load_preview(dir, name);
    if (!c) {
      state.SkipWithError(c.error().message.c_str());
      return;
    }
    last = std::move(*c);
  }
  state.counters["lines"] = static_cast<double>(last.lines.size());
  state.counters["coloured"] = last.highlighted ? 1 : 0;
}

void BM_Preview10kLineSource(benchmark::State& state) { preview(state, "src10k.cpp"); }
void BM_Preview5kLineSourceColoured(benchmark::State& state) { preview(state, "src5k.cpp"); }
void BM_Preview1GBSparseLog(benchmark::State& state) { preview(state, "huge.log"); }
BENCHMARK(BM_Preview10kLineSource)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview5kLineSourceColoured)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview1GBSparseLog)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--make") == 0) return make_samples(argv[2]) ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "--once") == 0) return run_once(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(samples(), ec);
  return 0;
}
