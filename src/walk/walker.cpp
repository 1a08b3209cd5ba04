#include "walk/walker.h"

#include <algorithm>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

#include "walk/dir_reader.h"
#include "walk/rules.h"

namespace quor::walk {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kMaxThreads = 64;

struct Work {
  std::string abs;  // the root as given, then "/" and the folder's relative path
  Rules rules;
};

struct Context {
  std::string root;        // as given, trailing slashes removed (except for "/")
  std::size_t rel_offset;  // where the relative path starts in an entry's `abs`
  bool hidden = true;
  const std::atomic<bool>* cancel = nullptr;
  std::shared_ptr<const IgnoreFile> global_file;
  std::atomic<bool> stopped{false};    // a visitor said stop
  std::atomic<bool> cancelled{false};  // the caller's flag was seen

  bool should_end() {
    if (cancel && cancel->load(std::memory_order_relaxed)) {
      cancelled.store(true, std::memory_order_relaxed);
      return true;
    }
    return stopped.load(std::memory_order_relaxed) || cancelled.load(std::memory_order_relaxed);
  }
};

// What each thread keeps between folders, so that entries cost no allocation of their own.
struct Scratch {
  DirListing listing;
  std::string path;
  std::string match;
  std::vector<Work> children;
};

// Folders waiting to be read, shared by the threads. Depth first: the newest folder is taken
// first, which keeps the stack short. The walk is over when the stack is empty and no thread
// is reading a folder (which could still add some).
class WorkStack {
 public:
  bool take(Work& out) {
    std::unique_lock l(mu_);
    for (;;) {
      if (over_) return false;
      if (!items_.empty()) {
        out = std::move(items_.back());
        items_.pop_back();
        ++busy_;
        return true;
      }
      if (busy_ == 0) {
        over_ = true;
        cv_.notify_all();
        return false;
      }
      ++idle_;
      cv_.wait(l);
      --idle_;
    }
  }

  // Adds the children of a folder and marks that folder done.
  void finish(std::vector<Work>& children, bool from_take = true) {
    std::unique_lock l(mu_);
    for (Work& w : children) items_.push_back(std::move(w));
    if (from_take) --busy_;
    const bool wake = idle_ > 0 && (!children.empty() || busy_ == 0);
    l.unlock();
    children.clear();
    if (wake) cv_.notify_all();
  }

  void halt() {
    {
      std::lock_guard l(mu_);
      over_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Work> items_;
  std::size_t busy_ = 0;
  std::size_t idle_ = 0;
  bool over_ = false;
};

// Reads one folder: its own ignore files first, then every entry against the rules. Kept
// files go to the sink, kept folders to `me.children`. False when the folder could not be
// read (only the root's failure matters to the caller).
template <class Sink>
bool visit_folder(Context& cx, const Work& w, Scratch& me, Sink& sink) {
  const bool is_root = w.abs.size() == cx.root.size();
  // The root may be given as a link to a folder; nothing below it is ever followed.
  const bool read = read_dir(w.abs, me.listing, is_root);
  const std::string_view rel = is_root ? std::string_view{} : std::string_view(w.abs).substr(cx.rel_offset);

  bool has_git = false, has_gitignore = false, has_ignore = false;
  for (const auto& it : me.listing.items) {
    const std::string_view name = me.listing.name(it);
    if (name.size() < 4 || name[0] != '.') continue;
    if (name == ".git") has_git = true;
    if (it.kind != EntryKind::File) continue;
    if (name == ".gitignore") has_gitignore = true;
    if (name == ".ignore") has_ignore = true;
  }

  Rules rules = w.rules;
  auto load = [&w](std::string_view file) -> std::shared_ptr<const IgnoreFile> {
    std::string path = w.abs;
    if (path.back() != '/') path += '/';
    path += file;
    auto f = IgnoreFile::load(path);
    if (!f || f->empty()) return nullptr;
    return std::make_shared<const IgnoreFile>(std::move(*f));
  };
  if (has_git && !is_root) {
    // A repository inside the walk: git sees it on its own, so the outer repository's
    // rules stop here and its own begin.
    rules.gitignore = nullptr;
    rules.git = git_rules(fs::path(w.abs), std::string(rel), false, cx.global_file);
  }
  if (has_gitignore && rules.git) {
    rules.gitignore = push_layer(load(".gitignore"), std::string(rel), false, rules.gitignore);
  }
  if (has_ignore) { rules.dot_ignore = push_layer(load(".ignore"), std::string(rel), false, rules.dot_ignore); }

  me.path.assign(w.abs);
  if (me.path.back() != '/') me.path += '/';
  const std::size_t dir_len = me.path.size();
  for (const auto& it : me.listing.items) {
    if (cx.should_end()) return read;
    if (it.kind != EntryKind::File && it.kind != EntryKind::Dir) continue;
    const std::string_view name = me.listing.name(it);
    if (name[0] == '.' && (name == ".git" || !cx.hidden)) continue;
    me.path.resize(dir_len);
    me.path += name;
    const std::string_view entry_rel = std::string_view(me.path).substr(cx.rel_offset);
    const bool is_dir = it.kind == EntryKind::Dir;
    if (decide(rules, entry_rel, is_dir, me.match) == Match::Ignore) continue;
    if (is_dir) {
      me.children.push_back(Work{me.path, rules});
    } else if (!sink.file(me.path, entry_rel)) {
      cx.stopped.store(true, std::memory_order_relaxed);
      return read;
    }
  }
  return read;
}

template <class Sink>
void work_loop(Context& cx, WorkStack& stack, Scratch& me, Sink& sink) {
  Work w;
  while (stack.take(w)) {
    if (!cx.should_end()) visit_folder(cx, w, me, sink);
    if (cx.should_end()) {
      me.children.clear();
      stack.halt();
    }
    stack.finish(me.children);
  }
}

// Runs the walk with one sink per thread (`sinks` decides the thread count). `done(sink)` is
// called on each thread once its share of the walk is over.
template <class Sink, class Done>
Result<WalkEnd> run(const WalkOptions& o, std::vector<Sink>& sinks, Done done) {
  Context cx;
  cx.root = o.root.native();
  while (cx.root.size() > 1 && cx.root.back() == '/') cx.root.pop_back();
  if (cx.root.empty()) return Error{"no folder to walk"};
  cx.rel_offset = cx.root == "/" ? 1 : cx.root.size() + 1;
  cx.hidden = o.hidden;
  cx.cancel = o.cancel;

  std::error_code ec;
  fs::path canonical = fs::weakly_canonical(fs::absolute(o.root, ec), ec);
  if (ec || canonical.empty()) canonical = fs::absolute(o.root, ec);
  RootRules root_rules = rules_for_root(canonical);
  cx.global_file = root_rules.global_file;

  // The root is read on this thread first: its failure is the walk's error, and a tree with
  // no sub-folders never starts a thread.
  Scratch first;
  Work root{cx.root, std::move(root_rules.rules)};
  if (!visit_folder(cx, root, first, sinks[0]) && first.listing.items.empty()) {
    return Error{"cannot read folder " + cx.root};
  }

  WorkStack stack;
  stack.finish(first.children, false);
  std::vector<std::thread> threads;
  if (!cx.should_end()) {
    for (std::size_t i = 1; i < sinks.size(); ++i) {
      try {
        threads.emplace_back([&cx, &stack, &sinks, &done, i] {
          Scratch me;
          work_loop(cx, stack, me, sinks[i]);
          done(sinks[i]);
        });
      } catch (const std::system_error&) {
        break;  // fewer threads: the ones running (this one at least) share the work
      }
    }
    work_loop(cx, stack, first, sinks[0]);
  }
  done(sinks[0]);
  for (auto& t : threads) t.join();

  if (cx.cancelled.load()) return WalkEnd::Cancelled;
  if (cx.stopped.load()) return WalkEnd::Stopped;
  return WalkEnd::Finished;
}

std::size_t thread_count(const WalkOptions& o) {
  unsigned n = o.threads ? o.threads : std::thread::hardware_concurrency();
  return std::clamp(n, 1u, kMaxThreads);
}

struct ListSink {
  std::vector<std::string> files;
  bool file(const std::string&, std::string_view rel) {
    files.emplace_back(rel);
    return true;
  }
};

struct VisitSink {
  const std::function<bool(const WalkedFile&)>* visitor;
  bool file(const std::string& path, std::string_view rel) { return (*visitor)({path, rel}); }
};

}  // namespace

Result<std::vector<std::string>> list_files(const WalkOptions& options) {
  std::vector<ListSink> sinks(thread_count(options));
  // Each thread sorts its own share as it ends, so the sort runs in parallel too; the shares
  // are then merged.
  auto end = run(options, sinks, [](ListSink& s) { std::sort(s.files.begin(), s.files.end()); });
  if (!end) return end.error();
  if (*end == WalkEnd::Cancelled) return Error{"cancelled"};
  std::vector<std::string> all = std::move(sinks[0].files);
  for (std::size_t i = 1; i < sinks.size(); ++i) {
    std::vector<std::string>& more = sinks[i].files;
    if (more.empty()) continue;
    std::vector<std::string> merged;
    merged.reserve(all.size() + more.size());
    std::merge(std::make_move_iterator(all.begin()), std::make_move_iterator(all.end()),
               std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()), std::back_inserter(merged));
    all = std::move(merged);
  }
  return all;
}

Result<WalkEnd> walk(const WalkOptions& options, const std::function<bool(const WalkedFile&)>& visitor) {
  std::vector<VisitSink> sinks(thread_count(options), VisitSink{&visitor});
  return run(options, sinks, [](VisitSink&) {});
}

}  // namespace quor::walk
