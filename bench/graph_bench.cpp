// History: what one graph load and one commit or range detail cost.
//
//   graph_bench --load REPO [N]        N (1) graph loads as the graph worker runs them (open,
//                                      HEAD, labels and fingerprint, 500 commits, lanes);
//                                      prints a one-line summary. For whole-process timing
//                                      against the git command (see graph_vs_git.sh); with
//                                      N > 1, as the running program reloads, libgit2's
//                                      start-up paid once.
//   graph_bench --phases REPO          the same load, printing the time of each step: once
//                                      cold (the first load pays libgit2's start-up) and
//                                      once more as the running program's reloads do.
//   graph_bench --ids REPO [N]         the ids of the first N (500) commits, one a line.
//   graph_bench --detail REPO ID       the changed files of commit ID, "letter path" a line.
//   graph_bench --range REPO OLD NEW [N]  the changed files from OLD's first parent to NEW,
//                                      computed N (1) times in one process.
//   graph_bench --quick REPO           the quick first screen: 500 commits by date from every tip.
//   graph_bench --page REPO CACHE SKIP  the exact order's page [SKIP, SKIP + 500) with the
//                                      history cache under CACHE ("-": none).
//   graph_bench --search REPO CACHE TEXT  a whole-history search; prints the hits' ids.
//   graph_bench --history REPO CACHE   the history view's steps in one process, each timed,
//                                      with resident memory after it: quick first screen,
//                                      first exact page (the first visit, which writes the
//                                      cache), second visit, 5,000 commits paged, a deep
//                                      page, the whole history paged (rows kept), searches.
//   graph_bench --init                 only libgit2's start-up, for comparison.
//   graph_bench [gbench flags]         in-process benchmarks; the repository ones need
//                                      QUOR_BENCH_REPO.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench_util.h"
#include "git/graph.h"
#include "git/libgit.h"
#include "git/repo.h"

namespace {

using namespace quor::git;

long peak_rss_kib() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

struct Load {
  std::vector<GraphRow> rows;
  RefMap refs;
  std::optional<std::string> head;
  std::uint64_t fingerprint = 0;
};

// The graph worker's load, step by step, keeping the object database between loads as the
// worker does.
quor::Result<Load> load_graph(const char* root, std::size_t limit) {
  static OdbKeeper keeper;
  auto repo = open_repo(root, keeper);
  if (!repo) return repo.error();
  Load load;
  load.head = repo->head_oid();
  load.refs = repo->list_refs();
  load.fingerprint = hash_ref_map(load.refs);
  auto commits = repo->list_commits(limit);
  if (!commits) return commits.error();
  load.rows = build_graph(std::move(*commits));
  return load;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  return 1;
}

int run_load(const char* root, unsigned long times) {
  auto load = load_graph(root, 500);
  if (!load) return fail(load.error().message);
  for (unsigned long i = 1; i < times; ++i) {
    load = load_graph(root, 500);
    if (!load) return fail(load.error().message);
  }
  std::size_t lanes = 0, merges = 0;
  for (const GraphRow& r : load->rows) {
    lanes = std::max<std::size_t>(lanes, r.width);
    merges += r.commit.parents.size() > 1;
  }
  std::printf("rows=%zu merges=%zu max_lanes=%zu labelled=%zu fingerprint=%016llx peak_rss_kib=%ld\n",
              load->rows.size(), merges, lanes, load->refs.size(), static_cast<unsigned long long>(load->fingerprint),
              peak_rss_kib());
  return 0;
}

// The same load with each step timed, to see where a slow load spends its time.
int run_phases_once(const char* root) {
  // CPU time as well as wall time: on a busy machine the wall time mostly measures waiting.
  using Clock = std::chrono::steady_clock;
  auto cpu_ms = [] {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  };
  auto t = Clock::now();
  double c = cpu_ms();
  auto lap = [&](const char* what) {
    auto now = Clock::now();
    double now_cpu = cpu_ms();
    std::printf("%-8s wall %8.2f ms  cpu %8.2f ms\n", what, std::chrono::duration<double, std::milli>(now - t).count(),
                now_cpu - c);
    t = now;
    c = now_cpu;
  };
  auto repo = open_repo(root);
  if (!repo) return fail(repo.error().message);
  lap("open");
  auto head = repo->head_oid();
  lap("head");
  RefMap refs = repo->list_refs();
  std::uint64_t fingerprint = hash_ref_map(refs);
  lap("refs");
  auto commits = repo->list_commits(500);
  if (!commits) return fail(commits.error().message);
  lap("commits");
  auto rows = build_graph(std::move(*commits));
  lap("lanes");
  benchmark::DoNotOptimize(fingerprint);
  benchmark::DoNotOptimize(rows.data());
  return 0;
}

int run_phases(const char* root) {
  std::printf("-- first load\n");
  if (int rc = run_phases_once(root)) return rc;
  std::printf("-- next load\n");
  return run_phases_once(root);
}

int run_ids(const char* root, std::size_t n) {
  auto repo = open_repo(root);
  if (!repo) return fail(repo.error().message);
  auto commits = repo->list_commits(n);
  if (!commits) return fail(commits.error().message);
  for (const CommitInfo& c : *commits) std::printf("%s\n", c.id.c_str());
  return 0;
}

void print_files(const std::vector<FileEntry>& files) {
  for (const FileEntry& f : files) {
    std::printf("%s\t%s\n", std::string(status_letter(f.status)).c_str(), f.path.c_str());
  }
}

int run_detail(const char* root, const std::string& id) {
  auto repo = open_repo(root);
  if (!repo) return fail(repo.error().message);
  auto detail = repo->get_commit(id);
  if (!detail) return fail(detail.error().message);
  if (!*detail) return fail("no such commit");
  print_files((*detail)->files);
  return 0;
}

int run_range(const char* root, const std::string& oldest, const std::string& newest, unsigned long times) {
  OdbKeeper keeper;  // as the graph worker keeps it
  auto repo = open_repo(root, keeper);
  if (!repo) return fail(repo.error().message);
  auto files = repo->get_range_files(oldest, newest);
  if (!files) return fail(files.error().message);
  for (unsigned long i = 1; i < times; ++i) {
    repo = open_repo(root, keeper);
    if (!repo) return fail(repo.error().message);
    files = repo->get_range_files(oldest, newest);
    if (!files) return fail(files.error().message);
  }
  print_files(*files);
  return 0;
}

// With QUOR_BENCH_SMAPS set: the mappings holding the most resident memory, to see what does.
void print_top_mappings() {
  if (!std::getenv("QUOR_BENCH_SMAPS")) return;
  FILE* f = std::fopen("/proc/self/smaps", "r");
  if (!f) return;
  std::map<std::string, long> by_name;
  std::string name;
  char line[1024];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long lo = 0, hi = 0;
    char path[512] = "";
    if (!std::isupper(static_cast<unsigned char>(line[0])) &&
        std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %511s", &lo, &hi, path) >= 2) {
      name = path[0] ? path : "[anonymous]";
    } else if (std::strncmp(line, "Rss:", 4) == 0) {
      by_name[name] += std::strtol(line + 4, nullptr, 10);
    }
  }
  std::fclose(f);
  std::vector<std::pair<long, std::string>> top;
  top.reserve(by_name.size());
  for (auto& [n, kib] : by_name) top.emplace_back(kib, n);
  std::sort(top.rbegin(), top.rend());
  for (std::size_t i = 0; i < std::min<std::size_t>(4, top.size()); ++i) {
    std::printf("    %8ld KiB  %s\n", top[i].first, top[i].second.c_str());
  }
}

HistoryOptions history_options(const char* cache) {
  return HistoryOptions{std::strcmp(cache, "-") == 0 ? std::filesystem::path() : std::filesystem::path(cache)};
}

// The first screen as the Graph tab loads it on a first visit: HEAD, the labels and their
// fingerprint, whether the exact order is at hand (not here: no cache), then the commits by date.
int run_quick(const char* root) {
  auto repo = open_repo(root);
  if (!repo) return fail(repo.error().message);
  (void)repo->head_oid();
  const RefTips tips = repo->read_ref_tips();
  (void)repo->history_fingerprint(repo->list_refs(tips));
  if (repo->history_order_ready(HistoryOptions{}, tips)) return fail("the exact order is at hand: not a first visit");
  auto commits = repo->list_commits_quick(500, tips);
  if (!commits) return fail(commits.error().message);
  auto rows = build_graph(std::move(*commits));
  std::printf("rows=%zu peak_rss_kib=%ld\n", rows.size(), peak_rss_kib());
  return 0;
}

int run_page(const char* root, const char* cache, std::size_t skip) {
  auto repo = open_repo(root);
  if (!repo) return fail(repo.error().message);
  auto commits = repo->list_commits(skip, 500, history_options(cache));
  if (!commits) return fail(commits.error().message);
  auto rows = build_graph(std::move(*commits));
  std::printf("rows=%zu peak_rss_kib=%ld\n", rows.size(), peak_rss_kib());
  return 0;
}

int run_search(const char* root, const char* cache, const char* text) {
  auto repo = open_repo(root);
  if (!repo) return fail(repo.error().message);
  auto searched = repo->search_history(HistoryQuery{text}, history_options(cache), [](std::vector<HistoryHit>&& hits) {
    for (const HistoryHit& h : hits) std::printf("%s\n", h.commit.id.c_str());
    return true;
  });
  if (!searched) return fail(searched.error().message);
  return 0;
}

int run_history(const char* root, const char* cache) {
  using Clock = std::chrono::steady_clock;
  const HistoryOptions opts = history_options(cache);
  auto t = Clock::now();
  auto step = [&](const char* what, std::size_t rows) {
    const auto now = Clock::now();
    const long rss = quor::bench::status_kib("VmRSS"), hwm = quor::bench::status_kib("VmHWM");
    std::printf("%-34s %9.1f ms  rows %7zu  rss %7ld KiB  peak %7ld KiB\n", what,
                std::chrono::duration<double, std::milli>(now - t).count(), rows, rss, hwm);
    print_top_mappings();
    std::fflush(stdout);
    t = Clock::now();
  };
  ensure_init();
  step("start", 0);
  OdbKeeper keeper;
  auto repo = open_repo(root, keeper);
  if (!repo) return fail(repo.error().message);
  auto quick = repo->list_commits_quick(500);
  if (!quick) return fail(quick.error().message);
  step("quick first screen", quick->size());
  const bool ready = repo->history_order_ready(opts);
  step(ready ? "order ready: yes" : "order ready: no", 0);
  std::vector<CommitInfo> kept;
  auto page = repo->list_commits(0, 500, opts);
  if (!page) return fail(page.error().message);
  step("first exact page", page->size());
  repo = open_repo(root, keeper);
  page = repo->list_commits(0, 500, opts);
  if (!page) return fail(page.error().message);
  kept = std::move(*page);
  step("second visit, exact first page", kept.size());
  double slowest = 0;
  auto page_on = [&](std::size_t until) {
    while (kept.size() < until) {
      const auto t0 = Clock::now();
      auto more = repo->list_commits(kept.size(), 500, opts);
      if (!more || more->empty()) break;
      slowest = std::max(slowest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      kept.insert(kept.end(), std::make_move_iterator(more->begin()), std::make_move_iterator(more->end()));
    }
  };
  page_on(5000);
  step("paged to 5,000", kept.size());
  std::printf("  slowest page %.1f ms\n", slowest);
  // A jump deep into the history, as a search hit far down asks for.
  {
    std::size_t deep_rows = 0;
    std::thread other([&] {  // another thread: no walk to continue
      auto deep_repo = open_repo(root);
      auto deep = deep_repo ? deep_repo->list_commits(50000, 500, opts)
                            : quor::Result<std::vector<CommitInfo>>(deep_repo.error());
      deep_rows = deep ? deep->size() : 0;
    });
    other.join();
    step("page at 50,000 (no walk kept)", deep_rows);
  }
  slowest = 0;
  page_on(SIZE_MAX);
  step("whole history paged", kept.size());
  std::printf("  slowest page %.1f ms\n", slowest);
  kept.clear();
  kept.shrink_to_fit();
  step("rows dropped", 0);
  for (const char* text : {"zzyzx-no-such-text", "fix"}) {
    std::size_t hits = 0;
    auto searched = repo->search_history(HistoryQuery{text}, opts, [&](std::vector<HistoryHit>&& h) {
      hits += h.size();
      return true;
    });
    if (!searched) return fail(searched.error().message);
    std::printf("search \"%s\": %zu hits in %zu commits\n", text, hits, *searched);
    step("  search", hits);
  }
  return 0;
}

const char* bench_repo() { return std::getenv("QUOR_BENCH_REPO"); }

void BM_GraphLoad(benchmark::State& state) {
  const char* root = bench_repo();
  if (!root) return state.SkipWithError("set QUOR_BENCH_REPO to a repository");
  for (auto _ : state) {
    auto load = load_graph(root, 500);
    if (!load) return state.SkipWithError(load.error().message.c_str());
    benchmark::DoNotOptimize(load->rows.data());
  }
}
BENCHMARK(BM_GraphLoad)->Unit(benchmark::kMillisecond);

// The detail of a merge and the file list of a range: QUOR_BENCH_MERGE (a commit id) and
// QUOR_BENCH_RANGE ("OLDEST..NEWEST") when set (graph_vs_git.sh leaves its picks in the
// mirror's bench-picks file), else the merge with the most changed files among the newest
// 500 commits and the range from the 500th commit to the newest.
struct DetailPicks {
  std::string merge;
  std::string oldest, newest;
};

const DetailPicks* detail_picks(benchmark::State& state) {
  static std::optional<DetailPicks> picks;
  if (picks) return &*picks;
  const char* root = bench_repo();
  if (!root) {
    state.SkipWithError("set QUOR_BENCH_REPO to a repository");
    return nullptr;
  }
  auto repo = open_repo(root);
  auto commits = repo ? repo->list_commits(500) : quor::Result<std::vector<CommitInfo>>(repo.error());
  if (!commits || commits->empty()) {
    state.SkipWithError("no history");
    return nullptr;
  }
  DetailPicks p;
  p.newest = commits->front().id;
  p.oldest = commits->back().id;
  std::size_t best = 0;
  for (const CommitInfo& c : *commits) {
    if (c.parents.size() < 2) continue;
    auto d = repo->get_commit(c.id);
    if (d && *d && (*d)->files.size() >= best) {
      best = (*d)->files.size();
      p.merge = c.id;
    }
  }
  if (p.merge.empty()) p.merge = p.newest;
  if (const char* m = std::getenv("QUOR_BENCH_MERGE")) p.merge = m;
  if (const char* r = std::getenv("QUOR_BENCH_RANGE")) {
    std::string range = r;
    auto dots = range.find("..");
    if (dots != std::string::npos) {
      p.oldest = range.substr(0, dots);
      p.newest = range.substr(dots + 2);
    }
  }
  picks = p;
  return &*picks;
}

void BM_MergeDetail(benchmark::State& state) {
  const DetailPicks* p = detail_picks(state);
  if (!p) return;
  std::size_t files = 0;
  for (auto _ : state) {
    auto repo = open_repo(bench_repo());
    auto d = repo->get_commit(p->merge);
    if (!d || !*d) return state.SkipWithError("detail failed");
    files = (*d)->files.size();
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_MergeDetail)->Unit(benchmark::kMillisecond);

void BM_RangeFiles(benchmark::State& state) {
  const DetailPicks* p = detail_picks(state);
  if (!p) return;
  std::size_t files = 0;
  for (auto _ : state) {
    auto repo = open_repo(bench_repo());
    auto f = repo->get_range_files(p->oldest, p->newest);
    if (!f) return state.SkipWithError(f.error().message.c_str());
    files = f->size();
  }
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_RangeFiles)->Unit(benchmark::kMillisecond);

// Lanes alone: 500 commits over 12 branches that fork off and merge back in turn.
void BM_BuildGraph(benchmark::State& state) {
  std::vector<CommitInfo> commits;
  const int n = 500, branches = 12;
  auto id = [](int i) {
    char buf[41];
    std::snprintf(buf, sizeof buf, "%040d", i);
    return std::string(buf);
  };
  for (int i = 0; i < n; ++i) {
    CommitInfo c;
    c.id = id(i);
    c.summary = "commit " + std::to_string(i);
    if (i + 1 < n) c.parents.push_back(id(i + 1));
    if (i % 7 == 0 && i + branches < n) c.parents.push_back(id(i + branches));
    commits.push_back(std::move(c));
  }
  for (auto _ : state) {
    auto rows = build_graph(commits);
    std::size_t cells = 0;
    LaneBits busy;
    for (const GraphRow& r : rows) {
      cells += lane_slice(r, busy, 0, r.width).cells.size();
      step_lanes(busy, r);
    }
    benchmark::DoNotOptimize(cells);
  }
}
BENCHMARK(BM_BuildGraph)->Unit(benchmark::kMicrosecond);

// A merge of `parents` parents, each on its own line of `depth` commits down to one base, newest
// first as the walk gives them: every parent's lane stays open until the base.
std::vector<CommitInfo> octopus(std::size_t parents, std::size_t depth) {
  auto id = [](std::size_t line, std::size_t d) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%020zx%020zx", line, d);
    return std::string(buf);
  };
  std::vector<CommitInfo> commits;
  CommitInfo merge;
  merge.id = id(0, 0xffff);
  merge.short_id = merge.id.substr(0, 7);
  merge.summary = "Octopus";
  for (std::size_t p = 0; p < parents; ++p) merge.parents.push_back(id(p, 0));
  commits.push_back(std::move(merge));
  for (std::size_t d = 0; d < depth; ++d)
    for (std::size_t p = 0; p < parents; ++p) {
      CommitInfo c;
      c.id = id(p, d);
      c.short_id = c.id.substr(0, 7);
      c.author = "A U Thor";
      c.summary = "line " + std::to_string(p) + " step " + std::to_string(d);
      c.parents.push_back(d + 1 < depth ? id(p, d + 1) : id(0, 0xfffe));
      commits.push_back(std::move(c));
    }
  CommitInfo base;
  base.id = id(0, 0xfffe);
  base.short_id = base.id.substr(0, 7);
  commits.push_back(std::move(base));
  return commits;
}

// Laying out the octopus and drawing 40 rows in its middle, 60 lanes wide: the cost per row is
// what changes on it, and a lane is found by its commit's id.
void BM_OctopusLayout(benchmark::State& state) {
  const auto commits = octopus(static_cast<std::size_t>(state.range(0)), 1);
  for (auto _ : state) {
    auto rows = build_graph(commits);
    LaneIndex index;
    LaneBits busy = index.before(rows, rows.size() / 2);
    std::size_t cells = 0;
    for (std::size_t i = rows.size() / 2; i < rows.size() / 2 + 40 && i < rows.size(); ++i) {
      cells += lane_slice(rows[i], busy, 0, 60).cells.size();
      step_lanes(busy, rows[i]);
    }
    benchmark::DoNotOptimize(cells);
  }
}
BENCHMARK(BM_OctopusLayout)->Arg(1'000)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

// The octopus of `parents` parents laid out whole, with the snapshots of every row's lanes
// built: time and peak memory (the target: 20,000 parents within 100 MB).
int run_octopus(std::size_t parents) {
  const auto start = std::chrono::steady_clock::now();
  auto rows = build_graph(octopus(parents, 1));
  LaneIndex index;
  const LaneBits last = index.before(rows, rows.size());
  std::size_t stored = 0;
  for (const GraphRow& r : rows) stored += r.joins.size() + r.splits.size();
  std::printf("parents=%zu rows=%zu stored_lane_ids=%zu snapshots=%zu ms=%.1f peak_rss_kib=%ld\n", parents, rows.size(),
              stored, index.snapshots(),
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
              peak_rss_kib());
  return last.any(0, 1) ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto is = [&](const char* flag) { return argc >= 3 && std::strcmp(argv[1], flag) == 0; };
  if (argc == 2 && std::strcmp(argv[1], "--init") == 0) {
    ensure_init();  // the fixed start-up every process that uses libgit2 pays
    return 0;
  }
  if (is("--load") && (argc == 3 || argc == 4)) {
    return run_load(argv[2], argc == 4 ? std::max(1ul, std::strtoul(argv[3], nullptr, 10)) : 1);
  }
  if (is("--phases") && argc == 3) return run_phases(argv[2]);
  if (is("--octopus") && argc == 3) return run_octopus(std::strtoul(argv[2], nullptr, 10));
  if (is("--ids") && (argc == 3 || argc == 4)) {
    return run_ids(argv[2], argc == 4 ? std::strtoul(argv[3], nullptr, 10) : 500);
  }
  try {  // paths and threads report failures by throwing
    if (is("--quick") && argc == 3) return run_quick(argv[2]);
    if (is("--page") && argc == 5) return run_page(argv[2], argv[3], std::strtoul(argv[4], nullptr, 10));
    if (is("--search") && argc == 5) return run_search(argv[2], argv[3], argv[4]);
    if (is("--history") && argc == 4) return run_history(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  if (is("--detail") && argc == 4) return run_detail(argv[2], argv[3]);
  if (is("--range") && (argc == 5 || argc == 6)) {
    return run_range(argv[2], argv[3], argv[4], argc == 6 ? std::max(1ul, std::strtoul(argv[5], nullptr, 10)) : 1);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
