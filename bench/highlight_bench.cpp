// Cost of colouring whole files: a 20,000-line C++ source (the size of a full-file diff we
// want under 300 ms end to end), the first call on a fresh worker thread (grammar set
// loading), and a file of lines right at the long-line limit (the worst case we accept).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "highlight/highlight.h"

namespace {

using quor::highlight::highlight_file;

// A plausible C++ translation unit: includes, doc comments, classes, member functions with
// loops, strings with escapes, numbers, templates and the odd block comment.
std::vector<std::string> cpp_source(std::size_t line_count) {
  std::mt19937 rng(42);
  auto pick = [&](std::initializer_list<const char*> xs) { return std::string(xs.begin()[rng() % xs.size()]); };
  std::vector<std::string> out;
  out.reserve(line_count + 64);
  out.push_back("// Generated for the highlighting benchmark.");
  for (const char* inc : {"<algorithm>", "<cstdint>", "<map>", "<string>", "<vector>", "\"core/utf8.h\""}) {
    out.push_back(std::string("#include ") + inc);
  }
  out.push_back("");
  out.push_back("namespace demo {");
  int n = 0;
  while (out.size() < line_count) {
    std::string cls = pick({"Parser", "Buffer", "Index", "Cache", "Walker"}) + std::to_string(n++);
    out.push_back("");
    out.push_back("/**");
    out.push_back(" * " + cls + " keeps the state of one pass over the input.");
    out.push_back(" * @param limit the most entries kept; 0 means no limit");
    out.push_back(" */");
    out.push_back("template <typename T>");
    out.push_back("class " + cls + " final {");
    out.push_back(" public:");
    out.push_back("  explicit " + cls + "(std::size_t limit = 0x100) : limit_(limit) {}");
    for (int m = 0; m < 4; ++m) {
      std::string fn = pick({"push", "lookup", "reset", "merge", "scan"}) + std::to_string(m);
      out.push_back("");
      out.push_back("  // " + pick({"Keeps order stable.", "TODO: avoid the copy.", "Amortised O(1).",
                                    "Called from the worker thread only."}));
      out.push_back("  [[nodiscard]] bool " + fn + "(const std::vector<T>& items, int depth) {");
      out.push_back("    if (items.empty() || depth > " + std::to_string(rng() % 64) + ") return false;");
      out.push_back("    for (std::size_t i = 0; i < items.size(); ++i) {");
      out.push_back("      auto& slot = table_[static_cast<std::uint32_t>(i * 2654435761u)];");
      out.push_back("      slot += items[i] * " + std::to_string(rng() % 1000) + ".5f;  /* scaled */");
      out.push_back("      if (slot > limit_) {");
      out.push_back("        log(\"overflow at %zu: \\\"" + fn + "\\\"\\n\", i);");
      out.push_back("        break;");
      out.push_back("      }");
      out.push_back("    }");
      out.push_back("    return std::any_of(items.begin(), items.end(), [](const T& x) { return x != T{}; });");
      out.push_back("  }");
    }
    out.push_back("");
    out.push_back(" private:");
    out.push_back("  std::size_t limit_;");
    out.push_back("  std::map<std::uint32_t, T> table_;  // keyed by a hash of the position");
    out.push_back("};");
  }
  out.resize(line_count - 1);
  out.push_back("}  // namespace demo");
  return out;
}

void BM_HighlightCpp20k(benchmark::State& state) {
  const std::vector<std::string> lines = cpp_source(20'000);
  std::size_t bytes = 0;
  for (const std::string& l : lines) bytes += l.size() + 1;
  benchmark::DoNotOptimize(highlight_file("demo.cpp", {"int x;"}, true));  // load the grammars
  for (auto _ : state) {
    auto r = highlight_file("demo.cpp", lines, true);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_HighlightCpp20k)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// What a worker pays once: its own grammar repository, built on its first call.
void BM_FirstCallOnFreshThread(benchmark::State& state) {
  const std::vector<std::string> lines = {"int main() { return 0; }"};
  for (auto _ : state) {
    std::thread t([&] { benchmark::DoNotOptimize(highlight_file("a.cpp", lines, true)); });
    t.join();
  }
}
BENCHMARK(BM_FirstCallOnFreshThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// Minified-looking JavaScript lines of a given length: the cost per line grows faster
// than its length, which is why lines over the limit are not coloured.
void BM_DenseJsLine(benchmark::State& state) {
  std::string line;
  while (line.size() < static_cast<std::size_t>(state.range(0))) line += "var a=[1,\"x\",b(c)];";
  line.resize(static_cast<std::size_t>(state.range(0)));
  const std::vector<std::string> lines(8, line);
  benchmark::DoNotOptimize(highlight_file("a.js", {"1"}, true));
  for (auto _ : state) {
    auto r = highlight_file("a.js", lines, true);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(line.size() * lines.size()));
}
BENCHMARK(BM_DenseJsLine)
    ->Arg(256)
    ->Arg(1024)
    ->Arg(static_cast<std::int64_t>(quor::highlight::kMaxColouredLineBytes))
    ->Arg(static_cast<std::int64_t>(quor::highlight::kMaxColouredLineBytes) + 1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
