// The commit log and the reference labels against real repositories made with the git command.
// The order is checked against git's own --date-order walk of the same references.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "git/commit_text.h"
#include "git/libgit.h"
#include "git_test_util.h"

namespace quor::git {

inline void PrintTo(const RefLabel& l, std::ostream* os) {
  std::visit(
      [os, &l](const auto& v) {
        if constexpr (requires { v.name; }) *os << l.index() << ":" << v.name;
        else *os << "HEAD";
      },
      l);
}

namespace {

namespace fs = std::filesystem;
using gitfix::TempRepo;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::open;

std::vector<std::string> log_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty()) out.push_back(l);
  }
  return out;
}

// git's order for the references the history view walks.
std::vector<std::string> log_git_order(TempRepo& r, std::size_t n = 1000) {
  return log_lines(r.git("log", "--date-order", "--branches", "--remotes", "--tags", "HEAD", "--format=%H", "-n",
                         std::to_string(n)));
}

std::vector<std::string> log_ids(const std::vector<CommitInfo>& commits) {
  std::vector<std::string> out;
  for (const CommitInfo& c : commits) out.push_back(c.id);
  return out;
}

std::vector<std::string> walk(const TempRepo& r, std::size_t limit = 1000) {
  auto commits = open(r).list_commits(limit);
  EXPECT_TRUE(commits) << commits.error().message;
  return commits ? log_ids(*commits) : std::vector<std::string>{};
}

// A commit object written as given, for dates and shapes the porcelain will not make.
std::string raw_commit(TempRepo& r, const std::vector<std::string>& parents, const std::string& time,
                       const std::string& message, const std::string& author = "A U Thor") {
  static const std::string empty_tree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";
  std::string text = "tree " + empty_tree + "\n";
  for (const auto& p : parents) text += "parent " + p + "\n";
  text += "author " + author + " <a@example.com> " + time + " +0000\n";
  text += "committer C O Mitter <c@example.com> " + time + " +0000\n\n" + message + "\n";
  fs::path file = r.root() / "commit.txt";
  std::ofstream(file, std::ios::binary) << text;
  r.git("mktree");  // makes sure the empty tree exists
  std::string id = r.git("hash-object", "-t", "commit", "-w", "--literally", file.string());
  return id.substr(0, 40);
}

void remove_object(TempRepo& r, const std::string& id) {
  fs::remove(r.path() / ".git" / "objects" / id.substr(0, 2) / id.substr(2));
}

// branches, a merge, an octopus merge, tags of every kind, a remote-tracking branch with the
// remote's HEAD, a stash, and a detached HEAD with a commit of its own.
struct LogHistory : ::testing::Test {
  void SetUp() override {
    r.write("f", "0\n");
    a = r.commit_all("A");
    r.git("tag", "v0.1");
    r.write("f", "1\n");
    b = r.commit_all("B");
    r.git("tag", "-a", "v1.0", "-m", "release");
    r.git("checkout", "-q", "-b", "feature");
    r.write("g", "f1\n");
    f1 = r.commit_all("F1");
    r.git("checkout", "-q", "main");
    r.write("f", "2\n");
    c = r.commit_all("C");
    r.git("merge", "-q", "--no-ff", "-m", "M", "feature");
    m = r.rev_parse("HEAD");
    for (const char* br : {"x", "y"}) {
      r.git("checkout", "-q", "-b", br, c);
      r.write(br, "1\n");
      r.commit_all(br);
    }
    r.git("checkout", "-q", "main");
    r.git("merge", "-q", "-m", "O", "x", "y");
    o = r.rev_parse("HEAD");
    r.make_bare_remote("origin");
    r.git("push", "-q", "origin", "main");
    r.git("fetch", "-q", "origin");
    r.git("remote", "set-head", "origin", "main");
    r.git("tag", "-a", "treetag", "-m", "a tree", r.rev_parse("HEAD^{tree}"));
    r.write("f", "stashed\n");
    r.git("stash", "-q");
    stash = r.rev_parse("refs/stash");
    r.git("checkout", "-q", "--detach", b);
    r.write("h", "detached\n");
    d = r.commit_all("D");
  }
  TempRepo r;
  std::string a, b, f1, c, m, o, stash, d;
};

TEST_F(LogHistory, NewestFirstTopologicalOrderAsGitWalksIt) {
  auto commits = open(r).list_commits(1000);
  ASSERT_TRUE(commits) << commits.error().message;
  EXPECT_EQ(log_ids(*commits), log_git_order(r));
  EXPECT_EQ(commits->size(), 9u);     // the stash commits are not walked
  EXPECT_EQ(commits->front().id, d);  // only HEAD reaches it
  EXPECT_EQ(commits->back().id, a);

  auto at = [&](const std::string& id) {
    for (const CommitInfo& ci : *commits) {
      if (ci.id == id) return ci;
    }
    ADD_FAILURE() << id << " missing";
    return CommitInfo{};
  };
  CommitInfo octopus = at(o);
  EXPECT_EQ(octopus.parents, (std::vector<std::string>{m, r.rev_parse("x"), r.rev_parse("y")}));
  EXPECT_EQ(octopus.short_id, o.substr(0, 7));
  EXPECT_EQ(octopus.summary, "O");
  EXPECT_EQ(octopus.author, "Quor Test");
  EXPECT_EQ(octopus.email, "test@quor.invalid");
  EXPECT_EQ(at(m).parents, (std::vector<std::string>{c, f1}));
  EXPECT_THAT(at(a).parents, IsEmpty());
}

TEST_F(LogHistory, LimitKeepsTheNewest) {
  EXPECT_EQ(walk(r, 4), log_git_order(r, 4));
  EXPECT_THAT(walk(r, 0), IsEmpty());
}

TEST_F(LogHistory, LabelsPerCommitWithHeadFirst) {
  r.git("checkout", "-q", "main");
  r.git("branch", "same-as-main");
  RefMap refs = open(r).list_refs();
  using namespace ref_label;
  EXPECT_THAT(refs[o], ElementsAre(RefLabel(Head{}), RefLabel(Branch{"main"}), RefLabel(Branch{"same-as-main"}),
                                   RefLabel(RemoteBranch{"origin/main"})));
  EXPECT_THAT(refs[a], ElementsAre(RefLabel(Tag{"v0.1"})));
  EXPECT_THAT(refs[b], ElementsAre(RefLabel(Tag{"v1.0"})));  // annotated: on its commit
  EXPECT_THAT(refs[f1], ElementsAre(RefLabel(Branch{"feature"})));
  EXPECT_EQ(refs.count(stash), 0u);  // refs/stash, origin/HEAD and the tag of a tree: none
  EXPECT_EQ(refs.size(), 6u);        // o, a, b, f1, x, y
}

TEST_F(LogHistory, DetachedHeadIsLabelledWhereItPoints) {
  RefMap refs = open(r).list_refs();
  EXPECT_THAT(refs[d], ElementsAre(RefLabel(ref_label::Head{})));
  EXPECT_THAT(refs[o],
              ElementsAre(RefLabel(ref_label::Branch{"main"}), RefLabel(ref_label::RemoteBranch{"origin/main"})));
}

TEST_F(LogHistory, FingerprintFollowsReferencesAndNothingElse) {
  const std::uint64_t before = hash_ref_map(open(r).list_refs());
  r.write("untracked", "x\n");
  r.git("add", "untracked");
  EXPECT_EQ(hash_ref_map(open(r).list_refs()), before);

  r.git("branch", "-f", "feature", a);  // a reference moves
  const std::uint64_t moved = hash_ref_map(open(r).list_refs());
  EXPECT_NE(moved, before);
  r.git("branch", "-f", "feature", f1);
  EXPECT_EQ(hash_ref_map(open(r).list_refs()), before);
  r.git("checkout", "-q", "--detach", a);  // only HEAD moves
  EXPECT_NE(hash_ref_map(open(r).list_refs()), before);
}

TEST(RefFingerprint, IndependentOfBuildOrderAndSensitiveToEveryLabel) {
  using namespace ref_label;
  const std::string k1(40, '1'), k2(40, '2');
  RefMap one, two;
  one[k1] = {Head{}, Branch{"main"}};
  one[k2] = {Tag{"v1"}};
  two[k2] = {Tag{"v1"}};
  two[k1] = {Head{}, Branch{"main"}};
  EXPECT_EQ(hash_ref_map(one), hash_ref_map(two));
  EXPECT_NE(hash_ref_map(one), hash_ref_map(RefMap{}));

  const RefMap changed[] = {
      {{k1, {Head{}, Branch{"main2"}}}, {k2, {Tag{"v1"}}}},          // renamed
      {{k1, {Branch{"main"}}}, {k2, {Tag{"v1"}}}},                   // label removed
      {{k1, {Head{}, Tag{"main"}}}, {k2, {Tag{"v1"}}}},              // other kind, same name
      {{k1, {Head{}, Branch{"main"}}}, {k2, {RemoteBranch{"v1"}}}},  // other kind
      {{k1, {Head{}, Branch{"main"}, Tag{"v1"}}}},                   // moved to another commit
      {{k1, {Branch{"main"}, Head{}}}, {k2, {Tag{"v1"}}}},           // order within a commit
      {{k1, {Head{}, Branch{"mai"}}}, {k2, {Tag{"nv1"}}}},           // bytes shifted across
  };
  for (const RefMap& m : changed) EXPECT_NE(hash_ref_map(m), hash_ref_map(one));
}

TEST(Log, EmptyRepositoryAndUnbornBranch) {
  TempRepo empty;
  auto repo = open(empty);
  auto commits = repo.list_commits(500);
  ASSERT_TRUE(commits) << commits.error().message;
  EXPECT_THAT(*commits, IsEmpty());
  EXPECT_THAT(repo.list_refs(), IsEmpty());

  TempRepo r;
  r.write("f", "1\n");
  const std::string first = r.commit_all("first");
  r.git("checkout", "-q", "--orphan", "fresh");  // HEAD names a branch with no commit
  auto orphan = open(r);
  EXPECT_THAT(walk(r), ElementsAre(first));
  EXPECT_THAT(orphan.list_refs(),
              ElementsAre(::testing::Pair(first, ElementsAre(RefLabel(ref_label::Branch{"main"})))));
}

TEST(Log, CommitTimeOrdersOnlyWhereTheTopologyAllows) {
  TempRepo r;
  // Committer times out of step with the history: a child older than its parent, two tips
  // with the same time, and a branch whose commits interleave with main's.
  const std::string root = raw_commit(r, {}, "1000", "root");
  const std::string late = raw_commit(r, {root}, "5000", "late parent");
  const std::string early = raw_commit(r, {late}, "2000", "early child");
  const std::string side1 = raw_commit(r, {root}, "3000", "side 1");
  const std::string side2 = raw_commit(r, {side1}, "6000", "side 2");
  const std::string tie_a = raw_commit(r, {early}, "7000", "tie a");
  const std::string tie_b = raw_commit(r, {side2}, "7000", "tie b");
  r.git("update-ref", "refs/heads/main", tie_a);
  r.git("update-ref", "refs/heads/side", tie_b);
  r.git("symbolic-ref", "HEAD", "refs/heads/main");

  const auto expected = log_git_order(r);
  ASSERT_EQ(expected.size(), 7u);
  EXPECT_EQ(walk(r), expected);
  // Children first even when older: "early child" comes before "late parent".
  EXPECT_THAT(walk(r), ElementsAre(tie_a, tie_b, side2, side1, early, late, root));
}

TEST(Log, UntrustedTimesNeitherOverflowNorBreakTheOrder) {
  TempRepo r;
  const std::string root = raw_commit(r, {}, "-5", "before the epoch");
  const std::string zero = raw_commit(r, {root}, "0", "epoch");
  const std::string huge = raw_commit(r, {zero}, "99999999999999999999", "beyond 64 bits");
  const std::string far = raw_commit(r, {huge}, "253402300800", "year 10000");
  r.git("update-ref", "refs/heads/main", far);
  r.git("symbolic-ref", "HEAD", "refs/heads/main");

  auto commits = open(r).list_commits(100);
  ASSERT_TRUE(commits) << commits.error().message;
  EXPECT_EQ(log_ids(*commits), (std::vector<std::string>{far, huge, zero, root}));
  EXPECT_EQ((*commits)[0].time, 253402300800);
  // libgit2 cannot parse this one; it is read by hand, its time saturated.
  EXPECT_EQ((*commits)[1].time, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ((*commits)[1].summary, "beyond 64 bits");
  EXPECT_EQ((*commits)[1].author, "A U Thor");
  EXPECT_EQ((*commits)[1].parents, std::vector<std::string>{zero});
  EXPECT_EQ((*commits)[2].time, 0);
  EXPECT_EQ((*commits)[3].time, -5);
}

TEST(Log, TextThatIsNotUtf8BecomesEmpty) {
  TempRepo r;
  const std::string id = raw_commit(r, {}, "100", "bad \xff summary", "Bad \xfe Name");
  r.git("update-ref", "refs/heads/main", id);
  r.git("symbolic-ref", "HEAD", "refs/heads/main");
  auto commits = open(r).list_commits(10);
  ASSERT_TRUE(commits);
  ASSERT_EQ(commits->size(), 1u);
  EXPECT_EQ((*commits)[0].author, "");
  EXPECT_EQ((*commits)[0].summary, "");
  EXPECT_EQ((*commits)[0].email, "a@example.com");
}

// Commits libgit2 will not parse are read by hand; their summary must be the one libgit2
// gives every other commit.
TEST(Log, HandReadSummaryMatchesTheLibrarys) {
  TempRepo r;
  auto repo = open(r);
  const std::string messages[] = {
      "plain",     "\n\nleading blank lines",  "two\nlines\n\nbody", "  spaced   out ",
      "a\n \t\nb", "crlf\r\nnext\r\n\r\nbody", "tab\tinside",        "trailing\n\n\n",
      "",
  };
  for (const std::string& msg : messages) {
    const std::string id = raw_commit(r, {}, "100", msg);
    git_oid oid;
    ASSERT_EQ(git_oid_fromstr(&oid, id.c_str()), 0);
    git_commit* raw = nullptr;
    ASSERT_EQ(git_commit_lookup(&raw, repo.handle(), &oid), 0);
    CommitPtr commit(raw);
    const char* expected = git_commit_summary(commit.get());
    EXPECT_EQ(commit_summary(git_commit_message(commit.get())), expected ? expected : "") << msg;
    EXPECT_EQ(commit_summary(std::string("\n") + msg), expected ? expected : "") << msg;
  }
}

// The same order with and without a commit-graph file: topological levels, corrected commit
// dates, a chain of layers, and commits made after the file was written.
TEST_F(LogHistory, CommitGraphFileGivesTheSameOrder) {
  r.git("checkout", "-q", "main");
  const auto plain = walk(r);
  ASSERT_EQ(plain, log_git_order(r));
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> commands;
  };
  const Case cases[] = {
      {"corrected dates", {{"commit-graph", "write", "--reachable"}}},
      {"levels", {{"-c", "commitGraph.generationVersion=1", "commit-graph", "write", "--reachable"}}},
      {"chain", {{"commit-graph", "write", "--reachable", "--split"}}},
  };
  const fs::path info = r.path() / ".git" / "objects" / "info";
  for (const Case& k : cases) {
    fs::remove_all(info / "commit-graph");
    fs::remove_all(info / "commit-graphs");
    for (const auto& cmd : k.commands) r.git_args(cmd);
    EXPECT_EQ(walk(r), plain) << k.name;
  }
  // New commits and a new branch on top of the last file: part graph, part objects.
  r.write("late", "1\n");
  r.commit_all("after the graph");
  r.git("checkout", "-q", "-b", "late-branch", a);
  r.write("late2", "1\n");
  r.commit_all("old base, new commit");
  r.git("checkout", "-q", "main");
  EXPECT_EQ(walk(r), log_git_order(r));
  // ... and a second layer for them on the chain.
  r.git("commit-graph", "write", "--reachable", "--split=no-merge");
  std::ifstream chain(info / "commit-graphs" / "commit-graph-chain");
  std::string layers((std::istreambuf_iterator<char>(chain)), {});
  ASSERT_EQ(std::count(layers.begin(), layers.end(), '\n'), 2);
  auto order = log_git_order(r);
  EXPECT_EQ(walk(r), order);
  // Proof that both layers are read: without them a missing commit object would stop the
  // walk; with them only that commit's entry is left out.
  remove_object(r, b);
  order.erase(std::find(order.begin(), order.end(), b));
  EXPECT_EQ(walk(r), order);
}

// Offsets of the commit-graph file's chunks, for the corruption cases.
std::size_t chunk_offset(const std::string& file, const char* id) {
  auto be = [&](std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(file[at + i]);
    return v;
  };
  const std::size_t chunks = static_cast<unsigned char>(file[6]);
  for (std::size_t i = 0; i < chunks; ++i) {
    if (file.compare(8 + i * 12, 4, id) == 0) return be(8 + i * 12 + 4, 8);
  }
  ADD_FAILURE() << "no chunk " << id;
  return 0;
}

TEST_F(LogHistory, AnInconsistentCommitGraphFileIsNotTrusted) {
  r.git("checkout", "-q", "main");
  const auto expected = walk(r);
  const fs::path path = r.path() / ".git" / "objects" / "info" / "commit-graph";
  r.git("commit-graph", "write", "--reachable");
  std::string good;
  {
    std::ifstream in(path, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(good.size(), 100u);
  const std::size_t cdat = chunk_offset(good, "CDAT");
  const std::size_t oidl = chunk_offset(good, "OIDL");

  struct Case {
    const char* name;
    std::string content;
  };
  auto patched = [&](std::size_t at, std::string bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  const Case cases[] = {
      {"signature", patched(0, "XGPH")},
      {"version", patched(4, "\x02")},
      {"hash version", patched(5, "\x02")},
      {"truncated", good.substr(0, good.size() / 2)},
      {"chunk past the end", patched(8 + 4, std::string("\x7f\0\0\0\0\0\0\0", 8))},
      // first parent of the first commit points far outside the file
      {"parent out of range", patched(cdat + 20, "\x6f\xff\xff\xff")},
      // first parent absent but a second one present
      {"second parent alone", patched(cdat + 20, std::string("\x70\0\0\0\0\0\0\0", 8))},
      // the first two ids swapped: each position claims the other commit's id (fuzzer)
      {"ids out of order", patched(oidl, good.substr(oidl + 20, 20) + good.substr(oidl, 20))},
  };
  for (const Case& k : cases) {
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << k.content;
    EXPECT_EQ(walk(r), expected) << k.name;
  }
}

// Damage anywhere in the file: the walk must neither read outside it nor stop ending (a
// parent position turned into a child's makes a cycle). The order may differ; the commits
// may not.
TEST_F(LogHistory, EveryDamagedByteOfTheCommitGraphFileIsSurvived) {
  r.git("checkout", "-q", "main");
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  const auto expected = sorted(walk(r));
  const fs::path path = r.path() / ".git" / "objects" / "info" / "commit-graph";
  r.git("commit-graph", "write", "--reachable");
  std::string good;
  {
    std::ifstream in(path, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  const std::size_t toc_end = 8 + 12 * (static_cast<unsigned char>(good[6]) + 1);
  for (std::size_t at = 0; at < good.size(); at += at < toc_end ? 1 : 11) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0xa5);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
    auto commits = open(r).list_commits(100);
    ASSERT_TRUE(commits) << "byte " << at << ": " << commits.error().message;
    EXPECT_LE(commits->size(), expected.size()) << "byte " << at;
    for (const CommitInfo& c : *commits) {
      EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), c.id)) << "byte " << at;
    }
  }
}

TEST(Log, ShallowCloneShowsItsHistoryWithTheBoundaryAsRoot) {
  TempRepo origin;
  std::vector<std::string> made;
  for (int i = 0; i < 6; ++i) {
    origin.write("f", std::to_string(i) + "\n");
    made.push_back(origin.commit_all("c" + std::to_string(i)));
  }
  origin.git("checkout", "-q", "-b", "side", made[3]);
  origin.write("s", "1\n");
  const std::string side = origin.commit_all("side");
  origin.git("checkout", "-q", "main");
  origin.git("merge", "-q", "--no-ff", "-m", "merge side", "side");
  const std::string merge = origin.rev_parse("HEAD");

  TempRepo clone(TempRepo::Options{.init = false});
  clone.git("clone", "-q", "--depth", "3", "file://" + origin.path().string(), ".");
  ASSERT_TRUE(fs::exists(clone.path() / ".git" / "shallow"));

  auto commits = open(clone).list_commits(500);
  ASSERT_TRUE(commits) << commits.error().message;
  EXPECT_EQ(log_ids(*commits), log_git_order(clone));
  EXPECT_THAT(log_ids(*commits), ElementsAre(merge, side, made[5], made[4], made[3]));
  // The boundary commits' parents are not in the clone: they are shown as roots.
  EXPECT_THAT(commits->back().parents, IsEmpty());
  EXPECT_THAT((*commits)[3].parents, IsEmpty());  // made[4], cut by the depth on main
}

TEST(Log, AMissingCommitEndsTheWalkWithItsError) {
  TempRepo r;
  std::vector<std::string> made;
  for (int i = 0; i < 4; ++i) {
    r.write("f", std::to_string(i) + "\n");
    made.push_back(r.commit_all("c" + std::to_string(i)));
  }
  remove_object(r, made[1]);
  // Without generation data every commit is read before the first is given: nothing to show.
  auto broken = open(r).list_commits(500);
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error().message, HasSubstr(made[1]));

  // A branch whose tip is missing: the rest of the history is still shown.
  TempRepo r2;
  r2.write("f", "1\n");
  const std::string good = r2.commit_all("good");
  const std::string missing(40, 'e');
  r2.write(".git/refs/heads/gone", missing + "\n");  // the git command refuses to write it
  EXPECT_THAT(walk(r2), ElementsAre(good));
  // And when it is the only reference, its error is what the caller gets.
  r2.git("update-ref", "-d", "refs/heads/main");
  r2.write(".git/HEAD", missing + "\n");
  auto only = open(r2).list_commits(500);
  ASSERT_FALSE(only);
  EXPECT_THAT(only.error().message, HasSubstr(missing));
}

TEST(Log, WithACommitGraphAMissingCommitIsLeftOutAndTheWalkGoesOn) {
  TempRepo r;
  std::vector<std::string> made;
  for (int i = 0; i < 4; ++i) {
    r.write("f", std::to_string(i) + "\n");
    made.push_back(r.commit_all("c" + std::to_string(i)));
  }
  r.git("commit-graph", "write", "--reachable");
  remove_object(r, made[1]);
  EXPECT_THAT(walk(r), ElementsAre(made[3], made[2], made[0]));
}

}  // namespace
}  // namespace quor::git

namespace quor::git {
namespace {

// A worker keeps the object database between its handles: what a later handle reads must be
// the repository as it is then, after new loose objects, a repack that deletes the packs the
// kept database had open, and a switch to another repository.
TEST(Log, AKeptObjectDatabaseFollowsNewObjectsRepacksAndAnotherRepository) {
  TempRepo r;
  std::vector<std::string> made;
  auto add = [&](int i) {
    r.write("f", std::to_string(i) + "\n");
    made.insert(made.begin(), r.commit_all("c" + std::to_string(i)));
  };
  add(0);
  add(1);
  r.git("repack", "-a", "-d", "-q");
  OdbKeeper keeper;
  auto read = [&](const TempRepo& repo) {
    auto opened = open_repo(repo.path(), keeper);
    EXPECT_TRUE(opened) << opened.error().message;
    if (!opened) return std::vector<std::string>{};
    auto commits = opened->list_commits(100);
    EXPECT_TRUE(commits) << commits.error().message;
    return commits ? log_ids(*commits) : std::vector<std::string>{};
  };
  EXPECT_EQ(read(r), made);
  add(2);  // loose
  EXPECT_EQ(read(r), made);
  add(3);
  r.git("repack", "-a", "-d", "-q");  // the pack the kept database opened is gone
  r.git("prune-packed");
  EXPECT_EQ(read(r), made);
  EXPECT_EQ(read(r), made);

  TempRepo other;
  other.write("g", "x\n");
  const std::string only = other.commit_all("other");
  EXPECT_THAT(read(other), ElementsAre(only));
  EXPECT_EQ(read(r), made);
}

}  // namespace
}  // namespace quor::git
