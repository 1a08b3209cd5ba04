// In-view find on a real App: the rows each view searches, where the current match lands,
// stepping with wrap-around, and what Esc, an emptied query and a tab switch put back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "input/modes.h"

namespace quor {
namespace {

using term::KeyCode;
using term::KeyEvent;
using term::Mods;

struct Scene {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  std::unique_ptr<App> app;

  Scene() {
    repo.write("README.md", "hello\n");
    repo.write("notes.txt", "x\n");
    repo.write("src/readme_tool.c", "int main;\n");
    repo.commit_all("first");
    // The App is built only after the commit, so the repository it opens already holds the three
    // files. Two of them contain "readme" in some letter case, which the file-tree case searches.
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    EXPECT_TRUE(appfix::settle(*app));
  }

  // One key in an input batch of its own, through the one entry point for events.
  void press(const KeyEvent& k) {
    // Each key gets a batch of its own: the batch is opened before `handle_event` and finished
    // after it, so nothing from one key carries into the next key's batch.
    input::EventBatch batch(*app);
    input::handle_event(k, *app, {std::uint16_t{100}});
    batch.finish(*app);
  }
  void type(std::string_view text) {
    // Each byte goes in as its own key. The cast stops bytes of 0x80 and above from widening to
    // negative values, but only ASCII text types as itself.
    for (char c : text) press(KeyEvent::character(static_cast<unsigned char>(c)));
  }
  void key(KeyCode code, Mods mods = {}) { press(KeyEvent::key(code, mods)); }
  std::vector<std::size_t> match_rows() const {
    std::vector<std::size_t> out;
    for (const FindMatch& m : app->search.matches) out.push_back(m.row);
    return out;
  }
  // Both `at` and `value` throw when there is no current match, so calling this with nothing found
  // fails the test rather than reading a wrong row.
  std::size_t current_row() const { return app->search.matches.at(app->search.current.value()).row; }

  // Content is planted directly as "notes.txt" without loading a file. `widths` is emptied at the
  // same time, so it keeps nothing from the content being replaced.
  void preview(std::vector<std::string> lines) {
    quor::PreviewContent c;
    c.file_path = "notes.txt";
    c.lines = std::move(lines);
    app->files.preview.content = std::move(c);
    app->files.preview.widths.clear();
  }
  // Row i gets an id of 40 copies of the letter 'a'+i, so ids differ per row, and its short id is
  // the first 7 of them. Row 0 is selected, so `summaries` must not be empty.
  void graph(std::vector<std::string> summaries) {
    auto& g = app->graph.git_graph;
    g.rows.clear();
    for (std::size_t i = 0; i < summaries.size(); ++i) {
      GraphRow r;
      r.commit.id = std::string(40, static_cast<char>('a' + i));
      r.commit.short_id = r.commit.id.substr(0, 7);
      r.commit.summary = summaries[i];
      g.rows.push_back(r);
    }
    g.selected = 0;
    g.selected_oid = g.rows[0].commit.id;
  }
};

// Each inner vector becomes one hunk. `n` runs across all hunks and serves both as the header
// number and as every line number. Added lines get no old number, and Deleted lines get no new
// one. Example: {{Context "alpha"}}, {{Added "beta alpha"}} gives headers "@@ -1 @@" and "@@ -2
// @@"; alpha is old 1 / new 1, and "beta alpha" is new 2 only.
HighlightedDiff make_diff(std::vector<std::vector<std::pair<git::LineKind, std::string>>> hunks) {
  HighlightedDiff d;
  d.diff.path = "f.txt";
  std::uint32_t n = 1;
  for (auto& h : hunks) {
    git::DiffHunk hunk;
    hunk.header = "@@ -" + std::to_string(n) + " @@";
    for (auto& [kind, text] : h) {
      git::DiffLine l{text, std::nullopt, std::nullopt, kind};
      if (kind != git::LineKind::Added) l.old_lineno = n;
      if (kind != git::LineKind::Deleted) l.new_lineno = n;
      ++n;
      hunk.lines.push_back(l);
    }
    d.diff.hunks.push_back(hunk);
  }
  d.layout = layout_diff(d.diff);
  return d;
}

TEST(FindViews, EachViewSearchesItsRowsAndMovesToTheMatch) {
  struct Case {
    const char* name;
    Tab tab;
    bool main;
    std::function<void(Scene&)> setup;
    std::string query;
    // An empty list skips the row check at the loop's `match_rows` comparison; the file-tree case
    // relies on that.
    std::vector<std::size_t> rows;  // rows of the matches
    std::function<void(Scene&)> check;
  };
  const std::vector<Case> cases = {
      {"file tree",
       Tab::Files,
       false,
       [](Scene&) {},
       "readme",
       {},
       [](Scene& s) {
         // The query is all lowercase, so it also fits "README.md" by folding, and the selection
         // must end on that entry.
         const auto& rows = s.app->files.tree.entries();
         ASSERT_LT(s.app->files.tree.selected(), rows.size());
         EXPECT_EQ(rows[s.app->files.tree.selected()].name, "README.md");
       }},
      {"git list",
       Tab::Git,
       false,
       [](Scene& s) {
         // The expected rows {0, 2} show staged files listed first, then unstaged: 0 src/a.c, 1
         // docs/b.md, 2 src/c.c. The first match is therefore the staged src/a.c.
         s.app->git.staged_files = {{"src/a.c", 0, 0, git::FileStatus::Modified}};
         s.app->git.unstaged_files = {{"docs/b.md", 0, 0, git::FileStatus::Modified},
                                      {"src/c.c", 0, 0, git::FileStatus::Modified}};
       },
       "src/",
       {0, 2},
       [](Scene& s) {
         EXPECT_EQ(s.app->git.selected_file, "src/a.c");
         EXPECT_TRUE(s.app->git.selected_is_staged);
       }},
      {"commit list",
       Tab::Graph,
       false,
       [](Scene& s) {
         // "parser" occurs in rows 0 and 2. The selection stays on row 0, and its id must follow
         // the index.
         s.graph({"add parser", "fix lexer", "parser: octal"});
       },
       "parser",
       {0, 2},
       [](Scene& s) {
         EXPECT_EQ(s.app->graph.git_graph.selected, 0u);
         EXPECT_EQ(s.app->graph.git_graph.selected_oid, s.app->graph.git_graph.rows[0].commit.id);
       }},
      {"preview",
       Tab::Files,
       true,
       [](Scene& s) {
         // A 100-line preview with the match at row 60, shown 20 rows high. The expected scroll 50
         // is 60 − 20/2, the match placed mid-view. The other checks in this file fit the same
         // rule: 90 − 2/2 = 89, 150 − 10/2 = 145, 1 − 1/2 = 1 and 4 − 2/2 = 3.
         std::vector<std::string> lines(100, "x");
         lines[60] = "needle";
         s.preview(lines);
         s.app->files.preview.height = 20;
       },
       "needle",
       {60},
       [](Scene& s) { EXPECT_EQ(s.app->files.preview.scroll, 50u); }},
      {"diff",
       Tab::Git,
       true,
       [](Scene& s) {
         s.app->git.highlighted_diff =
             make_diff({{{git::LineKind::Context, "alpha"}}, {{git::LineKind::Added, "beta alpha"}}});
         s.app->git.diff.height = 1;
       },
       // rows: 0 header, 1 alpha, 2 blank, 3 header, 4 "beta alpha"
       "alpha",
       {1, 4},
       [](Scene& s) { EXPECT_EQ(s.app->git.diff.scroll, 1u); }},
      // The detail's rows are searched as it would draw them, before it has ever been drawn:
      // 0 commit, 1 Author, 2 Date, 3 blank, 4 the message, 5 blank, 6 Changed files, 7 the file.
      {"commit detail",
       Tab::Graph,
       true,
       [](Scene& s) {
         s.graph({"fix the parser"});
         CommitDetail d;
         d.info = s.app->graph.git_graph.rows[0].commit;
         d.message = "fix the parser\n";
         d.files = {{"src/parser.c", 0, 0, git::FileStatus::Modified}};
         s.app->graph.commit_detail.detail = std::move(d);
         s.app->graph.commit_detail.view.height = 2;
       },
       "parser",
       {4, 7},
       [](Scene& s) { EXPECT_EQ(s.app->graph.commit_detail.view.scroll, 3u); }},
  };
  // Each case gets a fresh Scene. Tab and focus are set before the setup, and the setup before
  // `begin`, so the find searches the planted rows. `current` is checked before Enter because
  // matching already happens while the query is typed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.app->set_active_tab(c.tab);
    s.app->focus_main = c.main;
    c.setup(s);
    // `false` opens a forward find, the one where n goes down; `true` opens one where n goes up.
    s.app->search.begin(false);
    ASSERT_TRUE(s.app->search.taking_input);
    s.type(c.query);
    if (!c.rows.empty()) { EXPECT_EQ(s.match_rows(), c.rows); }
    ASSERT_TRUE(s.app->search.current);
    c.check(s);
    s.key(KeyCode::Enter);
    EXPECT_FALSE(s.app->search.taking_input);
    EXPECT_TRUE(s.app->search.stepping());
  }
}

// Smart case: a query with an uppercase letter matches exactly, while an all-lowercase one is
// matched against folded text. Only ASCII A–Z are folded: "é" finds only the lowercase é at bytes
// 3..5 of "Été", not the É at 0..2. Ranges are byte offsets [start, end). In "aaaa" the query "aa"
// yields (0,2),(2,4) and not (1,3), since each search resumes at the previous match's end.
TEST(FindMatching, SmartCaseFoldsOnlyAsciiAndMatchesDoNotOverlap) {
  struct Case {
    std::string text, query;
    std::vector<std::pair<std::size_t, std::size_t>> found;
  };
  const Case cases[] = {
      {"README.md", "readme", {{0, 6}}}, {"README.md", "Readme", {}},
      {"Readme", "Readme", {{0, 6}}},    {"\xC3\x89t\xC3\xA9", "\xC3\xA9", {{3, 5}}},  // "Été" / "é": É is not folded
      {"aaaa", "aa", {{0, 2}, {2, 4}}},  {"abc", "abcd", {}},
  };
  // One scratch string serves every call, so a leftover from a previous case must not affect the
  // next.
  std::string scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.query);
    const bool cased = query_is_cased(c.query);
    // The test does its own ASCII lowering of an uncased query before calling, as `find_in_row`
    // receives the query already folded.
    std::string q = c.query;
    if (!cased)
      for (char& ch : q) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    std::vector<FindMatch> out;
    find_in_row(c.text, q, cased, 7, out, 100, scratch);
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const auto& m : out) got.emplace_back(m.start, m.end);
    EXPECT_EQ(got, c.found);
  }
  EXPECT_TRUE(query_is_cased("\xC3\x89"));  // É
  EXPECT_FALSE(query_is_cased("\xC3\xA9"));
}

// The preview rows are a, x, a, a, so the matches are at rows 0, 2 and 3. Stepping forward goes 0
// → 2 → 3 with no wrap. One more step wraps to 0 and records ToTop, and stepping back from 0 wraps
// to 3 and records ToBottom.
TEST(FindStepping, WrapsBothWaysAndNFollowsTheOpeningDirection) {
  Scene s;
  s.app->focus_main = true;
  s.preview({"a", "x", "a", "a"});
  s.app->search.begin(false);
  s.type("a");
  s.key(KeyCode::Enter);
  EXPECT_EQ(s.current_row(), 0u);
  s.app->search.step(false);
  s.app->search.step(false);
  EXPECT_EQ(s.current_row(), 3u);
  EXPECT_EQ(s.app->search.wrap, i18n::Wrap::None);
  s.app->search.step(false);  // past the last
  EXPECT_EQ(s.current_row(), 0u);
  EXPECT_EQ(s.app->search.wrap, i18n::Wrap::ToTop);
  s.app->search.step(true);  // N before the first
  EXPECT_EQ(s.current_row(), 3u);
  EXPECT_EQ(s.app->search.wrap, i18n::Wrap::ToBottom);

  // Opened with "?": n goes up.
  s.app->files.preview.scroll = 2;
  s.app->search.begin(true);
  s.type("a");
  // Backward from scroll 2 the candidates are rows 0 and 2, and the last at or before it is 2.
  // With the find opened by `true`, a plain step then goes up to 0.
  EXPECT_EQ(s.current_row(), 2u);  // the last match at or before the saved scroll
  s.app->search.step(false);
  EXPECT_EQ(s.current_row(), 0u);
}

// Matches sit at rows 40, 90, 150 and 250, and the scroll is 100. Backward takes 90, the last at
// or before 100, not 150. The new scroll is 90 − 2/2 = 89.
TEST(FindStepping, BackwardFromLineHundredTakesTheLastMatchAtOrBeforeIt) {
  Scene s;
  s.app->focus_main = true;
  std::vector<std::string> lines(300, "-");
  for (std::size_t i : {40, 90, 150, 250}) lines[i] = "hit";
  s.preview(lines);
  s.app->files.preview.scroll = 100;
  s.app->files.preview.height = 2;
  s.app->search.begin(true);
  s.type("hit");
  EXPECT_EQ(s.current_row(), 90u);
  EXPECT_EQ(s.app->files.preview.scroll, 89u);
}

// The scroll (7, 3) in effect at `begin` is what gets put back. Emptying the query by
// Ctrl+Backspace restores it while the prompt is still open, and Esc and Ctrl+C both restore it
// and close the find.
TEST(FindEnding, EmptiedQueryAndEscRestoreEnterWithoutMatchesLeavesThePanel) {
  Scene s;
  s.app->focus_main = true;
  std::vector<std::string> lines(200, "-");
  lines[150] = "needle";
  s.preview(lines);
  s.app->files.preview.scroll = 7;
  s.app->files.preview.hscroll = 3;
  s.app->files.preview.height = 10;

  s.app->search.begin(false);
  s.type("needle");
  EXPECT_EQ(s.app->files.preview.scroll, 145u);
  s.key(KeyCode::Backspace, Mods::Control);  // the word: the query is empty again
  EXPECT_EQ(s.app->search.query, "");
  EXPECT_EQ(s.app->files.preview.scroll, 7u);
  EXPECT_EQ(s.app->files.preview.hscroll, 3u);

  s.type("needle");
  s.key(KeyCode::Esc);
  EXPECT_EQ(s.app->files.preview.scroll, 7u);
  EXPECT_EQ(s.app->search.view, FindView::None);

  s.app->search.begin(false);
  s.type("needle");
  s.press(KeyEvent::character(U'c', Mods::Control));  // ends the find, not the program
  EXPECT_EQ(s.app->files.preview.scroll, 7u);
  EXPECT_EQ(s.app->search.view, FindView::None);
  EXPECT_FALSE(s.app->should_quit);

  // No match: Enter closes the prompt and nothing moves back.
  s.app->search.begin(false);
  // The scroll changes after `begin`, so its saved value (7) differs from 30. Since it stays at
  // 30, Enter with no matches restored nothing.
  s.app->files.preview.scroll = 30;
  s.type("zzz");
  EXPECT_TRUE(s.app->search.matches.empty());
  s.key(KeyCode::Enter);
  EXPECT_EQ(s.app->search.view, FindView::None);
  EXPECT_EQ(s.app->files.preview.scroll, 30u);
}

// A stepping find does not survive `set_active_tab`. On the Search tab with the sidebar focused,
// `begin` does not start taking input at all.
TEST(FindEnding, TabSwitchBySetActiveTabClearsAndSearchSidebarStartsNothing) {
  Scene s;
  s.app->focus_main = true;
  s.preview({"a"});
  s.app->search.begin(false);
  s.type("a");
  s.key(KeyCode::Enter);
  ASSERT_TRUE(s.app->search.stepping());
  s.app->set_active_tab(Tab::Graph);
  EXPECT_EQ(s.app->search.view, FindView::None);
  EXPECT_TRUE(s.app->search.matches.empty());

  s.app->set_active_tab(Tab::Search);
  s.app->focus_main = false;
  s.app->search.begin(false);
  EXPECT_FALSE(s.app->search.taking_input);
}

// The find's jump ended the range; Esc puts the selected commit back by id, alone.
TEST(FindEnding, EscRestoresTheGraphSelectionByCommitAfterAReloadAndTheRangeStaysEnded) {
  Scene s;
  s.app->set_active_tab(Tab::Graph);
  s.graph({"one", "two", "three parser", "four"});
  auto& g = s.app->graph.git_graph;
  g.selected = 1;
  g.selected_oid = g.rows[1].commit.id;
  g.anchor = 0;
  const std::string sel_oid = g.rows[1].commit.id;
  s.app->search.begin(false);
  s.type("parser");
  EXPECT_EQ(g.selected, 2u);
  EXPECT_FALSE(g.anchor);
  // A reload brings a new commit on top: every row moves down by one.
  GraphRow fresh;
  fresh.commit.id = std::string(40, 'z');
  fresh.commit.summary = "new";
  // After the insert, the commit that was at index 1 now sits at index 2. The expected index 2
  // shows Esc finding it by id, not by the old index; the anchor and the detail's range stay
  // cleared.
  g.rows.insert(g.rows.begin(), fresh);
  s.key(KeyCode::Esc);
  EXPECT_EQ(g.selected, 2u);
  EXPECT_EQ(g.selected_oid, sel_oid);
  EXPECT_FALSE(g.anchor);
  EXPECT_FALSE(s.app->graph.commit_detail.range);
}

// `notes` starts at `rows.size()` as a not-found mark, so the `ASSERT_LT` fails if the tree lacks
// notes.txt.
TEST(FindEnding, EscRestoresTreeSelectionAndItsPreview) {
  Scene s;
  const auto& rows = s.app->files.tree.entries();
  std::size_t notes = rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].name == "notes.txt") notes = i;
  ASSERT_LT(notes, rows.size());
  s.app->files.tree.select(notes);
  s.app->files.load_preview();
  ASSERT_TRUE(appfix::settle(*s.app));
  s.app->search.begin(false);
  s.type("readme");
  // The preview loads only after settling, both after the find's jump and after Esc. Each check of
  // `file_path` therefore follows a `settle`.
  ASSERT_TRUE(appfix::settle(*s.app));
  ASSERT_TRUE(s.app->files.preview.content);
  EXPECT_EQ(s.app->files.preview.content->file_path, "README.md");
  s.key(KeyCode::Esc);
  EXPECT_EQ(s.app->files.tree.selected(), notes);
  ASSERT_TRUE(appfix::settle(*s.app));
  EXPECT_EQ(s.app->files.preview.content->file_path, "notes.txt");
}

// Each view puts back all it moved: a list its selection and scroll with the text it shows,
// a text its scroll both ways.
TEST(FindEnding, EscPutsEachViewBackWhereItStood) {
  struct Case {
    const char* name;
    Tab tab;
    bool main;
    std::function<void(Scene&)> setup;
    std::string query;
    std::function<std::vector<std::string>(const App&)> where;
  };
  // A bool passes through `n` as 0 or 1.
  auto n = [](std::size_t v) { return std::to_string(v); };
  const std::vector<Case> cases = {
      {"git list", Tab::Git, false,
       [](Scene& s) {
         // The selection is the unstaged docs/b.md, with list scroll 1 and diff scroll 4 / 2. The
         // query "src/" first hits the staged src/a.c, which changes at least the selection.
         GitTab& g = s.app->git;
         g.staged_files = {{"src/a.c", 0, 0, git::FileStatus::Modified}};
         g.unstaged_files = {{"docs/b.md", 0, 0, git::FileStatus::Modified},
                             {"src/c.c", 0, 0, git::FileStatus::Modified}};
         g.selected_file = "docs/b.md";
         g.selected_is_staged = false;
         g.status.list.scroll = 1;
         g.diff.scroll = 4;
         g.diff.hscroll = 2;
       },
       "src/",
       [n](const App& a) {
         return std::vector<std::string>{a.git.selected_file.value_or("-"), n(a.git.selected_is_staged),
                                         n(a.git.status.list.scroll), n(a.git.diff.scroll), n(a.git.diff.hscroll)};
       }},
      {"diff", Tab::Git, true,
       [](Scene& s) {
         // 40 Context lines in one hunk, with "needle" at line index 30. A view 4 rows high
         // scrolled to 2 cannot show it, so the find has to scroll.
         std::vector<std::pair<git::LineKind, std::string>> lines(40, {git::LineKind::Context, "x"});
         lines[30].second = "needle";
         s.app->git.highlighted_diff = make_diff({lines});
         s.app->git.diff.height = 4;
         s.app->git.diff.scroll = 2;
         s.app->git.diff.hscroll = 5;
       },
       "needle",
       [n](const App& a) {
         return std::vector<std::string>{n(a.git.diff.scroll), n(a.git.diff.hscroll)};
       }},
      {"commit detail", Tab::Graph, true,
       [](Scene& s) {
         s.graph({"fix the parser"});
         CommitDetail d;
         d.info = s.app->graph.git_graph.rows[0].commit;
         d.message = "fix the parser\n";
         d.files = {{"src/parser.c", 0, 0, git::FileStatus::Modified}};
         s.app->graph.commit_detail.detail = std::move(d);
         // Only the file row (row 7) contains "parser.c", since the message has no ".c". The
         // scroll must therefore leave 1.
         s.app->graph.commit_detail.view.height = 2;
         s.app->graph.commit_detail.view.scroll = 1;
       },
       "parser.c", [n](const App& a) { return std::vector<std::string>{n(a.graph.commit_detail.view.scroll)}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    s.app->set_active_tab(c.tab);
    s.app->focus_main = c.main;
    c.setup(s);
    const std::vector<std::string> before = c.where(*s.app);
    s.app->search.begin(false);
    s.type(c.query);
    ASSERT_TRUE(s.app->search.current);
    EXPECT_NE(c.where(*s.app), before) << "the find did not move the view";
    s.key(KeyCode::Esc);
    EXPECT_EQ(c.where(*s.app), before);
    EXPECT_EQ(s.app->search.view, FindView::None);
  }
}

// Home then Delete removes the first byte, leaving "oo bar". Ctrl+E moves to the end, and Ctrl+W
// removes the word "bar" but keeps the space, leaving "oo ". Ctrl+X and Alt+z are dropped, so only
// q lands, giving "oo q". Ctrl+U then empties the query.
TEST(FindEditing, KeysEditTheQueryAndPasteDropsLineBreaks) {
  Scene s;
  s.app->focus_main = true;
  s.preview({"foo bar", "ab"});
  s.app->search.begin(false);
  s.type("foo bar");
  s.key(KeyCode::Home);
  s.key(KeyCode::Delete);
  EXPECT_EQ(s.app->search.query, "oo bar");
  s.press(KeyEvent::character(U'e', Mods::Control));
  s.press(KeyEvent::character(U'w', Mods::Control));
  EXPECT_EQ(s.app->search.query, "oo ");
  s.press(KeyEvent::character(U'x', Mods::Control));  // other chords are not text, and not obeyed
  s.press(KeyEvent::character(U'z', Mods::Alt));
  s.press(KeyEvent::character(U'q'));
  EXPECT_EQ(s.app->search.query, "oo q");
  EXPECT_FALSE(s.app->should_quit);
  s.press(KeyEvent::character(U'u', Mods::Control));
  EXPECT_EQ(s.app->search.query, "");
  // Both CR and LF are dropped from the pasted text. "ab" then matches row 1 only, since row 0,
  // "foo bar", holds "ba" but not "ab".
  s.app->search.paste("a\r\nb");
  EXPECT_EQ(s.app->search.query, "ab");
  EXPECT_EQ(s.match_rows(), std::vector<std::size_t>{1});
}

// 20,000 lines of 10 spaces each would give 200,000 matches for " ", so the list stops at
// `kMaxMatches`. Row 5 still reports all ten one-byte ranges, starting at {0, 1}. A view other
// than the searched one gets none.
TEST(FindRows, RangesOnRowAndCapWithManyMatches) {
  Scene s;
  s.app->set_active_tab(Tab::Git);
  s.app->focus_main = true;
  std::vector<std::pair<git::LineKind, std::string>> lines(20'000, {git::LineKind::Context, std::string(10, ' ')});
  s.app->git.highlighted_diff = make_diff({lines});
  s.app->search.begin(false);
  s.type(" ");
  EXPECT_EQ(s.app->search.matches.size(), SearchState::kMaxMatches);
  const RowMatches m = s.app->search.ranges_on_row(FindView::Diff, 5);
  EXPECT_EQ(m.ranges.size(), 10u);
  EXPECT_EQ(m.ranges.front(), (tui::ByteRange{0, 1}));
  EXPECT_TRUE(s.app->search.ranges_on_row(FindView::Preview, 5).empty());  // another view
}

// Side by side, a run of deletions pairs with the following additions row by row. Unified rows 6
// and 7 (c, d) therefore map onto 4 and 5, next to a and b, and e at 8 moves up to 6.
TEST(FindRows, SideBySideRowOfAUnifiedRow) {
  // -a -b +c +d  context e: side by side a|c, b|d, e|e.
  HighlightedDiff d = make_diff({{{git::LineKind::Context, "x"}},
                                 {{git::LineKind::Deleted, "a"},
                                  {git::LineKind::Deleted, "b"},
                                  {git::LineKind::Added, "c"},
                                  {git::LineKind::Added, "d"},
                                  {git::LineKind::Context, "e"}}});
  const DiffLayout& l = *d.layout;
  // unified: 0 hdr, 1 x, 2 sep, 3 hdr, 4 a, 5 b, 6 c, 7 d, 8 e
  // sbs:     0 hdr, 1 x|x, 2 sep, 3 hdr, 4 a|c, 5 b|d, 6 e|e
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},
                                                       {5, 5}, {6, 4}, {7, 5}, {8, 6}};
  for (auto [unified, sbs] : cases) EXPECT_EQ(sbs_row_of_unified(l, unified), sbs) << unified;
}

}  // namespace
}  // namespace quor
