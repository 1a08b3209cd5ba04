/*
 * Runs one content search over the files a FileSource offers and reports them to the sink in
 * batches. The query is compiled into a Matcher once, and the per-file visitor may run on several
 * threads at once. Each visit borrows a FileSearcher from a shared pool, collects its matching
 * lines into batches of batch_size, and returns the searcher to the pool. A shared counter
 * enforces max_hits: the claim past the limit sets halt, which travels in CancelFlags next to the
 * caller's cancel flag. The summary then tells a search truncated by the limit apart from one the
 * caller cancelled.
 */
#include <algorithm>
#include <mutex>

#include "search/searcher.h"

namespace quor::search {
namespace {

// FileSearchers (each with its read buffer) lent to whichever thread is visiting a file.
class SearcherPool {
 public:
  explicit SearcherPool(Matcher matcher) : matcher_(std::move(matcher)) {}

  // An idle searcher is reused when there is one; otherwise a new one is built after the lock is
  // released, so the pool grows to as many searchers as are in use at once.
  std::unique_ptr<FileSearcher> take() {
    {
      std::lock_guard l(mu_);
      if (!idle_.empty()) {
        auto s = std::move(idle_.back());
        idle_.pop_back();
        return s;
      }
    }
    return std::make_unique<FileSearcher>(matcher_);
  }
  void give_back(std::unique_ptr<FileSearcher> s) {
    std::lock_guard l(mu_);
    idle_.push_back(std::move(s));
  }

 private:
  Matcher matcher_;
  std::mutex mu_;
  std::vector<std::unique_ptr<FileSearcher>> idle_;
};

}  // namespace

Result<TreeSearchSummary> search_files(const FileSource& source, const TreeSearchOptions& options,
                                       const BatchSink& sink) {
  TreeSearchSummary summary;
  // An empty query succeeds with an all-zero summary and visits no file.
  if (options.query.empty()) return summary;
  Result<Matcher> matcher = Matcher::build(options.query);
  if (!matcher) return matcher.error();

  SearcherPool pool(*matcher);
  // A batch_size of 0 is treated as 1.
  const std::size_t batch_size = std::max<std::size_t>(options.batch_size, 1);
  std::atomic<bool> halt{false};  // the hit limit was passed
  std::atomic<bool> saw_cancel{false};
  std::atomic<std::uint64_t> matched{0};  // matching lines claimed, past the limit too
  std::atomic<std::uint64_t> files{0};
  std::mutex sink_mu;
  const CancelFlags flags{options.cancel, &halt};

  auto deliver = [&](std::vector<Hit>& batch) {
    if (batch.empty()) return;
    // The mutex keeps the sink from ever being entered by two visitors at once.
    std::lock_guard l(sink_mu);
    sink(std::move(batch));
    // The moved-from vector is cleared so the same batch can be refilled.
    batch.clear();
  };

  // Whether the source should go on; notes a cancellation that is not the hit limit's.
  auto keep_going = [&] {
    if (!flags.requested()) return true;
    // A stop request seen while halt is unset is recorded as the caller's cancellation.
    if (!halt.load(std::memory_order_relaxed)) saw_cancel.store(true, std::memory_order_relaxed);
    return false;
  };

  auto visit = [&](const FileRef& f) {
    if (!keep_going()) return false;
    std::unique_ptr<FileSearcher> searcher = pool.take();
    std::vector<Hit> batch;
    auto on_line = [&](const LineMatch& m) {
      // fetch_add returns the count before this claim: with max_hits 3, claims 0, 1 and 2 are kept
      // and claim 3 sets halt. Later claims keep counting, which is why the total is clamped
      // below.
      std::uint64_t n = matched.fetch_add(1, std::memory_order_relaxed);
      if (options.max_hits != 0 && n >= options.max_hits) {
        halt.store(true, std::memory_order_relaxed);
        return false;
      }
      HitText t = cut_hit(m);
      // Reserving only on the first hit means a file without matches allocates nothing.
      if (batch.capacity() == 0) batch.reserve(batch_size);
      batch.push_back(Hit{std::string(f.rel_path), m.line_number, std::move(t.text), t.match_start, t.match_end});
      if (batch.size() >= batch_size) deliver(batch);
      return true;
    };
    FileOutcome outcome = searcher->search(f.path.data(), on_line, flags);
    pool.give_back(std::move(searcher));
    deliver(batch);
    // Files that are not regular and files that failed are left out of the file count.
    if (outcome != FileOutcome::NotRegular && outcome != FileOutcome::Error)
      files.fetch_add(1, std::memory_order_relaxed);
    return keep_going();
  };
  source(visit);

  summary.truncated = halt.load();
  // A cancellation that coincides with the hit limit is reported only as truncated.
  summary.cancelled = saw_cancel.load() && !summary.truncated;
  std::uint64_t n = matched.load();
  // For example, with max_hits 3 and seven claims racing in, matched is 7 and hits is 3.
  summary.hits = options.max_hits != 0 ? std::min<std::uint64_t>(n, options.max_hits) : n;
  summary.files = files.load();
  return summary;
}

}  // namespace quor::search
