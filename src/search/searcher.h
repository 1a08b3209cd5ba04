// The literal content searcher: finds a query in the lines of files, one file at a time
// (FileSearcher) or over a stream of files on several threads (search_files).
//
// Matching. The query is a literal: no character has a pattern meaning. Smart case: the match
// ignores case (Unicode simple case folding, so "k" also finds U+212A KELVIN SIGN and "s"
// finds U+017F LONG S) unless the query has an upper-case letter. Exact queries and ASCII
// caseless ones run on a vectorised two-byte prefilter (searcher_literal.h); caseless queries
// with other letters, or made only of k and s, run on PCRE2 with JIT in literal mode.
//
// Reading. A file is opened so that opening cannot block (non-blocking, no following of a
// final symbolic link) and only searched when fstat says it is a regular file: FIFOs,
// devices and sockets are never read. It is read with read() in 64 KiB blocks, never mapped
// (a file truncated by another process would raise SIGBUS in a mapping). Each block's
// complete lines are searched as one piece of memory, so the matcher runs over whole blocks
// and lines are only cut out where a match lands:
//
//   block:  [ line\n line\n ... line\n | partial line ]
//             searched in one pass       moved to the front, completed by the next read
//
// Lines. A line feed ends a line; a carriage return right before it is not part of the
// line. A line gives at most one hit, for its first match; a line that is not valid UTF-8
// gives none. A NUL byte ends the file there (binary data follows), and a NUL in the first
// block means the file is binary: no hits at all. Memory per searcher is bounded: a line
// that has not ended after kMaxLineBytes is searched in pieces as it streams past, and its
// hit comes with the piece it was found in as its text (the search goes on after it).
// Cancellation is checked after every block, so a huge file does not hold back the next
// search.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/result.h"

namespace quor::search {

inline constexpr std::size_t kReadChunk = 64 * 1024;
inline constexpr std::size_t kMaxLineBytes = 1024 * 1024;
// Hit texts keep this many characters (code points) of their line.
inline constexpr std::size_t kHitTextChars = 250;

// A non-owning reference to a callable, for callbacks that are only used during the call.
template <class Sig>
class FunctionRef;
template <class R, class... A>
class FunctionRef<R(A...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
  FunctionRef(F&& f)  // NOLINT: implicit by design, like a function pointer
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))), call_([](void* o, A... a) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...);
        }) {}
  R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

 private:
  void* obj_;
  R (*call_)(void*, A...);
};

// Byte offsets [start, end).
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

class Matcher {
 public:
  // Auto picks the fastest engine that gives the same answers; General always uses PCRE2
  // (tests compare the two).
  enum class Engine { Auto, General };

  // Fails for an empty query and for one that is not valid UTF-8.
  static Result<Matcher> build(std::string_view query, Engine engine = Engine::Auto);

  // True when the query has no upper-case letter.
  bool caseless() const;
  // No match is longer than this many bytes.
  std::size_t longest_match() const;
  // The leftmost match lying wholly inside hay[from, hay.size()), in offsets of `hay`.
  // Safe to call from several threads at once.
  std::optional<ByteRange> find(std::string_view hay, std::size_t from = 0) const;

 private:
  struct Impl;
  explicit Matcher(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

// One matching line, valid for the duration of the sink call.
struct LineMatch {
  std::uint64_t line_number = 0;  // one-based
  std::string_view line;          // without its line feed (and the carriage return before it)
  ByteRange match;                // the line's first match, offsets in `line`; for a line over
                                  // kMaxLineBytes, `line` may be only its beginning (or a piece
                                  // holding the match) and the match may lie past its end
};

// Receives each matching line of a file in order; returns false to stop that file.
using LineSink = FunctionRef<bool(const LineMatch&)>;

enum class FileOutcome {
  Searched,    // read to its end (or to a NUL after the first block)
  Stopped,     // the sink returned false
  Cancelled,   // a cancellation flag was set; the file was left part-way
  Binary,      // a NUL byte in the first block: no hits
  NotRegular,  // not a regular file (FIFO, device, socket, directory, symbolic link)
  Error,       // could not be opened or read
};

// Up to two flags, either of which cancels (the caller's and a driver's own).
struct CancelFlags {
  const std::atomic<bool>* first = nullptr;
  const std::atomic<bool>* second = nullptr;
  bool requested() const {
    return (first && first->load(std::memory_order_relaxed)) || (second && second->load(std::memory_order_relaxed));
  }
};

// Searches files one after the other, reusing one read buffer (at most kMaxLineBytes plus
// one block). One per thread.
class FileSearcher {
 public:
  explicit FileSearcher(Matcher matcher);
  FileSearcher(FileSearcher&&) noexcept;
  FileSearcher& operator=(FileSearcher&&) noexcept;
  ~FileSearcher();

  FileOutcome search(const char* path, LineSink sink, CancelFlags cancel = {});

 private:
  Matcher matcher_;
  std::unique_ptr<char[]> buf_;
  std::size_t cap_ = 0;
};

// The first `max_chars` characters of `line` (valid UTF-8), or all of it when shorter.
std::string_view truncate_line(std::string_view line, std::size_t max_chars = kHitTextChars);

// A matching line as it is listed: cut to kHitTextChars characters, the match clipped to the
// cut text, and both ends 0 when the match starts beyond it.
struct HitText {
  std::string text;
  std::size_t match_start = 0;
  std::size_t match_end = 0;
};
HitText cut_hit(const LineMatch& m);

// ---- Searching many files ------------------------------------------------------------
//
// The files come from a source that may call its visitor from several threads at once (the
// directory walker does); each call searches its file right there, with a FileSearcher
// taken from a small pool, so the source's threads are the searching threads and no file
// list or queue builds up. A global count of hits enforces max_hits across threads: the hit
// past the limit sets a shared stop flag that ends the file being searched on every thread
// (checked after each block) and the source (the visitor answers false).

// A file to search: `path` opens it and is NUL-terminated (path.data()[path.size()] == 0);
// `rel_path` names it in hits.
struct FileRef {
  std::string_view path;
  std::string_view rel_path;
};
// Returns false to stop the source.
using FileVisitor = FunctionRef<bool(const FileRef&)>;
// Calls the visitor once per candidate file, possibly from several threads at once, until
// the files run out or the visitor returns false.
using FileSource = std::function<void(FileVisitor)>;

struct Hit {
  std::string path;               // the file's rel_path
  std::uint64_t line_number = 0;  // one-based
  std::string text;               // see HitText
  std::size_t match_start = 0;
  std::size_t match_end = 0;
};

struct TreeSearchOptions {
  std::string query;
  std::size_t max_hits = 1000;  // 0: no limit
  std::size_t batch_size = 50;
  const std::atomic<bool>* cancel = nullptr;
  unsigned threads = 0;  // search_tree: walking and searching threads; 0: one per core
};

struct TreeSearchSummary {
  bool truncated = false;  // a matching line beyond max_hits was found; everything stopped
  bool cancelled = false;  // the cancel flag ended the search early
  std::uint64_t hits = 0;
  std::uint64_t files = 0;  // regular files searched (whatever the outcome)
};

// Receives batches of at most batch_size hits. Calls are serialised (never concurrent); a
// file's hits arrive in line order, and each file with hits ends its batch, so results
// stream in while the search runs. Files are searched concurrently, in no defined order.
using BatchSink = std::function<void(std::vector<Hit>&&)>;

// Searches every file of `source` for `options.query` (`threads` is the source's business).
// An empty query searches nothing; a query the matcher cannot take is an error.
Result<TreeSearchSummary> search_files(const FileSource& source, const TreeSearchOptions& options,
                                       const BatchSink& sink);

// search_files over the ignore-aware walk of `root` (hidden files included, ".git" skipped,
// links not followed), on `options.threads` threads. An error also when the root cannot be
// read as a folder.
Result<TreeSearchSummary> search_tree(const std::filesystem::path& root, const TreeSearchOptions& options,
                                      const BatchSink& sink);

}  // namespace quor::search
