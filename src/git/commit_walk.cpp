#include "git/commit_walk.h"

#include <git2.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <queue>
#include <string_view>

#include "git/commit_text.h"
#include "git/libgit.h"
#include "git/mapped_file.h"
#include "git/pack_pages.h"

namespace quor::git {

namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kInfinite = std::numeric_limits<std::uint64_t>::max();
// The highest topological level the file format holds; deeper commits all share it.
constexpr std::uint64_t kLevelCap = (1U << 30) - 1;
// Graph entries at the top of the walk whose parents are checked against their objects: more
// than a screen, and cheap next to the rows' own reads of the same objects.
constexpr std::size_t kCheckedParents = 256;

bool oid_less(const git_oid& a, const git_oid& b) { return git_oid_cmp(&a, &b) < 0; }

std::vector<git_oid> read_shallow_file(git_repository* repo) {
  std::vector<git_oid> out;
  const char* common = git_repository_commondir(repo);
  if (!common) return out;
  auto file = MappedFile::open(std::string(common) + "shallow");  // regular files only
  if (!file) return out;
  std::string_view text(reinterpret_cast<const char*>(file->data()), file->size());
  while (!text.empty()) {
    auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    git_oid id;
    if (line.size() == GIT_OID_HEXSZ && git_oid_fromstrn(&id, line.data(), line.size()) == 0) { out.push_back(id); }
  }
  git_error_clear();
  std::sort(out.begin(), out.end(), oid_less);
  return out;
}

}  // namespace

// What the walker keeps in its fields, in a named namespace: a nested class of a public one
// must not hold types of an unnamed namespace.
namespace walk_detail {

struct Header {
  std::vector<git_oid> parents;
  std::int64_t time = 0;
};

// Parents and committer time from a raw commit object; false when it is not a commit.
bool parse_commit_header(std::string_view data, Header& out) {
  out.parents.clear();
  out.time = 0;
  auto take_line = [&data]() {
    auto nl = data.find('\n');
    std::string_view line = data.substr(0, nl);
    data.remove_prefix(nl == std::string_view::npos ? data.size() : nl + 1);
    return line;
  };
  std::string_view line = take_line();
  if (line.size() != 5 + GIT_OID_HEXSZ || line.substr(0, 5) != "tree ") return false;
  while (!data.empty()) {
    line = take_line();
    if (line.empty()) break;  // end of the header
    if (line.substr(0, 7) == "parent ") {
      git_oid id;
      if (line.size() != 7 + GIT_OID_HEXSZ || git_oid_fromstrn(&id, line.data() + 7, GIT_OID_HEXSZ) < 0) {
        return false;
      }
      out.parents.push_back(id);
    } else if (line.substr(0, 10) == "committer ") {
      out.time = signature_time(line);
    }
  }
  return true;
}

// Open addressing from commit id to node index; the ids live in the node table.
class OidIndex {
 public:
  template <class IdOf>
  std::uint32_t find(const git_oid& id, IdOf&& id_of) const {
    if (slots_.empty()) return kNone;
    for (std::size_t i = hash(id) & mask_;; i = (i + 1) & mask_) {
      if (slots_[i] == kNone) return kNone;
      if (git_oid_equal(&id_of(slots_[i]), &id)) return slots_[i];
    }
  }
  // `node` must not be present yet.
  template <class IdOf>
  void insert(const git_oid& id, std::uint32_t node, IdOf&& id_of) {
    if ((count_ + 1) * 2 > slots_.size()) grow(id_of);
    place(id, node);
    ++count_;
  }

 private:
  static std::size_t hash(const git_oid& id) {
    std::uint64_t h;
    std::memcpy(&h, id.id, sizeof h);  // ids are uniformly distributed already
    return static_cast<std::size_t>(h);
  }
  void place(const git_oid& id, std::uint32_t node) {
    std::size_t i = hash(id) & mask_;
    while (slots_[i] != kNone) i = (i + 1) & mask_;
    slots_[i] = node;
  }
  template <class IdOf>
  void grow(IdOf&& id_of) {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, kNone);
    mask_ = slots_.size() - 1;
    for (std::uint32_t n : old) {
      if (n != kNone) place(id_of(n), n);
    }
  }

  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

}  // namespace walk_detail

namespace {

thread_local std::size_t objects_read = 0;

}  // namespace

class HistoryWalk::Walker {
 public:
  enum class Outcome { Done, Failed, GraphBroken };

  Walker(git_odb* odb, const CommitGraphFile* graph, const HistorySources& sources)
      : odb_(odb), graph_(graph), sources_(sources) {
    if (graph_) {
      by_pos_.assign(graph_->size(), kNone);
      levels_ = !graph_->uses_corrected_dates();
    }
  }

  // Queues the tips and reads every commit outside the graph data.
  Outcome start(const std::vector<git_oid>& tips);
  // Appends up to `count` commits to `out.ids`.
  Outcome next(std::size_t count, WalkResult& out);
  bool exhausted() const { return tips_.empty() && ready_.empty(); }
  const std::optional<Error>& error() const { return error_; }
  void learned(std::vector<LearnedCommit>& out) const;

 private:
  struct Node {
    git_oid id;
    std::int64_t time = 0;
    std::uint64_t generation = kInfinite;
    std::uint32_t graph_pos = kNone;
    std::uint32_t first_parent = 0;  // into parent_links_
    std::uint32_t parent_count = 0;
    std::uint32_t indegree = 0;  // 0: not seen by the in-degree walk; 1: no child left
    std::uint32_t tip_seq = 0;   // a tip's place among the tips
    bool parsed = false;
    bool tip = false;
    bool queued = false;  // entered the ready queue
  };
  enum class Parse { Ok, Failed, GraphBroken };

  std::uint32_t node_for_oid(const git_oid& id);
  std::uint32_t node_for_pos(std::uint32_t pos);
  std::uint32_t add_node(const git_oid& id, std::uint32_t pos);
  Parse parse(std::uint32_t n);
  Parse fail(std::string message);
  Parse compute_indegrees(std::uint64_t cutoff);
  // Makes the child counts final for every commit of generation >= `generation`.
  Parse lower_cutoff(std::uint64_t generation);
  // Whether parent `p`'s generation lies below child `c`'s, as it must. Commits outside the
  // graph data (infinite) have no order to keep; topological levels stop growing at their cap.
  bool below(std::uint32_t p, std::uint32_t c) const {
    if (p == c) return false;
    const std::uint64_t pg = nodes_[p].generation;
    const std::uint64_t cg = nodes_[c].generation;
    if (cg == kInfinite) return true;
    return pg < cg || (pg == cg && levels_ && cg >= kLevelCap);
  }
  // Whether the graph's parents of `n` (in entry_) are those of its commit object; read for
  // the first graph entries the walk reads, so that a redirected edge cannot shape the first
  // screen.
  Parse check_parents(std::uint32_t n);
  void make_ready(std::uint32_t n, std::uint64_t seq) {
    nodes_[n].queued = true;
    ready_.push(Ready{nodes_[n].time, seq, n});
  }

  git_odb* odb_;
  const CommitGraphFile* graph_;
  const HistorySources& sources_;
  bool levels_ = false;      // generations are topological levels (capped), not dates
  std::size_t checked_ = 0;  // graph entries checked against their objects

  std::vector<Node> nodes_;
  std::vector<std::uint32_t> parent_links_;
  std::vector<std::uint32_t> by_pos_;  // graph position -> node
  walk_detail::OidIndex by_id_;        // nodes outside the graph
  std::optional<Error> error_;

  // In-degree queue: highest generation first.
  struct Pending {
    std::uint64_t generation;
    std::uint32_t node;
    bool operator<(const Pending& o) const { return generation < o.generation; }
  };
  std::priority_queue<Pending> pending_;
  // Ready queue: newest commit time first, then first come first served.
  struct Ready {
    std::int64_t time;
    std::uint64_t seq;
    std::uint32_t node;
    bool operator<(const Ready& o) const { return time != o.time ? time < o.time : seq > o.seq; }
  };
  std::priority_queue<Ready> ready_;
  // Tips whose child count is not final yet, in ready-queue order (their seq is their place
  // among the tips, as if they had all been queued first).
  std::priority_queue<Ready> tips_;
  std::uint64_t seq_ = 0;
  // Every commit of generation >= cutoff_ has been through the in-degree walk (once set).
  std::uint64_t cutoff_ = kInfinite;
  bool started_ = false;

  CommitGraphFile::Entry entry_;        // scratch
  walk_detail::Header header_;          // scratch
  std::vector<std::uint32_t> parents_;  // scratch
};

std::uint32_t HistoryWalk::Walker::add_node(const git_oid& id, std::uint32_t pos) {
  const auto n = static_cast<std::uint32_t>(nodes_.size());
  Node node;
  node.id = id;
  node.graph_pos = pos;
  nodes_.push_back(node);
  if (pos != kNone) {
    by_pos_[pos] = n;
  } else {
    by_id_.insert(id, n, [this](std::uint32_t i) -> const git_oid& { return nodes_[i].id; });
  }
  return n;
}

std::uint32_t HistoryWalk::Walker::node_for_pos(std::uint32_t pos) {
  if (by_pos_[pos] != kNone) return by_pos_[pos];
  git_oid id;
  git_oid_fromraw(&id, graph_->oid_at(pos));
  return add_node(id, pos);
}

std::uint32_t HistoryWalk::Walker::node_for_oid(const git_oid& id) {
  if (graph_) {
    if (auto pos = graph_->find(id.id)) return node_for_pos(*pos);
  }
  std::uint32_t n = by_id_.find(id, [this](std::uint32_t i) -> const git_oid& { return nodes_[i].id; });
  return n != kNone ? n : add_node(id, kNone);
}

HistoryWalk::Walker::Parse HistoryWalk::Walker::fail(std::string message) {
  if (!error_) error_ = Error{std::move(message)};
  return Parse::Failed;
}

HistoryWalk::Walker::Parse HistoryWalk::Walker::parse(std::uint32_t n) {
  if (nodes_[n].parsed) return Parse::Ok;
  parents_.clear();
  if (nodes_[n].graph_pos != kNone) {
    if (!graph_->read(nodes_[n].graph_pos, entry_)) return Parse::GraphBroken;
    if (checked_ < kCheckedParents) {
      ++checked_;
      if (Parse r = check_parents(n); r != Parse::Ok) return r;
    }
    for (std::uint32_t pos : entry_.parents) parents_.push_back(node_for_pos(pos));
    nodes_[n].time = static_cast<std::int64_t>(entry_.commit_time);  // 34 bits
    nodes_[n].generation = entry_.generation;
  } else {
    const git_oid id = nodes_[n].id;
    git_odb_object* raw = nullptr;
    if (git_odb_read(&raw, odb_, &id) < 0) return fail(last_error().message);
    GitPtr<git_odb_object, git_odb_object_free> obj(raw);
    // A walk without graph data reads every commit: what it leaves resident is bounded as it
    // goes, not only when it ends.
    if (++objects_read % 4096 == 0) release_pack_pages();
    auto hex = [&id] {
      char buf[GIT_OID_HEXSZ + 1];
      git_oid_tostr(buf, sizeof buf, &id);
      return std::string(buf);
    };
    if (git_odb_object_type(obj.get()) != GIT_OBJECT_COMMIT) { return fail("object " + hex() + " is not a commit"); }
    std::string_view data(static_cast<const char*>(git_odb_object_data(obj.get())), git_odb_object_size(obj.get()));
    if (!parse_commit_header(data, header_)) return fail("commit " + hex() + " is malformed");
    nodes_[n].time = header_.time;
    if (!sources_.is_shallow(id)) {
      for (const git_oid& p : header_.parents) parents_.push_back(node_for_oid(p));
    }
  }
  Node& node = nodes_[n];  // valid again: no nodes are added from here on
  node.first_parent = static_cast<std::uint32_t>(parent_links_.size());
  node.parent_count = static_cast<std::uint32_t>(parents_.size());
  parent_links_.insert(parent_links_.end(), parents_.begin(), parents_.end());
  node.parsed = true;
  return Parse::Ok;
}

HistoryWalk::Walker::Parse HistoryWalk::Walker::compute_indegrees(std::uint64_t cutoff) {
  while (!pending_.empty() && pending_.top().generation >= cutoff) {
    const std::uint32_t c = pending_.top().node;
    pending_.pop();
    for (std::uint32_t i = 0; i < nodes_[c].parent_count; ++i) {
      const std::uint32_t p = parent_links_[nodes_[c].first_parent + i];
      if (nodes_[p].indegree != 0) {
        // Already queued means a child turned up after its parent was given out: only a
        // generation lying in the file can do that.
        if (nodes_[p].queued) return Parse::GraphBroken;
        ++nodes_[p].indegree;
        if (!below(p, c)) return Parse::GraphBroken;
        continue;
      }
      nodes_[p].indegree = 2;
      if (Parse r = parse(p); r != Parse::Ok) return r;
      // A parent at or above its child (itself, in a cycle) breaks the ordering the walk
      // relies on: such a commit would wait for itself and hide everything below it.
      if (!below(p, c)) return Parse::GraphBroken;
      pending_.push(Pending{nodes_[p].generation, p});
    }
  }
  return Parse::Ok;
}

HistoryWalk::Walker::Parse HistoryWalk::Walker::lower_cutoff(std::uint64_t generation) {
  if (started_ && generation >= cutoff_) return Parse::Ok;
  started_ = true;
  cutoff_ = generation;
  return compute_indegrees(cutoff_);
}

HistoryWalk::Walker::Outcome HistoryWalk::Walker::start(const std::vector<git_oid>& tips) {
  auto outcome = [](Parse r) {
    return r == Parse::GraphBroken ? Outcome::GraphBroken : r == Parse::Ok ? Outcome::Done : Outcome::Failed;
  };
  std::uint64_t newest_generation = 0;
  for (const git_oid& id : tips) {
    const std::uint32_t n = node_for_oid(id);
    if (nodes_[n].tip) continue;
    Parse r = parse(n);
    if (r == Parse::GraphBroken) return outcome(r);
    if (r == Parse::Failed) continue;  // an unreadable tip is left out
    Node& node = nodes_[n];
    node.tip = true;
    node.indegree = 1;
    node.tip_seq = static_cast<std::uint32_t>(seq_++);
    pending_.push(Pending{node.generation, n});
    tips_.push(Ready{node.time, node.tip_seq, n});
    newest_generation = std::max(newest_generation, node.generation);
  }
  if (tips_.empty()) return Outcome::Done;
  // Old tips (a branch left behind years ago) are only counted when their turn could come:
  // counting them all up front would walk most of the history.
  return outcome(lower_cutoff(newest_generation));
}

HistoryWalk::Walker::Outcome HistoryWalk::Walker::next(std::size_t count, WalkResult& out) {
  auto outcome = [&](Parse r) {
    out.error = error_;
    return r == Parse::GraphBroken ? Outcome::GraphBroken : r == Parse::Ok ? Outcome::Done : Outcome::Failed;
  };
  for (std::size_t given = 0; given < count; ++given) {
    while (!tips_.empty() && (ready_.empty() || ready_.top() < tips_.top())) {
      const std::uint32_t t = tips_.top().node;
      tips_.pop();
      if (Parse r = lower_cutoff(nodes_[t].generation); r != Parse::Ok) return outcome(r);
      // With children left, the last of them to go queues it.
      if (!nodes_[t].queued && nodes_[t].indegree == 1) make_ready(t, nodes_[t].tip_seq);
    }
    if (ready_.empty()) break;
    const std::uint32_t c = ready_.top().node;
    ready_.pop();
    out.ids.push_back(nodes_[c].id);
    for (std::uint32_t i = 0; i < nodes_[c].parent_count; ++i) {
      const std::uint32_t p = parent_links_[nodes_[c].first_parent + i];
      if (Parse r = lower_cutoff(nodes_[p].generation); r != Parse::Ok) return outcome(r);
      // Every child of p has been counted by now, c included, unless the file lied.
      if (nodes_[p].indegree < 2) return outcome(Parse::GraphBroken);
      if (--nodes_[p].indegree == 1) make_ready(p, seq_++);
    }
  }
  return outcome(Parse::Ok);
}

HistoryWalk::Walker::Parse HistoryWalk::Walker::check_parents(std::uint32_t n) {
  git_odb_object* raw = nullptr;
  if (git_odb_read(&raw, odb_, &nodes_[n].id) < 0) {
    // A commit whose object is gone is left out of the rows, as without this check: nothing
    // there contradicts the graph.
    git_error_clear();
    return Parse::Ok;
  }
  GitPtr<git_odb_object, git_odb_object_free> obj(raw);
  if (git_odb_object_type(obj.get()) != GIT_OBJECT_COMMIT ||
      !parse_commit_header(
          std::string_view(static_cast<const char*>(git_odb_object_data(obj.get())), git_odb_object_size(obj.get())),
          header_)) {
    return Parse::GraphBroken;
  }
  if (header_.parents.size() != entry_.parents.size()) return Parse::GraphBroken;
  for (std::size_t i = 0; i < entry_.parents.size(); ++i) {
    if (entry_.parents[i] >= graph_->size() ||
        std::memcmp(header_.parents[i].id, graph_->oid_at(entry_.parents[i]), kOidRawSize) != 0) {
      return Parse::GraphBroken;
    }
  }
  return Parse::Ok;
}

void HistoryWalk::Walker::learned(std::vector<LearnedCommit>& out) const {
  for (const Node& n : nodes_) {
    if (n.graph_pos != kNone || !n.parsed) continue;
    LearnedCommit c;
    c.id = n.id;
    c.time = n.time;
    for (std::uint32_t i = 0; i < n.parent_count; ++i)
      c.parents.push_back(nodes_[parent_links_[n.first_parent + i]].id);
    out.push_back(std::move(c));
  }
}

namespace {

// A commit's header read from its object, for graph_covers.
bool read_header(git_odb* odb, const git_oid& id, walk_detail::Header& out) {
  git_odb_object* raw = nullptr;
  if (git_odb_read(&raw, odb, &id) < 0) {
    git_error_clear();
    return false;
  }
  GitPtr<git_odb_object, git_odb_object_free> obj(raw);
  ++objects_read;
  return git_odb_object_type(obj.get()) == GIT_OBJECT_COMMIT &&
         parse_commit_header(
             std::string_view(static_cast<const char*>(git_odb_object_data(obj.get())), git_odb_object_size(obj.get())),
             out);
}

}  // namespace

HistorySources::HistorySources(git_repository* repo, const std::filesystem::path& cache_dir) {
  shallow_ = read_shallow_file(repo);
  if (!shallow_.empty()) return;
  const char* common = git_repository_commondir(repo);
  if (!common) return;
  graph_ = CommitGraphFile::load(std::string(common) + "objects");
  if (graph_ || cache_dir.empty()) return;
  std::error_code ec;
  std::string owner = std::filesystem::weakly_canonical(common, ec).string();
  while (owner.size() > 1 && owner.back() == '/') owner.pop_back();
  if (ec || owner.empty()) return;
  const char* workdir = git_repository_workdir(repo);
  cache_file_ = history_cache_file(cache_dir, owner, workdir ? workdir : "");
  if (cache_file_.empty()) return;
  cache_owner_ = std::move(owner);
  graph_ = load_history_cache(cache_file_, cache_owner_);
  graph_is_cache_ = graph_.has_value();
}

bool is_shallow_boundary(git_repository* repo, const git_oid& id) {
  const std::vector<git_oid> shallow = read_shallow_file(repo);
  return std::binary_search(shallow.begin(), shallow.end(), id, oid_less);
}

bool HistorySources::is_shallow(const git_oid& id) const {
  return std::binary_search(shallow_.begin(), shallow_.end(), id, oid_less);
}

bool HistorySources::known_commit(const git_oid& id) const { return graph_ && graph_->find(id.id).has_value(); }

HistoryWalk::HistoryWalk(git_repository* repo, const HistorySources& sources, std::vector<git_oid> tips)
    : sources_(sources), tips_(std::move(tips)) {
  git_odb* raw = nullptr;
  if (git_repository_odb(&raw, repo) < 0) {
    error_ = last_error();
    finished_ = true;
    return;
  }
  odb_.reset(raw);
  walker_ = std::make_unique<Walker>(odb_.get(), sources_.graph(), sources_);
}

HistoryWalk::~HistoryWalk() = default;

void HistoryWalk::restart_without_graph() {
  graph_dropped_ = true;
  walker_ = std::make_unique<Walker>(odb_.get(), nullptr, sources_);
  if (walker_->start(tips_) == Walker::Outcome::Failed) {
    finished_ = true;
    error_ = walker_->error();
    return;
  }
  // The walk goes on from the objects, leaving out what was given already: the lie may have
  // put into those pages commits the true order gives later, so they are skipped by id, not
  // by count.
  std::sort(given_.begin(), given_.end(), oid_less);
}

void HistoryWalk::next(std::size_t n, WalkResult& out) {
  if (!finished_ && !started_) {
    started_ = true;
    Walker::Outcome r = walker_->start(tips_);
    if (r == Walker::Outcome::GraphBroken) {
      restart_without_graph();
    } else if (r == Walker::Outcome::Failed) {
      finished_ = true;
      error_ = walker_->error();
    }
    if (n == 0 && walker_->error()) out.error = walker_->error();
  }
  while (!finished_ && n > 0) {
    WalkResult step;
    Walker::Outcome r = walker_->next(n, step);
    if (r == Walker::Outcome::GraphBroken && !graph_dropped_) {
      restart_without_graph();  // the file lied somewhere: the objects tell the truth
      continue;
    }
    std::size_t kept = 0;
    for (const git_oid& id : step.ids) {
      if (graph_dropped_ && std::binary_search(given_.begin(), given_.end(), id, oid_less)) continue;
      if (!graph_dropped_ && sources_.graph()) given_.push_back(id);
      out.ids.push_back(id);
      ++kept;
    }
    if (step.error) out.error = step.error;  // also an unreadable tip left out
    position_ += kept;
    n -= kept;
    if (r != Walker::Outcome::Done) {
      finished_ = true;
      error_ = step.error ? step.error : Error{"the history is inconsistent"};
    } else if (walker_->exhausted()) {
      finished_ = true;
    }
    // Short only when commits given before a restart were left out: the page is filled.
  }
  if (error_) out.error = error_;
}

std::vector<LearnedCommit> HistoryWalk::learned() const {
  std::vector<LearnedCommit> out;
  if (walker_ && started_ && !error_) walker_->learned(out);
  return out;
}

bool graph_covers(git_repository* repo, const HistorySources& sources, const std::vector<git_oid>& tips,
                  std::size_t budget) {
  const CommitGraphFile* graph = sources.graph();
  if (!graph) return false;
  git_odb* raw = nullptr;
  if (git_repository_odb(&raw, repo) < 0) {
    git_error_clear();
    return false;
  }
  GitPtr<git_odb, git_odb_free> odb(raw);
  std::vector<git_oid> todo;
  std::vector<git_oid> seen;  // small: at most `budget` + the tips
  auto visit = [&](const git_oid& id) {
    if (graph->find(id.id)) return;
    if (std::find_if(seen.begin(), seen.end(), [&id](const git_oid& s) { return git_oid_equal(&s, &id); }) !=
        seen.end()) {
      return;
    }
    seen.push_back(id);
    todo.push_back(id);
  };
  for (const git_oid& t : tips) visit(t);
  walk_detail::Header header;
  std::size_t read = 0;
  while (!todo.empty()) {
    if (++read > budget) return false;
    const git_oid id = todo.back();
    todo.pop_back();
    if (!read_header(odb.get(), id, header)) continue;  // the walk reports it
    if (sources.is_shallow(id)) continue;
    for (const git_oid& p : header.parents) visit(p);
  }
  return true;
}

std::size_t commit_objects_read_on_this_thread() { return objects_read; }

WalkResult walk_commits(git_repository* repo, const HistorySources& sources, const std::vector<git_oid>& tips,
                        std::size_t limit) {
  WalkResult out;
  out.ids.reserve(std::min<std::size_t>(limit, 256));
  HistoryWalk walk(repo, sources, tips);
  walk.next(limit, out);
  return out;
}

}  // namespace quor::git
