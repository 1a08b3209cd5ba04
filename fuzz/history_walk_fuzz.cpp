// libFuzzer entry point for the history walk (git/commit_walk.cpp) over graph data that lies:
// a commit-graph file in the repository, or the history cache, whose checksum may be right and
// whose parents, levels and times say anything.
//
// One small repository is made once, the same every run (fixed names and dates, so the seeds'
// ids are its ids): 45 commits on three branches with merges and an octopus merge. Its true
// parents are read from the objects. A cache's owner chunk names the repository as
// kOwnerTemplate does. The first input byte chooses where the rest goes (bit 0:
// the repository's commit-graph file, or the history cache) and whether it gets its real
// trailing checksum (bit 1), and whether the history is walked at once or in pages (bit 2).
// Whatever the file said:
//   - every commit reachable from the tips is given exactly once, nothing else, and each before
//     all of its true parents (the order shown is a history's order): walked at once, always;
//     walked in pages, unless the file was found lying after a page was given out.
// A file that lies is detected and dropped (the walk goes on from the objects), never shown.
#include <git2.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "git/commit_walk.h"
#include "git/history_cache.h"
#include "git/sha1.h"

using namespace quor::git;

namespace {

namespace fs = std::filesystem;

// The scratch folder, in memory (removed at exit), of a fixed length so that a cache's owner
// chunk can name it: inputs hold kOwnerTemplate, replaced by the real folder before the file
// is written (not where there is no /dev/shm).
constexpr const char* kRootTemplate = "/dev/shm/quor-history-walk-fuzz-XXXXXX";
constexpr const char* kRootFallback = "/tmp/quor-history-walk-fuzz-XXXXXX";
constexpr std::string_view kOwnerTemplate = "/dev/shm/quor-history-walk-fuzz-XXXXXX/repo/.git";

void check(bool ok) {
  if (!ok) std::abort();
}

std::string hex(const git_oid& id) {
  char buf[GIT_OID_HEXSZ + 1];
  git_oid_tostr(buf, sizeof buf, &id);
  return buf;
}

// The fast-import stream of the fixture: main, topic and side, merged back, with an octopus.
std::string fixture_stream() {
  std::string s;
  int mark = 0;
  long when = 1'600'000'000;
  auto commit = [&](const std::string& branch, std::vector<int> parents) {
    ++mark;
    when += 60;
    s += "commit refs/heads/" + branch + "\nmark :" + std::to_string(mark) + "\n";
    s += "committer Fuzz <fuzz@example.com> " + std::to_string(when) + " +0000\n";
    const std::string msg = "c" + std::to_string(mark) + "\n";
    s += "data " + std::to_string(msg.size()) + "\n" + msg;
    for (std::size_t i = 0; i < parents.size(); ++i) {
      s += (i == 0 ? "from :" : "merge :") + std::to_string(parents[i]) + "\n";
    }
    s += "M 644 inline f\ndata " + std::to_string(std::to_string(mark).size()) + "\n" + std::to_string(mark) + "\n\n";
    return mark;
  };
  int main_tip = commit("main", {});
  for (int i = 0; i < 10; ++i) main_tip = commit("main", {main_tip});
  int topic = main_tip;
  int side = main_tip;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 4; ++i) topic = commit("topic", {topic});
    for (int i = 0; i < 3; ++i) side = commit("side", {side});
    for (int i = 0; i < 3; ++i) main_tip = commit("main", {main_tip});
    main_tip = commit("main", round == 1 ? std::vector<int>{main_tip, topic, side} : std::vector<int>{main_tip, topic});
  }
  commit("main", {main_tip});
  return s;
}

struct Fixture {
  fs::path root;
  fs::path graph_file;  // objects/info/commit-graph
  fs::path cache_dir;
  git_repository* repo = nullptr;
  std::vector<git_oid> tips;
  std::map<std::string, std::vector<std::string>> parents;  // every reachable commit's true parents
};

void remove_root(const fs::path& root) {
  std::error_code ec;
  fs::remove_all(root, ec);
}

const Fixture& fixture() {
  static Fixture f = [] {
    Fixture x;
    std::string tmpl = kRootTemplate;
    if (!::mkdtemp(tmpl.data())) {
      tmpl = kRootFallback;
      check(::mkdtemp(tmpl.data()) != nullptr);
    }
    x.root = tmpl;
    static fs::path at_exit;
    at_exit = x.root;
    std::atexit([] { remove_root(at_exit); });
    const fs::path repo = x.root / "repo";
    const fs::path stream = x.root / "stream";
    std::ofstream(stream, std::ios::binary) << fixture_stream();
    const std::string cmd = "git init -q -b main '" + repo.string() + "' && git -C '" + repo.string() +
                            "' fast-import --quiet < '" + stream.string() + "'";
    check(std::system(cmd.c_str()) == 0);
    x.graph_file = repo / ".git" / "objects" / "info" / "commit-graph";
    x.cache_dir = x.root / "cache" / "quor" / "history";
    git_libgit2_init();
    check(git_repository_open(&x.repo, repo.c_str()) == 0);
    for (const char* ref : {"refs/heads/main", "refs/heads/side", "refs/heads/topic"}) {
      git_oid id;
      check(git_reference_name_to_id(&id, x.repo, ref) == 0);
      x.tips.push_back(id);
    }
    // The truth, from the objects.
    std::vector<git_oid> todo = x.tips;
    while (!todo.empty()) {
      const git_oid id = todo.back();
      todo.pop_back();
      if (x.parents.count(hex(id))) continue;
      git_commit* c = nullptr;
      check(git_commit_lookup(&c, x.repo, &id) == 0);
      std::vector<std::string>& ps = x.parents[hex(id)];
      for (unsigned i = 0; i < git_commit_parentcount(c); ++i) {
        ps.push_back(hex(*git_commit_parent_id(c, i)));
        todo.push_back(*git_commit_parent_id(c, i));
      }
      git_commit_free(c);
    }
    return x;
  }();
  return f;
}

void write_file(const fs::path& path, const std::string& bytes) {
  const fs::path tmp = path.string() + ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out));
  }
  fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_write);
  fs::rename(tmp, path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Fixture& f = fixture();
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string owner = (f.root / "repo" / ".git").string();
  if (owner.size() == kOwnerTemplate.size()) {
    for (std::size_t at = bytes.find(kOwnerTemplate); at != std::string::npos; at = bytes.find(kOwnerTemplate, at)) {
      bytes.replace(at, owner.size(), owner);
    }
  }
  if (data[0] & 2) {
    const Sha1Digest sum = sha1(bytes.data(), bytes.size());
    bytes.append(reinterpret_cast<const char*>(sum.data()), sum.size());
  }
  const bool as_cache = data[0] & 1;
  std::error_code ec;
  fs::remove(f.graph_file, ec);
  fs::remove_all(f.cache_dir, ec);
  fs::path cache_file;
  if (as_cache) {
    const char* common = git_repository_commondir(f.repo);
    std::string owner = fs::weakly_canonical(common).string();
    while (owner.size() > 1 && owner.back() == '/') owner.pop_back();
    cache_file = history_cache_file(f.cache_dir, owner, git_repository_workdir(f.repo));
    check(!cache_file.empty());
    fs::create_directories(f.cache_dir);
    fs::permissions(f.cache_dir.parent_path(), fs::perms::owner_all);
    fs::permissions(f.cache_dir, fs::perms::owner_all);
    write_file(cache_file, bytes);
  } else {
    write_file(f.graph_file, bytes);
  }

  HistorySources sources(f.repo, as_cache ? f.cache_dir : fs::path());
  auto right = [&f](const WalkResult& out) {
    check(!out.error);
    std::map<std::string, std::size_t> at;
    for (std::size_t i = 0; i < out.ids.size(); ++i) {
      const std::string id = hex(out.ids[i]);
      check(f.parents.count(id) == 1);  // a real commit of the history
      check(at.emplace(id, i).second);  // given once
    }
    check(at.size() == f.parents.size());  // every one
    for (const auto& [id, ps] : f.parents) {
      for (const std::string& p : ps) check(at[id] < at[p]);  // before its parents
    }
  };
  if ((data[0] & 4) == 0) {
    // At once: a lie found on the way is never shown.
    right(walk_commits(f.repo, sources, f.tips, std::numeric_limits<std::size_t>::max()));
    return 0;
  }
  // In steps of growing size, as pages ask for it. A lie found after commits were given out
  // restarts the walk from the objects, which skips as many commits as were given: rows given
  // before it came out are not taken back.
  HistoryWalk walk(f.repo, sources, f.tips);
  WalkResult out;
  for (std::size_t step = 1; !walk.finished(); step = step * 2 + 1) walk.next(step, out);
  if (!walk.graph_dropped()) {
    right(out);
  } else {
    check(!out.error);
    for (const git_oid& id : out.ids) check(f.parents.count(hex(id)) == 1);
  }
  return 0;
}
