// The content searcher: matching speed, whole-tree searches, cancellation.
//
//   searcher_bench --print [--limit N] [--threads T] QUERY DIR
//       searches DIR like the Search tab (ignore rules, hidden files, smart case) and prints
//       every hit as "path:line:text", for whole-process timing against other searchers
//       (search_vs_rg.sh). --limit 0 (the default here) means no hit limit; the summary and
//       the peak memory go to stderr.
//   searcher_bench --cancel QUERY DIR [DELAY_MS]
//       starts an unlimited search, sets the cancel flag after DELAY_MS (default 100) and
//       prints how long the search took to return after that.
//   searcher_bench [gbench flags]
//     find_all/<case>     Matcher::find over a 64 KiB block of source-like text, every
//                         match as search_block finds them, against glibc memmem and PCRE2
//                         (the peers) in the same run
//     tree/<query>        search_tree without limit over QUOR_BENCH_REPO
//     tree/first_1000     the same for "static int" stopping at the first 1000 hits
//     first_batch/<query> from calling search_tree to its first batch (QUOR_BENCH_REPO)
//     BM_CancelLatency    from setting the flag to search_tree returning (QUOR_BENCH_REPO)
#define PCRE2_CODE_UNIT_WIDTH 8
#include <benchmark/benchmark.h>
#include <pcre2.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "search/searcher.h"

namespace {

using namespace quor::search;
using Clock = std::chrono::steady_clock;

long peak_rss_kib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

int print_hits(const std::string& query, const char* root, std::size_t limit, unsigned threads) {
  static char buf[1 << 16];
  std::setvbuf(stdout, buf, _IOFBF, sizeof buf);
  TreeSearchOptions o;
  o.query = query;
  o.max_hits = limit;
  o.threads = threads;
  auto r = search_tree(root, o, [](std::vector<Hit>&& batch) {
    for (const Hit& h : batch) {
      std::fwrite(h.path.data(), 1, h.path.size(), stdout);
      std::fprintf(stdout, ":%llu:", static_cast<unsigned long long>(h.line_number));
      std::fwrite(h.text.data(), 1, h.text.size(), stdout);
      std::fputc('\n', stdout);
    }
  });
  std::fflush(stdout);
  if (!r) {
    std::fprintf(stderr, "searcher_bench: %s\n", r.error().message.c_str());
    return 2;
  }
  std::fprintf(stderr, "hits=%llu files=%llu truncated=%d peak_rss_kib=%ld\n", static_cast<unsigned long long>(r->hits),
               static_cast<unsigned long long>(r->files), r->truncated ? 1 : 0, peak_rss_kib());
  return 0;
}

// Milliseconds from setting the flag to search_tree returning; negative if it ended first.
double cancel_latency_ms(const std::string& query, const char* root, int delay_ms) {
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  Clock::time_point returned;
  std::thread t([&] {
    TreeSearchOptions o;
    o.query = query;
    o.max_hits = 0;
    o.cancel = &cancel;
    (void)search_tree(root, o, [](std::vector<Hit>&&) {});
    returned = Clock::now();
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  bool ended_first = done.load();
  Clock::time_point set = Clock::now();
  cancel = true;
  t.join();
  if (ended_first) return -1;
  return std::chrono::duration<double, std::milli>(returned - set).count();
}

// One read block (64 KiB, cache-resident as a block just read is) of C-like lines; every
// 64th line carries "Needle_x".
const std::string& corpus() {
  static const std::string text = [] {
    const char* lines[] = {"\tstruct list_head *pos = &dev->queue;\n",
                           "static void init_board(void)\n",
                           "\tif (sync->delta > 263) return -EINVAL;\n",
                           "// xml core vec controller power\n",
                           "\treturn loader->auth + 529;\n",
                           "#include \"alloc/session.h\"\n",
                           "\tconst char *math = \"tree alpha\";\n",
                           "\ttimer[i] = output[i] ^ 565;\n"};
    std::string s;
    s.reserve(kReadChunk + 64);
    for (std::size_t i = 0; s.size() < kReadChunk; ++i) {
      if (i % 64 == 63) s += "\tcall(Needle_x, 1);\n";
      else s += lines[i % 8];
    }
    return s;
  }();
  return text;
}

enum Engine { kOurs, kOursGeneral, kMemmem, kPcre2 };

// Counts matches over the corpus the way search_block walks a block: find, skip the line.
void find_all(benchmark::State& state, const char* query, Engine engine) {
  const std::string& text = corpus();
  std::size_t hits = 0;
  if (engine == kMemmem) {
    const std::size_t qn = std::strlen(query);
    for (auto _ : state) {
      hits = 0;
      const char* p = text.data();
      const char* end = p + text.size();
      while (const void* m = memmem(p, static_cast<std::size_t>(end - p), query, qn)) {
        ++hits;
        const auto* at = static_cast<const char*>(m);
        const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
        if (!lf) break;
        p = static_cast<const char*>(lf) + 1;
      }
      benchmark::DoNotOptimize(hits);
    }
  } else if (engine == kPcre2) {
    // PCRE2 as a caller would use it directly: literal, caseless, UTF, JIT.
    int err;
    PCRE2_SIZE off;
    const std::uint32_t options = PCRE2_LITERAL | PCRE2_CASELESS | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    pcre2_code* re =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(query), PCRE2_ZERO_TERMINATED, options, &err, &off, nullptr);
    pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
    pcre2_match_data* md = pcre2_match_data_create(1, nullptr);
    auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    for (auto _ : state) {
      hits = 0;
      std::size_t from = 0;
      while (pcre2_jit_match(re, subject, text.size(), from, 0, md, nullptr) >= 0) {
        ++hits;
        const void* lf = std::memchr(text.data() + pcre2_get_ovector_pointer(md)[1], '\n',
                                     text.size() - pcre2_get_ovector_pointer(md)[1]);
        if (!lf) break;
        from = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
      }
      benchmark::DoNotOptimize(hits);
    }
    pcre2_match_data_free(md);
    pcre2_code_free(re);
  } else {
    auto m = Matcher::build(query, engine == kOurs ? Matcher::Engine::Auto : Matcher::Engine::General);
    if (!m) {
      state.SkipWithError(m.error().message.c_str());
      return;
    }
    for (auto _ : state) {
      hits = 0;
      std::size_t from = 0;
      while (auto r = m->find(text, from)) {
        ++hits;
        const void* lf = std::memchr(text.data() + r->end, '\n', text.size() - r->end);
        if (!lf) break;
        from = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
      }
      benchmark::DoNotOptimize(hits);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["hits"] = static_cast<double>(hits);
}

BENCHMARK_CAPTURE(find_all, exact_ours, "Needle_x", kOurs);
BENCHMARK_CAPTURE(find_all, exact_memmem, "Needle_x", kMemmem);
BENCHMARK_CAPTURE(find_all, caseless_ours, "needle_x", kOurs);
BENCHMARK_CAPTURE(find_all, caseless_pcre2, "needle_x", kPcre2);
BENCHMARK_CAPTURE(find_all, caseless_with_s_ours, "static int", kOurs);
BENCHMARK_CAPTURE(find_all, caseless_with_s_pcre2, "static int", kPcre2);
BENCHMARK_CAPTURE(find_all, caseless_general, "needle_x", kOursGeneral);
BENCHMARK_CAPTURE(find_all, no_hit_ours, "zqxjv", kOurs);
BENCHMARK_CAPTURE(find_all, no_hit_pcre2, "zqxjv", kPcre2);

const char* bench_repo() { return std::getenv("QUOR_BENCH_REPO"); }

void tree(benchmark::State& state, const char* query, std::size_t limit) {
  if (!bench_repo()) {
    state.SkipWithError("set QUOR_BENCH_REPO to a tree to search (e.g. the synthetic repository)");
    return;
  }
  TreeSearchOptions o;
  o.query = query;
  o.max_hits = limit;
  std::uint64_t hits = 0, files = 0;
  for (auto _ : state) {
    auto r = search_tree(bench_repo(), o, [](std::vector<Hit>&&) {});
    if (!r) {
      state.SkipWithError(r.error().message.c_str());
      return;
    }
    hits = r->hits;
    files = r->files;
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK_CAPTURE(tree, static_int, "static int", 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(tree, todo, "todo", 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(tree, no_hit, "zqxjv", 0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(tree, first_1000, "static int", 1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the call to the first batch arriving, what the Search tab waits after its debounce.
void first_batch(benchmark::State& state, const char* query) {
  if (!bench_repo()) {
    state.SkipWithError("set QUOR_BENCH_REPO to a tree to search");
    return;
  }
  TreeSearchOptions o;
  o.query = query;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Clock::time_point first{};
    std::atomic<bool> seen{false};
    (void)search_tree(bench_repo(), o, [&](std::vector<Hit>&&) {
      if (!seen.exchange(true)) first = Clock::now();
    });
    state.SetIterationTime(seen ? std::chrono::duration<double>(first - start).count() : 0);
  }
}
BENCHMARK_CAPTURE(first_batch, static_int, "static int")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK_CAPTURE(first_batch, todo, "todo")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_CancelLatency(benchmark::State& state) {
  if (!bench_repo()) {
    state.SkipWithError("set QUOR_BENCH_REPO to a tree to search");
    return;
  }
  for (auto _ : state) {
    double ms = cancel_latency_ms("zqxjv", bench_repo(), 50);
    state.SetIterationTime(ms > 0 ? ms / 1000 : 0);
  }
}
BENCHMARK(BM_CancelLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--print") == 0) {
    std::size_t limit = 0;
    unsigned threads = 0;
    int i = 2;
    for (; i + 1 < argc && argv[i][0] == '-' && argv[i][1] == '-'; i += 2) {
      if (std::strcmp(argv[i], "--limit") == 0) limit = std::strtoull(argv[i + 1], nullptr, 10);
      else if (std::strcmp(argv[i], "--threads") == 0) threads = static_cast<unsigned>(std::atoi(argv[i + 1]));
      else break;
    }
    if (argc - i != 2) {
      std::fprintf(stderr, "usage: searcher_bench --print [--limit N] [--threads T] QUERY DIR\n");
      return 2;
    }
    return print_hits(argv[i], argv[i + 1], limit, threads);
  }
  if (argc >= 4 && std::strcmp(argv[1], "--cancel") == 0) {
    int delay = argc >= 5 ? std::atoi(argv[4]) : 100;
    double ms = cancel_latency_ms(argv[2], argv[3], delay);
    if (ms < 0) std::printf("the search ended before the flag was set\n");
    else std::printf("cancel latency: %.2f ms\n", ms);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
