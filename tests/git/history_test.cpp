// The history in pages, its cache, the quick first screen and the whole-history search, against
// real repositories: a few thousand commits made with git fast-import (branches forking from old
// commits, merges, octopus merges, orphan roots, tags, commits dated before their parents), their
// order checked against git's own --date-order walk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "git/commit_walk.h"
#include "git/history_cache.h"
#include "git/sha1.h"
#include "git_test_util.h"

namespace quor::git {
namespace {

namespace fs = std::filesystem;
using gitfix::TempRepo;
using testing::open;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty()) out.push_back(l);
  }
  return out;
}

std::vector<std::string> git_order(TempRepo& r) {
  return lines(r.git("log", "--date-order", "--branches", "--remotes", "--tags", "HEAD", "--format=%H"));
}

std::vector<std::string> ids(const std::vector<CommitInfo>& commits) {
  std::vector<std::string> out;
  out.reserve(commits.size());
  for (const CommitInfo& c : commits) out.push_back(c.id);
  return out;
}

// A commit the generator gives text of its own.
struct Special {
  int mark;
  std::string author;
  std::string email;
  std::string message;
};

struct Shape {
  int commits = 5000;
  int branches = 40;
  bool skew = true;  // some commits dated an hour before their first parent
  unsigned seed = 7;
  std::string from;  // an existing commit the first branch grows from, for a second import
  std::int64_t clock = 1'600'000'000;
  std::vector<Special> specials;
};

Shape sized(int commits) {
  Shape s;
  s.commits = commits;
  return s;
}

// Imports a generated history with git fast-import.
void import_history(TempRepo& r, const Shape& s) {
  std::mt19937 rng(s.seed);
  auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<int> tip(static_cast<std::size_t>(s.branches), 0);  // mark, 0: not made yet
  std::vector<std::int64_t> time_of(static_cast<std::size_t>(s.commits) + 1);
  std::ostringstream out;
  std::int64_t clock = s.clock;
  auto branch_name = [&s](int b) {
    return b == 0 && s.from.empty() ? std::string("main") : "b" + std::to_string(b) + (s.from.empty() ? "" : "x");
  };
  for (int m = 1; m <= s.commits; ++m) {
    const int b = m == 1 ? 0 : pick(s.branches);
    std::vector<int> parents;
    bool from_outside = false;
    if (tip[static_cast<std::size_t>(b)] != 0) {
      parents.push_back(tip[static_cast<std::size_t>(b)]);
    } else if (m == 1) {
      from_outside = !s.from.empty();
    } else if (pick(10) != 0) {
      parents.push_back(1 + pick(m - 1));                         // a branch forking from an old commit
    }                                                             // else an orphan root
    const int extra = pick(100) < 8 ? 1 : pick(100) < 3 ? 3 : 0;  // merges and octopus merges
    for (int k = 0; k < extra; ++k) {
      const int other = tip[static_cast<std::size_t>(pick(s.branches))];
      if (other != 0 && std::find(parents.begin(), parents.end(), other) == parents.end()) parents.push_back(other);
    }
    clock += 30 + pick(90);
    std::int64_t t = clock;
    if (s.skew && !parents.empty() && pick(100) < 3) t = time_of[static_cast<std::size_t>(parents[0])] - 3600;
    time_of[static_cast<std::size_t>(m)] = t;
    std::string author = "Person " + std::to_string(m % 13);
    std::string email = "p" + std::to_string(m % 13) + "@example.com";
    std::string message = "c" + std::to_string(m) + " subject\n\nbody of " + std::to_string(m) + "\n";
    for (const Special& sp : s.specials) {
      if (sp.mark == m) std::tie(author, email, message) = std::tie(sp.author, sp.email, sp.message);
    }
    out << "commit refs/heads/" << branch_name(b) << "\nmark :" << m << "\n";
    out << "author " << author << " <" << email << "> " << t << " +0000\n";
    out << "committer C O Mitter <c@example.com> " << t << " +0000\n";
    out << "data " << message.size() << "\n" << message << "\n";
    if (from_outside) out << "from " << s.from << "\n";
    for (std::size_t i = 0; i < parents.size(); ++i) out << (i == 0 ? "from :" : "merge :") << parents[i] << "\n";
    out << "\n";
    tip[static_cast<std::size_t>(b)] = m;
    if (m % 250 == 0) out << "reset refs/tags/v" << m << (s.from.empty() ? "" : "x") << "\nfrom :" << m << "\n\n";
  }
  const fs::path stream = r.root() / "history.fi";
  std::ofstream(stream, std::ios::binary) << out.str();
  r.git("-c", "alias.import-history=!git fast-import --quiet < '" + stream.string() + "'", "import-history");
  if (s.from.empty()) r.git("checkout", "-q", "-f", "main");
}

HistoryOptions cache_in(const TempRepo& r) { return HistoryOptions{r.root() / "cache" / "quor" / "history"}; }

// The one cache file of `opts` (empty when there is none).
fs::path cache_file(const HistoryOptions& opts) {
  if (!fs::is_directory(opts.cache_dir)) return {};
  for (const auto& e : fs::directory_iterator(opts.cache_dir)) {
    if (e.path().extension() == ".graph") return e.path();
  }
  return {};
}

std::vector<CommitInfo> pages(const GitRepo& repo, const HistoryOptions& opts, std::size_t page) {
  std::vector<CommitInfo> all;
  for (std::size_t skip = 0;; skip += page) {
    auto rows = repo.list_commits(skip, page, opts);
    EXPECT_TRUE(rows) << rows.error().message;
    if (!rows || rows->empty()) break;
    EXPECT_LE(rows->size(), page);
    all.insert(all.end(), rows->begin(), rows->end());
  }
  return all;
}

std::size_t objects_read_by(const std::function<void()>& f) {
  const std::size_t before = commit_objects_read_on_this_thread();
  f();
  return commit_objects_read_on_this_thread() - before;
}

TEST(HistoryPages, PagesEqualOneLongWalkWithEveryKindOfGraphData) {
  TempRepo r;
  import_history(r, Shape{});
  const std::vector<std::string> order = git_order(r);
  ASSERT_EQ(order.size(), 5000U);
  const GitRepo repo = open(r);
  auto long_walk = repo.list_commits(100000);
  ASSERT_TRUE(long_walk);
  ASSERT_EQ(ids(*long_walk), order);

  struct Case {
    const char* name;
    bool cache;
    bool repo_graph;
  };
  for (const Case& k :
       {Case{"objects only", false, false}, Case{"cache", true, false}, Case{"repository commit-graph", false, true}}) {
    SCOPED_TRACE(k.name);
    if (k.repo_graph) r.git("commit-graph", "write", "--reachable");
    const HistoryOptions opts = k.cache ? cache_in(r) : HistoryOptions{};
    for (std::size_t page : {500, 1, 333, 1999}) {
      if (page == 1 && !k.cache) continue;  // 5000 walks of the whole history: the cache's case is the one
      SCOPED_TRACE(page);
      EXPECT_EQ(pages(repo, opts, page), *long_walk);
    }
    // The first page is the first page of the plain call, bit for bit.
    auto first = repo.list_commits(0, 500, opts);
    ASSERT_TRUE(first);
    auto plain = repo.list_commits(500);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*first, *plain);
    // Pages asked out of order, and past the end.
    for (std::size_t skip : {4000, 700, 4990, 0, 6000}) {
      auto rows = repo.list_commits(skip, 20, opts);
      ASSERT_TRUE(rows);
      const std::size_t end = std::min(long_walk->size(), skip + 20);
      const std::vector<CommitInfo> want(long_walk->begin() + static_cast<std::ptrdiff_t>(std::min(skip, end)),
                                         long_walk->begin() + static_cast<std::ptrdiff_t>(end));
      EXPECT_EQ(*rows, want) << skip;
    }
  }
}

TEST(HistoryPages, TheCacheIsWrittenUsedAndExtendedWithNewCommits) {
  TempRepo r;
  import_history(r, sized(3000));
  const HistoryOptions opts = cache_in(r);
  std::size_t first_walk = objects_read_by([&] { ASSERT_TRUE(open(r).list_commits(0, 100, opts)); });
  EXPECT_GE(first_walk, 3000U);  // no graph data: every header once
  const fs::path file = cache_file(opts);
  ASSERT_FALSE(file.empty());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  ASSERT_EQ(::stat(opts.cache_dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700U);
  EXPECT_FALSE(fs::exists(r.path() / ".git" / "objects" / "info" / "commit-graph"));

  // The next walk (another handle, as after a restart) reads no commit object.
  const auto written = fs::last_write_time(file);
  std::vector<CommitInfo> rows;
  EXPECT_EQ(objects_read_by([&] { rows = open(r).list_commits(0, 100, opts).value(); }), 0U);
  const std::vector<std::string> order = git_order(r);
  EXPECT_EQ(ids(rows), std::vector<std::string>(order.begin(), order.begin() + 100));
  EXPECT_EQ(fs::last_write_time(file), written);  // nothing new, nothing written
  EXPECT_TRUE(open(r).history_order_ready(opts));

  // Three new commits: read once, then kept.
  r.git("checkout", "-q", "-b", "late", "v250");
  for (const char* m : {"late 1", "late 2", "late 3"}) {
    r.write(m, "x\n");
    r.commit_all(m);
  }
  EXPECT_TRUE(open(r).history_order_ready(opts));  // a few uncovered commits: still ready
  EXPECT_EQ(objects_read_by([&] { rows = open(r).list_commits(0, 5000, opts).value(); }), 3U);
  EXPECT_EQ(ids(rows), git_order(r));
  EXPECT_EQ(objects_read_by([&] { rows = open(r).list_commits(0, 5000, opts).value(); }), 0U);
  EXPECT_EQ(ids(rows), git_order(r));

  // Many new commits at once (a big fetch) make the order wait for a walk again.
  Shape more = sized(1500);
  more.branches = 3;
  more.seed = 9;
  more.from = r.rev_parse("HEAD");
  more.clock = 1'700'000'000;
  import_history(r, more);
  EXPECT_FALSE(open(r).history_order_ready(opts));
  EXPECT_EQ(objects_read_by([&] { rows = open(r).list_commits(0, 10000, opts).value(); }), 1500U);
  EXPECT_EQ(ids(rows), git_order(r));
  EXPECT_TRUE(open(r).history_order_ready(opts));
}

TEST(HistoryPages, ATemporaryLeftByAnEndedProgramIsRemovedAtTheNextWrite) {
  TempRepo r;
  import_history(r, sized(300));
  const HistoryOptions opts = cache_in(r);
  fs::create_directories(opts.cache_dir);
  const std::string stem(40, 'a');
  const fs::path stale = opts.cache_dir / (stem + ".graph.Ab12Cd");  // a program ended mid-write
  const fs::path fresh = opts.cache_dir / (stem + ".graph.Ef34Gh");  // another one writing now
  const fs::path other = opts.cache_dir / "notes.txt.Ab12Cd";
  for (const fs::path& p : {stale, fresh, other}) std::ofstream(p) << "x";
  const auto hours_ago = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(stale, hours_ago);
  fs::last_write_time(other, hours_ago);
  ASSERT_TRUE(open(r).list_commits(0, 100, opts));
  EXPECT_FALSE(cache_file(opts).empty());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(other));
}

TEST(HistoryPages, OrderReadyWithTheRepositorysGraphAndNotWithoutGraphData) {
  TempRepo r;
  import_history(r, sized(1200));
  EXPECT_FALSE(open(r).history_order_ready(HistoryOptions{}));
  EXPECT_FALSE(open(r).history_order_ready(cache_in(r)));  // no cache yet
  r.git("commit-graph", "write", "--reachable");
  EXPECT_TRUE(open(r).history_order_ready(HistoryOptions{}));
  // The repository's file wins: no cache is written beside it.
  ASSERT_TRUE(open(r).list_commits(0, 10, cache_in(r)));
  EXPECT_TRUE(cache_file(cache_in(r)).empty());
  TempRepo empty;
  EXPECT_TRUE(open(empty).history_order_ready(cache_in(empty)));
}

TEST(HistoryPages, ADamagedOrForeignCacheGivesTheRightRowsAndIsRebuilt) {
  TempRepo r;
  import_history(r, sized(1500));
  TempRepo other;
  Shape small = sized(300);
  small.seed = 3;
  import_history(other, small);
  const HistoryOptions opts = cache_in(r);
  const std::vector<std::string> order = git_order(r);
  ASSERT_TRUE(open(r).list_commits(0, 10, opts));
  const fs::path file = cache_file(opts);
  ASSERT_FALSE(file.empty());
  std::string good;
  {
    std::ifstream in(file, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The other repository's cache, written under the same directory.
  ASSERT_TRUE(open(other).list_commits(0, 10, opts));
  std::string foreign;
  for (const auto& e : fs::directory_iterator(opts.cache_dir)) {
    if (e.path() != file) {
      std::ifstream in(e.path(), std::ios::binary);
      foreign.assign(std::istreambuf_iterator<char>(in), {});
    }
  }
  ASSERT_FALSE(foreign.empty());
  // A file whose checksum is right but whose levels lie.
  std::string lying = good;
  {
    const std::size_t cdat = lying.find("CDAT");
    ASSERT_NE(cdat, std::string::npos);
    std::size_t at = 0;
    for (int i = 0; i < 8; ++i) at = at << 8 | static_cast<unsigned char>(lying[cdat + 4 + i]);
    // Levels by id order, which has nothing to do with the history's shape: parents above
    // their children.
    std::uint32_t level = 1;
    for (std::size_t rec = at; rec < at + 1500 * 36; rec += 36, ++level) {
      const std::uint32_t word = level << 2 | (static_cast<unsigned char>(lying[rec + 31]) & 3);
      for (int i = 0; i < 4; ++i) lying[rec + 28 + i] = static_cast<char>(word >> (24 - 8 * i));
    }
    const Sha1Digest sum = sha1(lying.data(), lying.size() - 20);
    lying.replace(lying.size() - 20, 20, reinterpret_cast<const char*>(sum.data()), 20);
  }
  std::string flipped = good;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x40);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"zero-length", ""},
      {"truncated", good.substr(0, good.size() / 3)},
      {"no checksum", good.substr(0, good.size() - 20)},
      {"a flipped byte", flipped},
      {"foreign", foreign},
      {"not a graph", std::string(4096, 'x')},
      {"lying levels", lying},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << k.bytes;
    auto rows = open(r).list_commits(0, 5000, opts);
    ASSERT_TRUE(rows);
    EXPECT_EQ(ids(*rows), order);
    // Rebuilt: the next walk reads no object.
    EXPECT_EQ(objects_read_by([&] { rows = open(r).list_commits(0, 5000, opts).value(); }), 0U);
    EXPECT_EQ(ids(*rows), order);
  }
}

// A cache with a right checksum whose edges lie: the walk checks what it can, drops the cache
// and shows the history as git does; the cache written in its place is used again.
TEST(HistoryPages, ACacheWhoseParentsLieIsDroppedNotShown) {
  TempRepo r;
  std::vector<std::string> made;
  for (int i = 0; i < 20; ++i) {
    r.write("f", std::to_string(i) + "\n");
    made.push_back(r.commit_all("c" + std::to_string(i)));
  }
  const HistoryOptions opts = cache_in(r);
  const std::vector<std::string> order = git_order(r);
  ASSERT_TRUE(open(r).list_commits(0, 100, opts));
  const fs::path file = cache_file(opts);
  ASSERT_FALSE(file.empty());
  std::string good;
  {
    std::ifstream in(file, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto be = [](const std::string& b, std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
  };
  const std::size_t oidl = be(good, good.find("OIDL") + 4);
  const std::size_t cdat = be(good, good.find("CDAT") + 4);
  auto position = [&](const std::string& hex) {
    for (std::uint32_t pos = 0; pos < made.size(); ++pos) {
      std::string h;
      for (int i = 0; i < 20; ++i) {
        static const char* digits = "0123456789abcdef";
        const auto c = static_cast<unsigned char>(good[oidl + pos * 20 + i]);
        h += digits[c >> 4];
        h += digits[c & 15];
      }
      if (h == hex) return pos;
    }
    ADD_FAILURE() << hex << " not in the cache";
    return std::uint32_t{0};
  };
  // The file with the first parent of `child` made `parent`, its checksum made right again.
  auto redirected = [&](const std::string& child, std::uint32_t parent) {
    std::string b = good;
    const std::size_t at = cdat + std::size_t{position(child)} * 36 + 20;
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(parent >> (24 - 8 * i));
    const Sha1Digest sum = sha1(b.data(), b.size() - 20);
    b.replace(b.size() - 20, 20, reinterpret_cast<const char*>(sum.data()), 20);
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"HEAD its own parent", redirected(made[19], position(made[19]))},
      {"a commit deep down its own parent", redirected(made[5], position(made[5]))},
      {"HEAD's parent redirected to the root", redirected(made[19], position(made[0]))},
      {"a parent redirected further down", redirected(made[12], position(made[3]))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << k.bytes;
    auto rows = open(r).list_commits(0, 100, opts);
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ(ids(*rows), order);
    // Dropped and written again from the objects: the next walk reads none and is right.
    EXPECT_EQ(objects_read_by([&] { rows = open(r).list_commits(0, 100, opts).value(); }), 0U);
    EXPECT_EQ(ids(*rows), order);
  }
}

TEST(HistoryPages, TimesTheCacheCannotHoldKeepTheOrderWithoutACache) {
  TempRepo r;
  r.write("f", "1\n");
  r.commit_all("one");
  r.write("f", "2\n");
  const std::string two = r.commit_all("two");
  // A commit dated before 1970 on top.
  const std::string text = "tree " + r.rev_parse("HEAD^{tree}") + "\nparent " + two +
                           "\nauthor A <a@example.com> -100 +0000\ncommitter C <c@example.com> -100 +0000\n\nold\n";
  std::ofstream(r.root() / "c.txt", std::ios::binary) << text;
  const std::string old = r.git("hash-object", "-t", "commit", "-w", (r.root() / "c.txt").string()).substr(0, 40);
  r.git("update-ref", "refs/heads/old", old);
  const HistoryOptions opts = cache_in(r);
  for (int i = 0; i < 2; ++i) {
    auto rows = open(r).list_commits(0, 10, opts);
    ASSERT_TRUE(rows);
    EXPECT_EQ(ids(*rows), git_order(r));
  }
  EXPECT_TRUE(cache_file(opts).empty());
}

TEST(HistoryPages, NoCacheInsideTheRepository) {
  TempRepo r;
  r.write("f", "1\n");
  r.commit_all("one");
  for (const fs::path& inside : {r.path() / "cache", r.path() / ".git" / "quor"}) {
    ASSERT_TRUE(open(r).list_commits(0, 10, HistoryOptions{inside}));
    EXPECT_FALSE(fs::exists(inside)) << inside;
  }
}

TEST(HistoryPages, QuickFirstScreenEqualsTheExactOrderWithoutClockSkew) {
  TempRepo r;
  Shape even = sized(3000);
  even.skew = false;
  import_history(r, even);
  const GitRepo repo = open(r);
  for (std::size_t n : {1, 500, 5000}) {
    auto quick = repo.list_commits_quick(n);
    auto exact = repo.list_commits(n);
    ASSERT_TRUE(quick && exact);
    EXPECT_EQ(*quick, *exact) << n;
  }
}

// The search against what the exact order holds: hits in order, with their positions.
std::vector<std::string> search(const GitRepo& repo, const std::string& text, const HistoryOptions& opts,
                                const std::vector<CommitInfo>& order, std::size_t* calls = nullptr) {
  std::vector<std::string> out;
  std::size_t batches = 0;
  auto searched = repo.search_history(HistoryQuery{text}, opts, [&](std::vector<HistoryHit>&& hits) {
    ++batches;
    for (HistoryHit& h : hits) {
      EXPECT_LT(h.index, order.size());
      if (h.index < order.size()) { EXPECT_EQ(h.commit, order[h.index]) << text; }
      out.push_back(h.commit.id);
    }
    return true;
  });
  EXPECT_TRUE(searched);
  if (searched) { EXPECT_EQ(*searched, order.size()); }
  if (calls) *calls = batches;
  return out;
}

TEST(HistoryPages, SearchFindsMessageBodyAuthorEmailAndIdPrefixInTheExactOrder) {
  TempRepo r;
  Shape shape = sized(2000);
  shape.specials = {
      {17, "Zoë Quarry", "zq@example.org", "Tidy the parser\n\nThe lexer kept a STALE token buffer.\n"},
      {1500, "Ümit Ärger", "umit@example.net", "Straße renamed\n\nSee the stale notes.\n"},
      {1999, "Person 1", "p1@example.com", "last\n"},
  };
  import_history(r, shape);
  const GitRepo repo = open(r);
  const std::vector<CommitInfo> order = *repo.list_commits(100000);
  const HistoryOptions none;
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  auto positions_of = [&](auto pred) {
    std::vector<std::string> out;
    for (const CommitInfo& c : order) {
      if (pred(c)) out.push_back(c.id);
    }
    return out;
  };
  const std::string zoe = positions_of([](const CommitInfo& c) { return c.author == "Zoë Quarry"; }).at(0);
  const std::string umit = positions_of([](const CommitInfo& c) { return c.author == "Ümit Ärger"; }).at(0);
  const std::string target = order[1234].id;
  auto in_order = [&](std::set<std::string> want) {
    return positions_of([&](const CommitInfo& c) { return want.count(c.id) != 0; });
  };
  const Case cases[] = {
      {"stale", in_order({zoe, umit})},  // body text only, in both cases
      {"LEXER KEPT", {zoe}},             // folded, across words
      {"zoë quarry", {zoe}},             // author name
      {"ZQ@EXAMPLE", {zoe}},             // e-mail
      {"ümit ärger", {umit}},            // non-ASCII, folded
      {"STRASSE", {umit}},               // Unicode case folding: ß is ss
      {target.substr(0, 9), {target}},   // id prefix
      {"no such text anywhere", {}},
      {"body of 1234\n", positions_of([](const CommitInfo& c) { return c.summary == "c1234 subject"; })},
      // Sparse hits in every chunk, read by both threads.
      {"7 SUBJECT", positions_of([](const CommitInfo& c) { return c.summary.ends_with("7 subject"); })},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(search(repo, k.text, none, order), k.want);
  }
  // A text in every commit: all of them, in order, in many batches; with the cache the same.
  std::size_t calls = 0;
  EXPECT_EQ(search(repo, "c O mItter", none, order, &calls), std::vector<std::string>{})
      << "the committer is not searched";
  const auto everyone = ids(order);
  for (const HistoryOptions& opts : {none, cache_in(r), cache_in(r)}) {
    EXPECT_EQ(search(repo, "@EXAMPLE.", opts, order, &calls), everyone);
    EXPECT_GT(calls, 2U);
  }
  // Agrees with git's own message search.
  EXPECT_EQ(search(repo, "Subject", none, order),
            lines(r.git("log", "--date-order", "--branches", "--remotes", "--tags", "HEAD", "-i", "--grep=subject",
                        "--format=%H")));
}

TEST(HistoryPages, SearchStopsWhenTheCallerSaysSo) {
  TempRepo r;
  import_history(r, sized(3000));
  const GitRepo repo = open(r);
  // Hits in every chunk: each chunk is a call with hits (empty calls come between them while
  // the reading is slow), and the call answered false is the last, however far the reading
  // has got ahead.
  for (const std::size_t stop_at : {1U, 3U}) {
    std::size_t hit_calls = 0;
    bool stopped = false;
    auto searched = repo.search_history(HistoryQuery{"subject"}, HistoryOptions{}, [&](std::vector<HistoryHit>&& h) {
      EXPECT_FALSE(stopped) << "called after being told to stop";
      if (!h.empty()) ++hit_calls;
      stopped = hit_calls == stop_at;
      return !stopped;
    });
    ASSERT_TRUE(searched);
    EXPECT_TRUE(stopped);
    EXPECT_LT(*searched, 3000U);
    EXPECT_GT(*searched, 0U);
  }
  // An empty text finds nothing and searches nothing.
  auto searched = repo.search_history(HistoryQuery{""}, HistoryOptions{}, [&](std::vector<HistoryHit>&&) {
    ADD_FAILURE();
    return true;
  });
  ASSERT_TRUE(searched);
  EXPECT_EQ(*searched, 0U);
}

// Repositories whose objects are not all in their own objects folder: a linked worktree (its
// git directory holds none) and a clone borrowing its objects through alternates.
TEST(HistoryPages, SearchFindsEveryCommitOfALinkedWorktreeAndABorrowingClone) {
  TempRepo origin;
  import_history(origin, sized(2000));
  const fs::path linked = origin.root() / "linked";
  origin.git("worktree", "add", "-q", "--detach", linked.string(), "main");
  TempRepo borrower(TempRepo::Options{.init = false});
  borrower.git("clone", "-q", "--shared", origin.path().string(), ".");
  for (const fs::path& dir : {linked, borrower.path()}) {
    SCOPED_TRACE(dir.string());
    auto repo = open_repo(dir);
    ASSERT_TRUE(repo) << repo.error().message;
    const std::vector<CommitInfo> order = *repo->list_commits(100000);
    ASSERT_GT(order.size(), 1000U);
    EXPECT_EQ(search(*repo, "@example.", HistoryOptions{}, order), ids(order));
  }
}

// Resident KiB of this process's mappings of files under `dir`.
long resident_kib_under(const fs::path& dir) {
  std::ifstream smaps("/proc/self/smaps");
  const std::string prefix = fs::canonical(dir).string();
  long total = 0;
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    if (!line.empty() && !std::isupper(static_cast<unsigned char>(line[0]))) {
      const auto slash = line.find('/');
      inside = slash != std::string::npos && line.compare(slash, prefix.size(), prefix) == 0;
    } else if (inside && line.rfind("Rss:", 0) == 0) {
      total += std::stol(line.substr(4));
    }
  }
  return total;
}

TEST(HistoryPages, NoPackPageStaysResidentAfterAHistoryCall) {
  TempRepo r;
  import_history(r, sized(3000));  // fast-import leaves one pack
  const GitRepo repo = open(r);
  const fs::path packs = r.path() / ".git" / "objects" / "pack";
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"quick", [&] { ASSERT_TRUE(repo.list_commits_quick(500)); }},
      {"page", [&] { ASSERT_TRUE(repo.list_commits(1000, 500, HistoryOptions{})); }},
      {"refs", [&] { EXPECT_FALSE(repo.list_refs().empty()); }},
      {"search",
       [&] { ASSERT_TRUE(repo.search_history(HistoryQuery{"x"}, HistoryOptions{}, [](auto&&) { return true; })); }},
  };
  for (const auto& [name, call] : calls) {
    call();
    EXPECT_EQ(resident_kib_under(packs), 0) << name;
  }
}

}  // namespace
}  // namespace quor::git
