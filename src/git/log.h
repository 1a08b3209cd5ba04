// The commit log and the references of a repository, as the history view shows them.
//
// `GitRepo::list_commits` gives up to `limit` commits reachable from every branch, remote
// branch, tag and HEAD, newest first in a topological order: no commit comes before any of
// its children, and otherwise the newer commit time comes first (ties: the commit that
// became ready first). The walk is our own, not libgit2's: libgit2's topological sort visits
// every reachable commit before yielding the first, and it cannot walk shallow clones. With a
// commit-graph file the walk is incremental (it reads about as many commits as it yields);
// without one it reads every reachable commit header once. Both give the same order. See
// commit_walk.h.
//
// A shallow clone's boundary commits (listed in the repository's "shallow" file) are roots
// here: their parents are not in the repository, so their `parents` lists are empty.
//
// `list_refs` gives the labels per commit; `hash_ref_map` fingerprints them so a caller can
// tell with one comparison whether any reference moved.
//
//   RefMap  "3f2a…" -> [Head, Branch "main", Tag "v1.0"]
//           "9c01…" -> [RemoteBranch "origin/main"]
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"

struct git_commit;

namespace quor::git {

// One commit as the history list shows it.
struct CommitInfo {
  std::string id;                    // 40 lower-case hex digits
  std::string short_id;              // the first 7 of them
  std::vector<std::string> parents;  // full ids, first parent first; empty for a root
  std::string author;                // empty when not valid UTF-8
  std::string email;                 // empty when not valid UTF-8
  std::string summary;               // first paragraph, squashed; empty when absent or not valid UTF-8
  std::int64_t time = 0;             // author time, seconds since the epoch (offset dropped); untrusted

  friend bool operator==(const CommitInfo&, const CommitInfo&) = default;
};

namespace ref_label {
struct Head {
  friend bool operator==(const Head&, const Head&) = default;
};
struct Branch {  // refs/heads/<name>
  std::string name;
  friend bool operator==(const Branch&, const Branch&) = default;
};
struct RemoteBranch {  // refs/remotes/<name>, e.g. "origin/main"
  std::string name;
  friend bool operator==(const RemoteBranch&, const RemoteBranch&) = default;
};
struct Tag {  // refs/tags/<name>
  std::string name;
  friend bool operator==(const Tag&, const Tag&) = default;
};
}  // namespace ref_label

// The alternatives' order is part of the fingerprint.
using RefLabel = std::variant<ref_label::Head, ref_label::Branch, ref_label::RemoteBranch, ref_label::Tag>;

// Commit id -> its labels, in reference iteration order with Head first. A commit without
// labels has no entry.
using RefMap = std::map<std::string, std::vector<RefLabel>>;

// Where the history walk may keep what it learned (per-commit parents, times and generation
// numbers) between runs. An empty `cache_dir` keeps nothing.
struct HistoryOptions {
  std::filesystem::path cache_dir;
};

// The references and HEAD as one read found them, each peeled to its commit. A load that asks
// several things of them (the labels, whether the exact order is at hand, the first screen)
// reads thousands of references once rather than once a question. Made by
// GitRepo::read_ref_tips; a snapshot, so one load sees one state of the references.
struct RefTips {
  using Id = std::array<unsigned char, 20>;
  struct Tip {
    std::string name;  // full name, "refs/heads/main"
    Id commit{};
  };
  std::vector<Tip> refs;  // every reference that names a commit, in iteration order
  std::optional<Id> head;
  // The first reference (or HEAD) that names an object not there: reported by a walk that
  // finds nothing.
  std::optional<Error> first_error;
};

// Where a whole-history search looks.
enum class HistoryScope : std::uint8_t {
  All,      // the message, the author's name and e-mail, and the id (a word of 4+ hex digits)
  Author,   // the author's name and e-mail only
  Message,  // the message only
  Id,       // the id only, as a prefix of any length
};

// A whole-history search: `text` is matched case-folded (as a part of the message or the
// author, as a prefix of the id) where `scope` says. A short hex word such as "add" or "fix"
// is a word, not an id, unless the id is asked for: ids are matched in the whole scope only
// from kMinIdPrefix digits.
struct HistoryQuery {
  std::string text;
  HistoryScope scope = HistoryScope::All;
  static constexpr std::size_t kMinIdPrefix = 4;
};

// One commit a history search found, with its position in the exact order.
struct HistoryHit {
  std::size_t index = 0;
  CommitInfo commit;
};

// Converts one commit. Text that is not valid UTF-8 becomes empty.
CommitInfo commit_to_info(git_commit* commit);

// A deterministic 64-bit fingerprint of `refs` (FNV-1a over a canonical serialisation: keys
// in byte order, each followed by its labels' alternative index and name).
std::uint64_t hash_ref_map(const RefMap& refs);

}  // namespace quor::git
