// The commit detail's rows, planned from a state built by hand (no App, no worker): a commit,
// its message and its files; a range; the file tree with folds; the file diff in both layouts;
// and the texts the find searches.
#include "app/graph/commit_detail_rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/i18n.h"
#include "git/graph.h"

namespace quor::commit_detail {
namespace {

using git::DiffHunk;
using git::DiffLine;
using git::FileEntry;
using git::FileStatus;
using git::LineKind;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Forty copies of one letter, so 'b' gives an id whose first seven characters, "bbbbbbb", are the
// short ids the range rows show.
std::string oid(char c) { return std::string(40, c); }

// Each letter after 'a' gets the previous letter as its only parent, so 'a' is the root and any
// run of letters is a straight line; the time is never set, and the first test expects its date to
// read 1970-01-01.
CommitInfo commit(char c, std::string summary) {
  CommitInfo info;
  info.id = oid(c);
  info.short_id = info.id.substr(0, 7);
  if (c > 'a') info.parents = {oid(static_cast<char>(c - 1))};
  info.author = "Ada Lovelace";
  info.email = "ada@example.com";
  info.summary = std::move(summary);
  return info;
}

// Reduces rows to their plain texts so whole screens compare as strings; roles, clicks and widths
// are checked on the rows themselves.
std::vector<std::string> texts(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& r : rows) out.push_back(r.text());
  return out;
}

// The status defaults to Modified, which the rows show as "M"; the two numeric fields stay at
// zero.
FileEntry file(std::string path, FileStatus s = FileStatus::Modified) { return FileEntry{std::move(path), 0, 0, s}; }

// Context lines carry both numbers, deletions only the old and additions only the new; the missing
// side is what leaves a blank column in the expected gutters, as in "     2         - int b;".
DiffLine ctx(std::string s, std::uint32_t o, std::uint32_t n) { return {std::move(s), o, n, LineKind::Context}; }
DiffLine del(std::string s, std::uint32_t o) { return {std::move(s), o, std::nullopt, LineKind::Deleted}; }
DiffLine add(std::string s, std::uint32_t n) { return {std::move(s), std::nullopt, n, LineKind::Added}; }

// Wraps bare hunks as a shown file diff, with the remaining three fields of HighlightedDiff left
// empty.
CommitFileDiff file_diff(std::string path, std::vector<DiffHunk> hunks) {
  return CommitFileDiff{path,
                        HighlightedDiff{git::DiffContent{path, std::move(hunks)}, std::nullopt, {}, std::nullopt}};
}

// Holds only a GraphState, so rows are planned straight from fields set by hand; the language is
// forced to English for the expected texts and reset on destruction so no later test inherits it.
struct Scene {
  GraphState state;

  Scene() { i18n::set_lang_for_testing(i18n::Lang::English); }
  ~Scene() { i18n::set_lang_for_testing(std::nullopt); }

  GitGraphState& graph() { return state.git_graph; }
  CommitDetailState& detail() { return state.commit_detail; }
  // Selects row 0, the first commit given, and records its id, which is what the detail and error
  // keys are matched against.
  void set_history(std::vector<CommitInfo> commits) {
    graph().rows = git::build_graph(std::move(commits));
    graph().selected = 0;
    graph().selected_oid = graph().rows[0].commit.id;
  }
  // Commit "b" selected and its detail held, with two files.
  void show_commit(std::string message) {
    set_history({commit('b', "Parse octal"), commit('a', "Root")});
    // The files keep this order in the list view: src/lexer.c, then tests/octal.c.
    CommitDetail d;
    d.info = commit('b', "Parse octal");
    d.message = std::move(message);
    d.files = {file("src/lexer.c"), file("tests/octal.c", FileStatus::Added)};
    detail().detail = std::move(d);
  }
  std::vector<std::string> rows(std::size_t width) { return texts(build_rows(state, width)); }
};

TEST(CommitDetailRows, ACommitItsMessageAndItsFiles) {
  Scene s;
  s.show_commit("Parse octal\n\nA body line long enough to be cut at the width\n");
  s.graph().refs[oid('b')] = {git::ref_label::Head{}, git::ref_label::Branch{"main"}};
  const auto rows = build_rows(s.state, 40);
  // At width 40 the body is cut after 35 characters: the four-space indent, 35 characters and "…"
  // make exactly 40 columns.
  EXPECT_THAT(texts(rows), ElementsAre("commit " + oid('b'), "Author: Ada Lovelace <ada@example.com>",
                                       "Date:   1970-01-01 00:00:00 UTC", "Refs:    HEAD   main  ", "",
                                       "    Parse octal", "    ", "    A body line long enough to be cut a…", "",
                                       "Changed files (2)  [list]  t toggle", "  M src/lexer.c", "  A tests/octal.c"));
  // What each piece is decides its colours: the labels keep their kinds.
  ASSERT_EQ(rows[3].pieces.size(), 5u);
  EXPECT_EQ(rows[3].pieces[1].role, Role::Label);
  EXPECT_EQ(rows[3].pieces[1].label, graph_text::LabelKind::Head);
  EXPECT_EQ(rows[3].pieces[3].label, graph_text::LabelKind::Branch);
  // Row 9 is the "Changed files" header, and clicking it toggles between list and tree.
  EXPECT_EQ(rows[9].click, (Command{"git.toggleCommitFilesView", Value()}));

  // No labels, no message: the message area is its two blank rows.
  s.graph().refs.clear();
  s.detail().detail->message.clear();
  // One day before the epoch, so the date row must read 1969-12-31; clearing the refs also removes
  // the whole Refs row.
  s.detail().detail->info.time = -86400;
  EXPECT_THAT(s.rows(40), ElementsAre("commit " + oid('b'), "Author: Ada Lovelace <ada@example.com>",
                                      "Date:   1969-12-31 00:00:00 UTC", "", "", "Changed files (2)  [list]  t toggle",
                                      "  M src/lexer.c", "  A tests/octal.c"));

  // Nothing held: the invitation; a failure for the selected commit: its text.
  s.detail().detail.reset();
  EXPECT_THAT(s.rows(40), ElementsAre("  Select a commit to view details"));
  s.detail().error = "bad object";
  // The error text replaces the invitation only because its key names the selected commit 'b'.
  s.detail().error_for = commit_request_key(oid('b'));
  EXPECT_THAT(s.rows(40), ElementsAre("  bad object"));
}

// A message of 200,000 lines (one of them a megabyte) and 100,000 tags on the commit: the
// message is split once per commit, not once a frame; a frame's rows and the labels row are
// as wide as planned; any line is reached directly.
TEST(CommitDetailRows, AHugeMessageAndThousandsOfLabelsCostWhatIsShown) {
  Scene s;
  std::string message = "Huge\n\n";
  for (int i = 0; i < 200'000; ++i) message += "line " + std::to_string(i) + "\n";
  message += std::string(1 << 20, 'x') + "\n";
  s.show_commit(message);
  auto& labels = s.graph().refs[oid('b')];
  for (int i = 0; i < 100'000; ++i) labels.push_back(git::ref_label::Tag{"t" + std::to_string(i)});

  // Two hundred thousand lines make it costly to split the message again on every plan, so the
  // test checks that planning stays cheap.
  const Plan plan(s.state, 40);
  // commit, author, date, refs, blank, then the message's lines.
  EXPECT_EQ(plan.size(), 5u + 2 + 200'000 + 1 + 1 + 3);
  EXPECT_EQ(plan.row(5 + 2 + 150'000).text(), "    line 150000");
  // The megabyte line is still cut to the planned width of 40.
  const Row huge = plan.row(5 + 2 + 200'000);
  EXPECT_EQ(huge.width, 40u);
  const Row refs = plan.row(3);
  // However many tags there are, the labels row stays within 40 pieces, and whatever no longer
  // fits is summed up in a muted piece that begins with "+".
  EXPECT_LE(refs.pieces.size(), 40u);
  EXPECT_EQ(refs.pieces.back().role, Role::Muted);
  EXPECT_EQ(refs.pieces.back().text().substr(0, 1), "+");

  // Planned again (the next frame): the same split lines, not a new split.
  const std::string_view* lines = s.detail().message_lines().data();
  const Plan again(s.state, 40);
  EXPECT_EQ(again.row(5 + 2).text(), "    line 0");
  EXPECT_EQ(s.detail().message_lines().data(), lines);
  // Another commit's message is split afresh.
  s.detail().detail->info.id = oid('c');
  s.detail().detail->message = "one\ntwo\n";
  EXPECT_EQ(s.detail().message_lines().size(), 2u);
}

TEST(CommitDetailRows, ARangeItsCommitsAndItsFilesOnceKnown) {
  Scene s;
  s.set_history({commit('c', "third"), commit('b', "second"), commit('a', "first")});
  // With row 0 selected and the anchor on row 2, the range covers all three commits.
  s.graph().anchor = 2;
  RangeDetail r{oid('a'), oid('c'), {commit('c', "third"), commit('b', "second"), commit('a', "first")}, {}};
  s.detail().range = r;
  const std::vector<std::string> head = {"Range · 3 commits aaaaaaa..ccccccc",
                                         "Click any commit below to collapse back to single-select",
                                         "",
                                         "  ccccccc third",
                                         "  bbbbbbb second",
                                         "  aaaaaaa first",
                                         ""};
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // Until range_files_loaded is set, the file count shows as "…" rather than zero.
  EXPECT_THAT(s.rows(40), ElementsAreArray(with({"Changed files (…)  [list]  t toggle"})));

  s.detail().error = "object not found";
  // The error is shown for a range only when its key names both ends of the shown range.
  s.detail().error_for = range_request_key(oid('a'), oid('c'));
  EXPECT_THAT(s.rows(40), ElementsAreArray(with({"Changed files  object not found"})));

  s.detail().error.reset();
  s.detail().range->files = {file("x.txt")};
  s.detail().range_files_loaded = true;
  const auto rows = build_rows(s.state, 40);
  EXPECT_THAT(texts(rows), ElementsAreArray(with({"Changed files (1)  [list]  t toggle", "  M x.txt"})));
  // Row 4 is "bbbbbbb second"; clicking a commit row focuses that commit alone.
  EXPECT_EQ(rows[4].click, (Command{"git.graph.focusCommit", Value(Value::Map{{"oid", Value(oid('b'))}})}));
  EXPECT_EQ(rows.back().click->args.get_string("oid"), oid('c')) << "files of a range name its newest commit";
}

TEST(CommitDetailRows, TheTreeViewFoldersFirstInCaseFreeOrderAndFolding) {
  Scene s;
  s.show_commit("");
  s.detail().detail->files = {file("B.txt"),
                              file("a.txt", FileStatus::Added),
                              file("docs", FileStatus::Deleted),
                              file("docs/a.md", FileStatus::Added),
                              file("src/b.c"),
                              file("src/z/y.c")};
  s.detail().files_tree = true;
  // Skips commit, author, date and the two blank rows that an empty message and no refs leave.
  auto file_rows = [&] {
    auto all = s.rows(40);
    return std::vector<std::string>(all.begin() + 5, all.end());
  };
  // A commit that replaced the file "docs" by a folder "docs/" shows both.
  EXPECT_THAT(file_rows(), ElementsAre("Changed files (6)  [tree]  t toggle", "  ⌄ docs/", "    A a.md", "  ⌄ src/",
                                       "    ⌄ z/", "      M y.c", "    M b.c", "  A a.txt", "  M B.txt", "  D docs"));
  // Full row 8 is "  ⌄ src/", and its click toggles that folder by its path.
  EXPECT_EQ(build_rows(s.state, 40)[8].click,
            (Command{"git.toggleCommitDir", Value(Value::Map{{"path", Value("src")}})}));

  // A folded folder shows "›" and hides everything beneath it, including the nested z/.
  s.detail().collapsed_dirs.insert("src");
  EXPECT_THAT(file_rows(), ElementsAre("Changed files (6)  [tree]  t toggle", "  ⌄ docs/", "    A a.md", "  › src/",
                                       "  A a.txt", "  M B.txt", "  D docs"));
  // The fold is kept by path: another commit with the same folder shows it folded too.
  s.detail().detail->files = {file("src/q.c")};
  EXPECT_THAT(file_rows(), ElementsAre("Changed files (1)  [tree]  t toggle", "  › src/"));
  s.detail().collapsed_dirs.clear();
  EXPECT_THAT(file_rows(), ElementsAre("Changed files (1)  [tree]  t toggle", "  ⌄ src/", "    M q.c"));
}

TEST(CommitDetailRows, FileRowsMarkTheShownDiffAndSelectByPath) {
  Scene s;
  s.show_commit("");
  // The shown diff's path alone decides which file row is marked selected.
  s.detail().file_diff = file_diff("tests/octal.c", {DiffHunk{"@@ -0,0 +1 @@", {add("x", 1)}}});
  const auto rows = build_rows(s.state, 40);
  const Row& plain = rows[6];
  const Row& shown = rows[7];
  ASSERT_EQ(shown.text(), "  A tests/octal.c");
  EXPECT_TRUE(shown.selected);
  EXPECT_FALSE(plain.selected);
  EXPECT_EQ(shown.pieces[1].role, Role::Status);
  EXPECT_EQ(shown.pieces[1].status, FileStatus::Added);
  EXPECT_EQ(shown.click, (Command{"git.selectCommitFile",
                                  Value(Value::Map{{"oid", Value(oid('b'))}, {"path", Value("tests/octal.c")}})}));
  // Cut to w − 6 columns, measured untruncated.
  const Row narrow = file_row(s.state, file("a/very/long/path/name.c"), "a/very/long/path/name.c", "  ", oid('b'), 16);
  EXPECT_EQ(narrow.text(), "  M a/very/lo…");
  EXPECT_EQ(narrow.width, 2u + 23u + 2u);
}

TEST(CommitDetailRows, DiffRowsUnifiedAndSideBySide) {
  Scene s;
  s.show_commit("");
  s.detail().file_diff =
      file_diff("src/lexer.c", {DiffHunk{"@@ -1,3 +1,3 @@", {ctx("int a;", 1, 1), del("int b;", 2), add("long b;", 2)}},
                                DiffHunk{"@@ -9,1 +9,1 @@", {ctx("x", 9, 9)}}});
  auto rows = build_rows(s.state, 60);
  const auto all = texts(rows);
  std::vector<std::string> tail(all.begin() + 8, all.end());
  // Skips the eight rows of the header and the file list; a "⋯" row separates the two hunks.
  EXPECT_THAT(tail, ElementsAre("", "src/lexer.c  [unified][compact]  m/f toggle", "", "               @@ -1,3 +1,3 @@",
                                "     1      1    int a;", "     2         - int b;", "            2  + long b;",
                                "               ⋯", "               @@ -9,1 +9,1 @@", "     9      9    x"));
  // Row 10 is the blank row after the title, marked to be drawn as a rule.
  EXPECT_TRUE(rows[10].rule);
  const Row& deleted = rows[13];
  // 17 columns of gutter and sign, plus the 6 of "int b;".
  EXPECT_EQ(deleted.width, 17u + 6u);
  EXPECT_EQ(deleted.fill, LineKind::Deleted) << "the background reaches the edge when drawn, not in the text";
  EXPECT_EQ(deleted.pieces.back().role, Role::Code);
  EXPECT_EQ(deleted.pieces.back().line, LineKind::Deleted);

  // Side by side: three deletions and two additions pair in order; the third keeps an empty
  // right side.
  s.detail().side_by_side = true;
  s.detail().file_diff =
      file_diff("f", {DiffHunk{"@@ a", {del("d1", 1), del("d2", 2), del("d3", 3), add("a1", 1), add("a2", 2)}}});
  rows = build_rows(s.state, 60);
  std::vector<std::string> pairs;
  for (const Row& r : rows)
    if (r.pair) pairs.push_back(std::string(r.pieces[1].text()) + "|" + std::string(r.pieces[4].text()));
  EXPECT_THAT(pairs, ElementsAre("d1|a1", "d2|a2", "d3|"));
  EXPECT_EQ(rows[11].text(), "        @@ a");
  EXPECT_EQ(rows[12].text(), "     1 d1│     1 a1") << "both halves as drawn, gutters and divider";
  // Two gutters of 7, the two texts of 2 columns each, and a divider of 1.
  EXPECT_EQ(rows[12].width, 7u + 2u + 1u + 7u + 2u);
}

TEST(CommitDetailRows, TheFindSearchesEveryRowUncutAndCanStop) {
  Scene s;
  s.show_commit("Parse octal\n\n" + std::string(100, 'm') + "\n");
  s.detail().file_diff = file_diff("f", {DiffHunk{"@@ a", {del("d1", 1), add("a1", 1)}}});
  std::vector<std::string> seen;
  // The index must count up from zero with no gaps, and returning true asks for the next row.
  const std::size_t n = for_each_row(s.state, kUnlimited, [&](std::size_t i, std::string_view text) {
    EXPECT_EQ(i, seen.size());
    seen.emplace_back(text);
    return true;
  });
  EXPECT_EQ(n, seen.size());
  EXPECT_EQ(seen, s.rows(kUnlimited)) << "the texts of the rows the panel draws";
  // At kUnlimited the 100-character message line comes through whole, unlike the cut rows drawn at
  // a set width.
  EXPECT_EQ(seen[6], "    " + std::string(100, 'm')) << "nothing is cut";
  EXPECT_EQ(seen.back(), "            1  + a1");

  std::size_t calls = 0;
  // The callback returns false on its third call, and calls staying at 3 shows the walk stops
  // right there.
  for_each_row(s.state, kUnlimited, [&](std::size_t, std::string_view) { return ++calls < 3; });
  EXPECT_EQ(calls, 3u);
}

}  // namespace
}  // namespace quor::commit_detail
