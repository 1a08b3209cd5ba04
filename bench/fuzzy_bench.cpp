// Fuzzy filtering of a quick-open index: what one keystroke costs over ~100,000 paths.
//
//   fuzzy_bench [gbench flags]        in-process benchmarks over the files of the tree named
//                                     by QUOR_BENCH_REPO (e.g. the synthetic repository), or
//                                     over 100,000 generated paths when it is unset.
//   fuzzy_bench --list [ROOT]         prints the path list the benchmarks use, one a line.
//   fuzzy_bench --filter QUERY FILE   ranks the lines of FILE, prints the matches best first
//                                     (a whole process: read, prepare, filter, print).
//   fuzzy_bench --time QUERY FILE [N] prints the median milliseconds of N (default 21)
//                                     in-process filters of the lines of FILE.
// See fuzzy_vs_fzf.sh for the comparison with the fzf command on the same list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "search/fuzzy.h"

namespace {

namespace fz = quor::fuzzy;
namespace fs = std::filesystem;

// Regular files under root, relative, ".git" pruned, sorted bytewise.
std::vector<std::string> tree_paths(const fs::path& root) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == ".git") {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code fec;
    if (it->is_regular_file(fec) && !it->is_symlink(fec)) {
      out.push_back(it->path().lexically_relative(root).string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Source-tree-like paths: a few top-level folders, nested module folders, snake_case,
// camelCase and dotted file names, a sprinkling of non-ASCII names.
std::vector<std::string> generated_paths(std::size_t count) {
  static const char* const top[] = {"src",   "lib", "include", "tests",  "docs",
                                    "tools", "ui",  "vendor",  "assets", "scripts"};
  static const char* const words[] = {
      "main",  "util",   "string", "str",    "widget", "render", "parser", "lexer",  "config",   "net",
      "http",  "server", "client", "buffer", "cache",  "index",  "view",   "model",  "layout",   "event",
      "input", "output", "file",   "path",   "tree",   "graph",  "core",   "common", "platform", "linux",
      "test",  "bench",  "helper", "alloc",  "memory", "thread", "pool",   "queue",  "map",      "hash",
      "json",  "xml",    "image",  "font",   "theme",  "color",  "window", "dialog", "menu",     "button"};
  static const char* const ext[] = {".c",  ".h",  ".cpp", ".hpp", ".rs",   ".go",
                                    ".py", ".js", ".ts",  ".md",  ".json", ".txt"};
  std::mt19937 rng(42);
  auto pick = [&](auto& arr) { return std::string(arr[rng() % std::size(arr)]); };
  std::vector<std::string> out;
  out.reserve(count);
  while (out.size() < count) {
    std::string p = pick(top);
    for (int d = 0, depth = static_cast<int>(rng() % 5); d < depth; ++d) p += "/" + pick(words);
    std::string name = pick(words);
    switch (rng() % 4) {
      case 0: name += "_" + pick(words); break;
      case 1: {
        std::string w = pick(words);
        w[0] = static_cast<char>(w[0] - 32);
        name += w;
      } break;
      case 2: name += std::to_string(rng() % 100); break;
      default: break;
    }
    if (rng() % 200 == 0) name += "_café";
    p += "/" + name + pick(ext);
    out.push_back(std::move(p));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::string> bench_paths() {
  if (const char* root = std::getenv("QUOR_BENCH_REPO")) return tree_paths(root);
  return generated_paths(100000);
}

std::vector<std::string> read_lines(const char* file) {
  std::vector<std::string> out;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<fz::Prepared> prepare_all(const std::vector<std::string>& paths) {
  std::vector<fz::Prepared> out;
  out.reserve(paths.size());
  for (const auto& p : paths) out.emplace_back(p);
  return out;
}

const std::vector<fz::Prepared>& shared_index() {
  static const std::vector<fz::Prepared> index = prepare_all(bench_paths());
  return index;
}

const char* const kQueries[] = {"main", "srcutilstr", "ui widget"};

void BM_Filter(benchmark::State& state) {
  const auto& index = shared_index();
  const char* query = kQueries[state.range(0)];
  std::size_t hits = 0;
  for (auto _ : state) {
    // One keystroke: parse the query, score every path, order the matches.
    auto result = fz::filter(fz::Pattern(query), index);
    hits = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.SetLabel(std::string(query) + ": " + std::to_string(hits) + " of " + std::to_string(index.size()));
}
BENCHMARK(BM_Filter)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// What a drawn frame adds: the matched positions of the rows on screen.
void BM_PositionsOfVisibleRows(benchmark::State& state) {
  const auto& index = shared_index();
  const fz::Pattern pattern(kQueries[state.range(0)]);
  const auto hits = fz::filter(pattern, index);
  fz::Matcher matcher;
  std::vector<std::uint32_t> pos;
  for (auto _ : state) {
    for (std::size_t r = 0; r < std::min<std::size_t>(hits.size(), 50); ++r) {
      benchmark::DoNotOptimize(matcher.match(pattern, index[hits[r].index], pos));
    }
  }
  state.SetLabel(kQueries[state.range(0)]);
}
BENCHMARK(BM_PositionsOfVisibleRows)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_PrepareIndex(benchmark::State& state) {
  const auto paths = bench_paths();
  for (auto _ : state) benchmark::DoNotOptimize(prepare_all(paths));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * paths.size()));
}
BENCHMARK(BM_PrepareIndex)->Unit(benchmark::kMillisecond);

int list(const char* root) {
  for (const auto& p : root ? tree_paths(root) : generated_paths(100000)) std::printf("%s\n", p.c_str());
  return 0;
}

int filter_file(const char* query, const char* file) {
  const auto lines = read_lines(file);
  const auto index = prepare_all(lines);
  std::string out;
  for (const fz::Hit& h : fz::filter(fz::Pattern(query), index)) {
    out += lines[h.index];
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

int time_file(const char* query, const char* file, int runs) {
  const auto index = prepare_all(read_lines(file));
  std::vector<double> wall, cpu;
  std::size_t hits = 0;
  for (int r = 0; r < runs + 1; ++r) {
    const double c0 = cpu_ms();
    const auto t0 = std::chrono::steady_clock::now();
    auto result = fz::filter(fz::Pattern(query), index);
    const auto t1 = std::chrono::steady_clock::now();
    const double c1 = cpu_ms();
    hits = result.size();
    if (r == 0) continue;  // warm-up
    wall.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    cpu.push_back(c1 - c0);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf("wall %.3f ms median (min %.3f), cpu %.3f ms median; %zu of %zu match\n", wall[wall.size() / 2],
              wall.front(), cpu[cpu.size() / 2], hits, index.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) return list(argc >= 3 ? argv[2] : nullptr);
  if (argc >= 4 && std::strcmp(argv[1], "--filter") == 0) return filter_file(argv[2], argv[3]);
  if (argc >= 4 && std::strcmp(argv[1], "--time") == 0) {
    return time_file(argv[2], argv[3], argc >= 5 ? std::max(1, std::atoi(argv[4])) : 21);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
