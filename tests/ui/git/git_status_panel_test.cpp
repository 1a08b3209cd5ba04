/*
 * Tests the Git tab's status sidebar panel at four levels: the row builders on their own
 * (truncation, file rows, section headers), screens drawn from real temporary repositories, prompt
 * and notice rows on an App set up by hand, and the commands and keys that change panel state or
 * the repository. Most tests build an App through Scene, Worktree or Detached, draw into a fresh
 * tui::Buffer through the local render helper, then compare trimmed row text, cell colours and the
 * commands in the hit registry. Every App here shares one manual clock. Each command or key goes
 * through next_user_input first, which waits for pending discard-state reads, advances that clock
 * by kConfirmDelay and starts a new input batch, so the confirmation guards see input paced as a
 * person's would be. Scenes settle the App after opening it and after repository commands, so
 * asynchronous git work has finished before any assertion reads the index or the files.
 */
#include "ui/git/git_status_panel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "appfix/app_fixture.h"
#include "core/prefs.h"
#include "gitfix/git_fixture.h"
#include "input/modes.h"
#include "tui/buffer.h"
#include "tui/terminal.h"
#include "tui/width.h"
#include "ui/git/git_view.h"
#include "ui/screen.h"
#include "ui/tabs.h"

namespace quor::ui::git_status_panel {
namespace {

using Rows = std::vector<std::string>;
using tui::Color;
namespace colors = tui::colors;

// The sidebar as the Git tab draws it: the App's state, look and click registry.
void render(tui::Frame& f, App& app, tui::Rect area) {
  // The Canvas wraps both the frame's buffer and the App's hit registry, so one call fills cells
  // and records click regions. The list state passed here is also where the panel writes back its
  // clamped scroll, which ScrollIsClampedAndStoredBack reads afterwards.
  git_status_panel::render(Canvas{f.buffer(), app.hit_registry}, app.git, app.git.status.list,
                           view_context(app).sidebar(), area);
}
std::vector<Row> build_rows(const App& app, std::uint16_t width) {
  // Builds rows without drawing them and without touching the hit registry. Tests use it to read
  // row text that a narrow area would clip, and to read each row's item index.
  return git_status_panel::build_rows(app.git, app.theme, width);
}

// The clock of every App here: each key or click below comes a confirmation's delay after the
// last, in an input batch of its own, as a person's do.
appfix::ManualClock& user_clock() {
  // A function-local static, so every App built in this file gets the same clock. Nothing here
  // resets it; it is only advanced, so its time keeps growing across tests.
  static appfix::ManualClock clock;
  return clock;
}
// A discard prompt reads the state of what it names on the git worker before its y counts;
// a person's next key comes long after that.
void await_discard_states(App& app) {
  // The deadline uses the real Clock, not the manual one, so a worker that never answers ends the
  // wait after 20 seconds and fails the assertion below instead of hanging the run.
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (app.git.discard_states_slot.in_flight && Clock::now() < until) {
    // Each pass ticks the App and yields the thread so the worker can make progress; the loop
    // stops as soon as in_flight clears.
    app.tick();
    std::this_thread::yield();
  }
  // A fatal gtest assertion in a void helper only returns from this helper; the calling test
  // records the failure and goes on.
  ASSERT_FALSE(app.git.discard_states_slot.in_flight);
}
void next_user_input(App& app) {
  // The state read has to finish before the clock moves; otherwise a prompt opened by the previous
  // input would not yet be ready to take its y.
  await_discard_states(app);
  // Advancing by exactly kConfirmDelay is enough:
  // APromptIsAnsweredOnlyFromALaterBatchAfterItsDelay shows an answer one millisecond earlier is
  // blocked, while one at kConfirmDelay runs.
  user_clock().advance(kConfirmDelay);
  // A new batch is the other condition a prompt's answer needs; without it the next key counts as
  // typed ahead and is blocked.
  app.ctx().next_input_batch();
}

// A click command as the dispatch runs it; false when the Git tab has no such command.
bool handle_command(App& app, std::string_view id, const Value& args) {
  next_user_input(app);
  // Any result other than Ran::No counts as handled, so a command that is blocked by a prompt
  // guard still returns true here.
  return git_view::command(app.git, id, args, Side::Sidebar) != Ran::No;
}

// The Git tab's state keys, pressed with the sidebar focused; true when the key ran an action
// (false: it means nothing in this state).
enum class Key { Stage, Unstage, Discard, Yes, Refresh, ToggleTree, No, Escape };
bool handle_key(App& app, Key key) {
  using term::KeyEvent;
  // Maps each test key to the character the Git tab binds. Escape falls out of the switch to the
  // Esc key code, which also gives every path through the lambda a return value.
  const KeyEvent ev = [&] {
    switch (key) {
      case Key::Stage: return KeyEvent::character(U's');
      case Key::Unstage: return KeyEvent::character(U'u');
      case Key::Discard: return KeyEvent::character(U'd');
      case Key::Yes: return KeyEvent::character(U'y');
      case Key::Refresh: return KeyEvent::character(U'r');
      case Key::ToggleTree: return KeyEvent::character(U't');
      case Key::No: return KeyEvent::character(U'n');
      case Key::Escape: break;
    }
    return KeyEvent::key(term::KeyCode::Esc);
  }();
  // The pause comes before the key, so a prompt opened by the previous key is answerable. Only
  // Ran::Done counts here; a blocked key returns false, unlike handle_command.
  next_user_input(app);
  return git_view::key(app.git, ev, Side::Sidebar) == Ran::Done;
}

// A real repository, an isolated HOME and language, and an App opened on the repository.
struct Scene {
  // Members are built in declaration order, so the isolated environment exists before the
  // repository is created and before the App opens. They are destroyed in reverse, so the App goes
  // first.
  appfix::Isolated env;
  gitfix::TempRepo repo;
  std::unique_ptr<App> app;

  // The language only reaches the environment; the App reads it from there when it is opened.
  explicit Scene(i18n::Lang lang = i18n::Lang::English) : env(lang) {}

  // One committed file, so HEAD exists.
  Scene& committed(std::string_view path = "base.txt") {
    // Returns the scene so a test can chain open() after it. Without this commit HEAD would not
    // exist.
    repo.write(path, "one\n");
    repo.commit_all("init");
    return *this;
  }
  App& open() {
    // Calling open again replaces the previous App. The App gets the shared user clock, so prompt
    // delays follow next_user_input and not real time.
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), user_clock().fn()});
    settle();
    return *app;
  }
  // As with await_discard_states, the fatal assertion only leaves this member; the test keeps
  // running after recording the failure.
  void settle() { ASSERT_TRUE(appfix::settle(*app)); }

  // Draws into a fresh buffer as the frame does: registry emptied first.
  tui::Buffer draw(std::uint16_t w, std::uint16_t h, tui::Rect area = {}) {
    // An empty area means the whole buffer. A given area lets a test draw into a sub-rectangle,
    // even one of width zero, while the buffer itself stays w by h.
    if (area.is_empty()) area = tui::Rect{0, 0, w, h};
    tui::Buffer buf(tui::Rect{0, 0, w, h});
    tui::Frame frame(buf);
    // Clearing first means command_at and hit_test only see regions from this draw; regions from
    // an earlier draw at another width would otherwise still answer.
    app->hit_registry.clear();
    render(frame, *app, area);
    return buf;
  }
  // Git prints the staged paths one per line, sorted, each ending in a newline; the result is
  // empty when nothing is staged.
  std::string staged_in_index() { return repo.git("diff", "--cached", "--name-only"); }
};

// Removes only spaces at the end, not tabs or other blanks, matching how unfilled cells read back
// as spaces.
std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Every row with trailing blanks removed; trailing empty rows dropped.
Rows screen(const tui::Buffer& buf) {
  // Example: rows "a  ", "" and "" give {"a"}; an empty row between two rows with text stays, so
  // the indices in the result are still buffer rows.
  Rows out;
  for (std::uint16_t y = 0; y < buf.area().height; ++y) out.push_back(rtrim(buf.row_text(y)));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// Column where `needle` starts on row y (cell symbols concatenated, wide halves skipped).
std::uint16_t col_of(const tui::Buffer& buf, std::uint16_t y, std::string_view needle) {
  // Tries each start column in turn and stops at the first match, so a needle that appears twice
  // on a row gives its leftmost column.
  for (std::uint16_t x = 0; x < buf.area().width; ++x) {
    // Symbols are appended until the text holds at least as many bytes as the needle. A wide
    // character's second cell is marked skip, so "日" counts once although it covers two columns.
    std::string acc;
    for (std::uint16_t i = x; i < buf.area().width && acc.size() < needle.size(); ++i)
      if (!buf.cell(i, y)->skip) acc += buf.cell(i, y)->symbol;
    // rfind with position 0 is a prefix test: it only matches at the start of the collected text.
    if (acc.rfind(needle, 0) == 0) return x;
  }
  // On failure the column is 0, so the calling test goes on and any later check made at that
  // column fails too.
  ADD_FAILURE() << "no \"" << needle << "\" on row " << y << ": " << buf.row_text(y);
  return 0;
}

std::uint16_t row_of(const tui::Buffer& buf, std::string_view needle) {
  // Matches anywhere in the row's text and returns the first row that does; like col_of, failure
  // gives 0.
  for (std::uint16_t y = 0; y < buf.area().height; ++y)
    if (buf.row_text(y).find(needle) != std::string::npos) return y;
  ADD_FAILURE() << "no row with \"" << needle << "\"";
  return 0;
}

// The text of a built row (not clipped to any area).
std::string text_of(const Row& r) {
  // Concatenates the span texts as built, with no clipping and no width limit, so a row wider than
  // the panel reads in full.
  std::string out;
  for (const RowSpan& s : r.spans) out += s.text;
  return out;
}

// Commands compare their whole Value, so expectations must use the same map shape the panel
// builds: "path" alone, or "path" with "staged".
Value path_args(std::string p) { return Value(Value::Map{{"path", Value(std::move(p))}}); }
Value path_staged(std::string p, bool staged) {
  return Value(Value::Map{{"path", Value(std::move(p))}, {"staged", Value(staged)}});
}

click::Command command_at(App& app, std::uint16_t x, std::uint16_t y) {
  // The hit result is a variant; only the click::Command alternative is accepted. Any other
  // alternative, or no region at all, is a failure and gives an empty command.
  auto hit = app.hit_registry.hit_test(x, y);
  if (!hit || !std::holds_alternative<click::Command>(*hit)) {
    ADD_FAILURE() << "no command at " << x << "," << y;
    return {};
  }
  return std::get<click::Command>(*hit);
}

// ---------------------------------------------------------------------------------------
// Pure builders

TEST(GitStatusPanelText, TruncateInPlaceCountsColumns) {
  struct Case {
    std::string in;
    std::size_t limit;
    std::string out;
  };
  // Limits count display columns and the ellipsis takes one. Worked: "abcd" at 3 keeps two letters
  // plus "…"; "日本語" at 3 keeps "日" (two columns) plus "…", while at 2 only "…" fits, because "日…"
  // would need 3. A limit of 0 empties the string; an empty input stays empty.
  const Case cases[] = {
      {"abc", 0, ""},     {"abc", 3, "abc"},    {"abcd", 3, "ab…"},      {"xy", 1, "…"}, {"x", 1, "x"},
      {"日本語", 2, "…"}, {"日本語", 3, "日…"}, {"日本語", 6, "日本語"}, {"", 4, ""},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    // The call changes the string it is given and returns nothing, so each case works on its own
    // copy.
    truncate_in_place(s, c.limit);
    EXPECT_EQ(s, c.out) << c.in << " / " << c.limit;
  }
}

// A long path keeps its file name and cuts its folders, whole; only a file name too wide on
// its own is cut, at its end, so that two files in deep folders never look the same.
TEST(GitStatusPanelText, FileRowKeepsTheFileNameAndCutsTheFolders) {
  // The room for the name is w minus the counts drawn after it.
  struct Case {
    std::string name;
    std::size_t w;
    std::uint32_t adds, dels;
    std::string shown;
  };
  // Worked for list_view.hpp: at 23 "…/" plus "widgets/" plus the 13-column name fill exactly 23;
  // at 22 the whole "widgets/" folder goes, not part of it. At 14 only "…" and the name fit, so
  // the slash goes. At 13 the bare name would fit exactly, yet it is cut with "…", so a name that
  // sits in folders is never shown bare. At width 0 with " +5" the room would be below zero, and
  // the name is empty.
  const Case cases[] = {
      {"src/main.cpp", 12, 0, 0, "src/main.cpp"},
      {"src/main.cpp", 11, 0, 0, "…/main.cpp"},
      {"src/main.cpp", 14, 1, 0, "…/main.cpp"},     // " +1" takes 3
      {"src/main.cpp", 20, 10, 200, "…/main.cpp"},  // " +10" and " -200" take 9
      {"src/ui/widgets/list_view.hpp", 23, 0, 0, "…/widgets/list_view.hpp"},
      {"src/ui/widgets/list_view.hpp", 22, 0, 0, "…/list_view.hpp"},
      {"src/ui/widgets/list_view.hpp", 15, 0, 0, "…/list_view.hpp"},
      {"src/ui/widgets/list_view.hpp", 14, 0, 0, "…list_view.hpp"},
      {"src/ui/widgets/list_view.hpp", 13, 0, 0, "list_view.hp…"},
      {"src/ui/widgets/list_model.hpp", 13, 0, 0, "list_model.h…"},
      {"src/ui/widgets/list_view.hpp", 8, 0, 0, "list_vi…"},
      {"docs/日本語.md", 12, 0, 0, "…/日本語.md"},  // columns: a wide character takes two
      {"docs/日本語.md", 9, 0, 0, "日本語.m…"},
      {"docs/日本語.md", 6, 0, 0, "日本…"},  // half a character never shows
      {"abcdef", 3, 0, 0, "ab…"},
      {"abcdef", 1, 0, 0, "…"},
      {"abcdef", 0, 5, 0, ""},
  };
  Theme theme = Theme::dark();
  for (const Case& c : cases) {
    git::FileEntry e{c.name, c.adds, c.dels, git::FileStatus::Modified};
    // The name is passed both inside the entry and as the text to show. Span 1 is read as the
    // name, after the indent span.
    Row r = file_row(e, c.name, "  ", false, SectionLook{&theme, false, c.w});
    EXPECT_EQ(r.spans.at(1).text, c.shown) << c.name << " w=" << c.w;
  }
}

TEST(GitStatusPanelText, SectionHeaderPutsActionsAtTheRightEdge) {
  Theme theme = Theme::dark();
  SectionHeader h;
  h.title = "Changes";
  h.count = 3;
  h.count_color = colors::Blue;
  h.toggle_command = "git.toggleUnstaged";
  h.actions = {{"Stage all", "git.stageAll", {}, colors::Green}};
  h.width = 30;
  // Worked at width 30: "⌄ Changes  3" takes 12 columns and " Stage all " takes 11, so the filler
  // is 30 - 12 - 11 = 7 spaces, as the expectation spells out.
  Row r = section_header(theme, h);
  std::string text;
  for (const RowSpan& s : r.spans) text += s.text;
  EXPECT_EQ(text, "⌄ Changes  3" + std::string(7, ' ') + " Stage all ");
  // The row as a whole toggles the section, while the action span carries its own command for its
  // columns.
  EXPECT_EQ(r.on_click, (Command{"git.toggleUnstaged", {}}));
  EXPECT_EQ(r.spans.back().on_click, (Command{"git.stageAll", {}}));
  EXPECT_EQ(r.spans.back().style, tui::fg(colors::Green).bold());

  // Too narrow: no filler, nothing negative.
  h.width = 10;
  // At width 10 the 23 columns of content do not fit; the filler becomes empty instead of a
  // negative count, and the row runs past the width. The collapsed flag only changes the chevron
  // to "›".
  h.collapsed = true;
  r = section_header(theme, h);
  text.clear();
  for (const RowSpan& s : r.spans) text += s.text;
  EXPECT_EQ(text, "› Changes  3 Stage all ");
}

// ---------------------------------------------------------------------------------------
// Screens from real repositories

TEST(GitStatusPanel, NoChangesShowsEmptyChangesSectionOnly) {
  Scene s;
  s.committed();
  App& app = s.open();
  tui::Buffer buf = s.draw(40, 10);
  // With no staged files the staged section is left out entirely; only the Changes section shows,
  // with a muted placeholder.
  EXPECT_EQ(screen(buf), (Rows{"View: list", "", "⌄ Changes  0", "  (no files)"}));
  EXPECT_EQ(buf.cell(0, 0)->fg, app.theme.muted);
  // "⌄ Changes  " takes 11 columns (chevron, space, seven letters, two spaces), so the count sits
  // at column 11.
  EXPECT_EQ(buf.cell(11, 2)->fg, colors::Blue);    // the count
  EXPECT_EQ(buf.cell(2, 3)->fg, app.theme.muted);  // (no files)
}

TEST(GitStatusPanel, StagedOnly) {
  Scene s;
  s.committed();
  // The new file is staged with two lines, so it shows as added with "+2" and only an unstage
  // button "−".
  s.repo.write("new.txt", "1\n2\n");
  s.repo.git("add", "new.txt");
  App& app = s.open();
  tui::Buffer buf = s.draw(50, 11);
  EXPECT_EQ(screen(buf), (Rows{
                             "View: list",
                             "",
                             "⌄ Staged changes  1      Unstage all  Discard all",
                             "  Commit  c",
                             "  new.txt +2 A −",
                             "",
                             "⌄ Changes  0",
                             "  (no files)",
                         }));
  // The last button ends at the right edge.
  EXPECT_EQ(buf.row_text(2), "⌄ Staged changes  1      Unstage all  Discard all ");
  // The last button's text ends with a space, and that space at column 49 still carries the
  // button's red, so the button reaches the panel's edge.
  EXPECT_EQ(buf.cell(49, 2)->fg, colors::Red);
  // "⌄ Staged changes  " takes 18 columns, so the staged count is at column 18, green here where
  // the unstaged count is blue.
  EXPECT_EQ(buf.cell(18, 2)->fg, colors::Green);  // staged count
  EXPECT_TRUE(tui::has(buf.cell(2, 2)->modifier, tui::Modifier::Bold));
  // The commit row, under the header whatever its width.
  EXPECT_EQ(buf.cell(2, 3)->fg, colors::Cyan);
  EXPECT_TRUE(tui::has(buf.cell(2, 3)->modifier, tui::Modifier::Bold));
  // Letters and the toggle.
  EXPECT_EQ(buf.cell(col_of(buf, 4, "+2"), 4)->fg, colors::Green);
  EXPECT_EQ(buf.cell(col_of(buf, 4, "A"), 4)->fg, colors::Green);
  EXPECT_EQ(buf.cell(col_of(buf, 4, "−"), 4)->fg, colors::Red);
  EXPECT_EQ(buf.cell(2, 4)->fg, app.theme.text);

  // At the sidebar's usual width the header keeps one whole button and the discard moves to
  // the commit row, still a button (it has no key of its own).
  buf = s.draw(40, 11);
  // Worked at 40: title 19 plus two 13-column buttons needs 45, too wide; title plus " Unstage all
  // " is 32, so the rest is an 8-space filler. The commit row takes the other button: 11 columns,
  // a 16-space filler, then " Discard all ".
  EXPECT_EQ(buf.row_text(2), "⌄ Staged changes  1         Unstage all ");
  EXPECT_EQ(buf.row_text(3), "  Commit  c                 Discard all ");
  // Column 34 falls inside "Discard all" on the commit row and column 3 inside "Commit", so both
  // parts of the row are live.
  EXPECT_EQ(command_at(app, 34, 3).command.id, "git.discardAllPrompt");
  EXPECT_EQ(command_at(app, 3, 3).command.id, "commit.open");
}

TEST(GitStatusPanel, FileInBothSectionsHighlightsOnlyTheSelectedSection) {
  Scene s;
  // a.txt ends up with a staged change (one line added to the committed content) and a different
  // unstaged change on top, so the same path appears in both sections; gone.txt is untracked.
  s.committed("a.txt");
  s.repo.write("a.txt", "one\ntwo\n");
  s.repo.git("add", "a.txt");
  s.repo.write("a.txt", "zero\ntwo\n");
  s.repo.write("gone.txt", "x\n");
  App& app = s.open();
  // Selection is a path plus a section flag; with the flag set only the staged a.txt row is
  // highlighted.
  app.git.selected_file = "a.txt";
  app.git.selected_is_staged = true;
  tui::Buffer buf = s.draw(50, 13);
  EXPECT_EQ(screen(buf), (Rows{
                             "View: list",
                             "",
                             "⌄ Staged changes  1      Unstage all  Discard all",
                             "  Commit  c",
                             "  a.txt +1 M −",
                             "",
                             "⌄ Changes  2" + std::string(15, ' ') + "Stage all  Discard all",
                             "  a.txt +1 -1 M + ↺",
                             "  gone.txt +1 U + ↺",
                         }));
  // The selected row is one bar across the whole width, as the Files tab's rows are.
  const Color sel = app.theme.selection.bg;
  // All 50 columns carry the selection background, including the empty ones after the row's text.
  for (std::uint16_t x = 0; x < 50; ++x) EXPECT_EQ(buf.cell(x, 4)->bg, sel) << x;
  EXPECT_EQ(buf.cell(col_of(buf, 4, "M"), 4)->fg, app.theme.selection.fg) << "its text in one colour";
  // The unstaged a.txt row is 19 columns long; none of them may take the selection colour while
  // the staged entry is selected.
  for (std::uint16_t x = 0; x < 19; ++x) EXPECT_NE(buf.cell(x, 7)->bg, sel) << x;
  EXPECT_EQ(buf.cell(col_of(buf, 7, "M"), 7)->fg, colors::Yellow);
  EXPECT_EQ(buf.cell(col_of(buf, 7, "-1"), 7)->fg, colors::Red);
  EXPECT_EQ(buf.cell(col_of(buf, 7, "↺"), 7)->fg, colors::Red);

  // The unstaged entry selected instead.
  app.git.selected_is_staged = false;
  buf = s.draw(50, 13);
  EXPECT_NE(buf.cell(2, 4)->bg, sel);
  EXPECT_EQ(buf.cell(2, 7)->bg, sel);

  // item: staged first, then unstaged.
  std::vector<Row> rows = build_rows(app, 50);
  std::vector<std::size_t> indices;
  for (const Row& r : rows)
    if (r.item) indices.push_back(*r.item);
  EXPECT_EQ(indices, (std::vector<std::size_t>{0, 1, 2}));
}

TEST(GitStatusPanel, TreeViewCollapsesAFolderInOneSectionOnly) {
  Scene s;
  s.committed();
  // README and src/z.txt are staged; src/b.txt and src/ui/a.txt are left untracked, so both
  // sections hold a src folder.
  s.repo.write("README", "1\n");
  s.repo.write("src/z.txt", "1\n");
  s.repo.git("add", "README", "src/z.txt");
  s.repo.write("src/b.txt", "1\n2\n");
  s.repo.write("src/ui/a.txt", "1\n");
  App& app = s.open();
  app.git.status.tree_mode = true;
  // Keys for folded folders carry a section prefix, "s:" for staged and "u:" for unstaged, so the
  // same folder name folds in one section and not the other.
  app.git.status.collapsed_dirs = {"s:src"};
  tui::Buffer buf = s.draw(50, 16);
  EXPECT_EQ(screen(buf), (Rows{
                             "View: tree",
                             "",
                             "⌄ Staged changes  2      Unstage all  Discard all",
                             "  Commit  c",
                             "  › src/ − ↺",
                             "  README +1 A −",
                             "",
                             "⌄ Changes  2" + std::string(15, ' ') + "Stage all  Discard all",
                             "  ⌄ src/ + ↺",
                             "    ⌄ ui/ + ↺",
                             "      a.txt +1 U + ↺",
                             "    b.txt +2 U + ↺",
                         }));
  EXPECT_EQ(buf.cell(col_of(buf, 4, "src/"), 4)->fg, app.theme.text);
  EXPECT_TRUE(tui::has(buf.cell(col_of(buf, 4, "src/"), 4)->modifier, tui::Modifier::Bold));

  // Folder rows have no item; file rows keep their position in the sorted lists
  // (staged README 0, src/z.txt 1; unstaged src/b.txt 2, src/ui/a.txt 3), not the tree order.
  std::vector<std::optional<std::size_t>> indices;
  for (const Row& r : build_rows(app, 50))
    if (r.item || (r.on_click && r.on_click->id == "git.toggleDir")) indices.push_back(r.item);
  EXPECT_EQ(indices, (std::vector<std::optional<std::size_t>>{std::nullopt, 0, std::nullopt, std::nullopt, 3, 2}));

  // Opening the staged src shows its file; the unstaged src is unaffected by either key.
  ASSERT_TRUE(handle_command(app, "git.toggleDir", path_staged("src", true)));
  EXPECT_EQ(screen(s.draw(50, 16)).at(5), "    z.txt +1 A −");
  // Toggling the unstaged src adds "u:src"; the set now holds only that key, since "s:src" left it
  // on the previous toggle.
  ASSERT_TRUE(handle_command(app, "git.toggleDir", path_staged("src", false)));
  EXPECT_EQ(app.git.status.collapsed_dirs, (std::set<std::string>{"u:src"}));
  Rows rows = screen(s.draw(50, 16));
  // Worked: 12 rows, plus z.txt once the staged src opens, is 13; folding the unstaged src hides
  // ui/, a.txt and b.txt, leaving 10.
  EXPECT_EQ(rows.at(9), "  › src/ + ↺");
  EXPECT_EQ(rows.size(), 10u);
}

TEST(GitStatusPanel, FoldedSectionsHideTheirRows) {
  Scene s;
  s.committed();
  s.repo.write("a.txt", "1\n");
  s.repo.git("add", "a.txt");
  App& app = s.open();
  // Folding both sections hides their file rows, but the commit row under the staged header still
  // shows.
  app.git.status.staged_collapsed = true;
  app.git.status.unstaged_collapsed = true;
  EXPECT_EQ(screen(s.draw(50, 10)), (Rows{"View: list", "", "› Staged changes  1      Unstage all  Discard all",
                                          "  Commit  c", "", "› Changes  0"}));
}

TEST(GitStatusPanel, LongNamesShowTheirTailAndSmallWidthsDoNotBreak) {
  Scene s;
  s.committed();
  s.repo.write("very/long/path/name.txt", "1\n");
  s.open();
  // Width 24: w 14, minus " +1" leaves 11 characters for the name. The section's buttons do
  // not fit beside its title: they have a row of their own, whole.
  EXPECT_EQ(screen(s.draw(24, 6)).at(2), "⌄ Changes  1");
  EXPECT_EQ(screen(s.draw(24, 6)).at(3), " Stage all  Discard all");
  EXPECT_EQ(screen(s.draw(24, 6)).at(4), "  …/name.txt +1 U + ↺");
  // The buffer is at least one column wide, while the area passed to the panel may be zero columns
  // wide; these draws only have to end without a crash.
  for (std::uint16_t w : {0, 1, 5, 9, 10, 12}) {
    tui::Buffer buf = s.draw(std::max<std::uint16_t>(w, 1), 6, tui::Rect{0, 0, w, 6});
    (void)buf;  // clipped drawing of every row, no crash and no overflow
  }
  // Width 13: no room left for the name at all.
  EXPECT_EQ(screen(s.draw(13, 7)).at(5), "   +1 U + ↺");  // each button on a row of its own
}

TEST(GitStatusPanel, ControlCharactersInNamesNeverReachTheCells) {
  Scene s;
  s.committed();
  // The file name contains an escape byte and the rest of a terminal colour sequence; writing it
  // to a cell unchanged could reach the terminal as a command.
  s.repo.write("a\x1b[31mb.txt", "1\n");
  s.open();
  tui::Buffer buf = s.draw(40, 6);
  // Every cell is scanned, not only the file's row, so the escape byte is absent from the whole
  // drawing.
  for (const tui::Cell& c : buf.content()) EXPECT_EQ(c.symbol.find('\x1b'), std::string::npos);
  EXPECT_EQ(screen(buf).at(3), "  a\u241B[31mb.txt +1 U + ↺");  // as the Files tab shows it
}

// A name that is not UTF-8 is listed, drawn with replacement characters, and what its row
// offers (stage, discard) acts on the file's own bytes.
TEST(GitStatusPanel, NamesThatAreNotUtf8AreShownSafelyAndActedOnByTheirBytes) {
  Scene s;
  s.committed();
  // Both names contain a byte that cannot start a UTF-8 character: one in a file name and one in a
  // folder name.
  s.repo.write("u\xff.txt", "1\n");
  s.repo.write("new\xfe/v.txt", "1\n");
  App& app = s.open();
  app.git.status.tree_mode = true;
  tui::Buffer buf = s.draw(40, 8);
  EXPECT_EQ(screen(buf), (Rows{"View: tree", "", "⌄ Changes  2     Stage all  Discard all", "  ⌄ new\uFFFD/ + ↺",
                               "    v.txt +1 U + ↺", "  u\uFFFD.txt +1 U + ↺"}));
  const std::uint16_t y = row_of(buf, "u\uFFFD.txt");
  // "+ ↺" is looked up together so the match lands on the stage button; the command's args carry
  // the path as the panel holds it.
  click::Command stage = command_at(app, col_of(buf, y, "+ ↺"), y);
  EXPECT_EQ(stage.command.id, "git.stage");
  EXPECT_TRUE(handle_command(app, stage.command.id, stage.command.args));
  s.settle();
  // With -z git ends each name with a NUL and prints its bytes raw, so the check compares the
  // file's exact bytes.
  EXPECT_EQ(s.repo.git("diff", "--cached", "--name-only", "-z"), std::string("u\xff.txt") + '\0');

  buf = s.draw(40, 8);
  const std::uint16_t dir = row_of(buf, "new\uFFFD/");
  // A folder's discard button opens a prompt first; the taller draw that follows puts that prompt
  // on row 0.
  click::Command discard = command_at(app, col_of(buf, dir, "↺"), dir);
  EXPECT_TRUE(handle_command(app, discard.command.id, discard.command.args));
  EXPECT_EQ(screen(s.draw(40, 12)).at(0), "  ⚠ Discard folder new\uFFFD/? (irreversible)");
  EXPECT_TRUE(handle_command(app, "git.discardConfirm", {}));
  s.settle();
  // After the confirmed discard the untracked folder, named by its raw bytes, is gone from disk.
  EXPECT_FALSE(s.repo.exists("new\xfe"));
}

// A submodule with changes inside is a folder-like row with its state; what the tab cannot do
// for it (discard, stage its content, show its lines) is said in a toast, and a discard of the
// whole section still discards everything else.
TEST(GitStatusPanel, ASubmoduleShowsItsStateAndSaysWhatIsNotOffered) {
  Scene s;
  gitfix::TempRepo lib;
  lib.write("l.txt", "1\n");
  lib.commit_all("lib");
  s.committed();
  // git submodule add from a local path uses the file transport, which this option allows for this
  // one command.
  s.repo.git("-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.path().string(), "lib");
  s.repo.git("commit", "-q", "-m", "add lib");
  s.repo.write("lib/l.txt", "edited\n");
  s.repo.write("u.txt", "u\n");
  App& app = s.open();
  EXPECT_EQ(screen(s.draw(60, 6)).at(3), "  lib/ (modified content) M + ↺");
  // Reads the current toast's message, or "(none)" when there is no toast, so a missing toast
  // fails with readable text.
  auto toast = [&] { return app.current_toast() ? app.current_toast()->message : std::string("(none)"); };

  EXPECT_TRUE(handle_command(app, "git.selectFile", path_staged("lib", false)));
  EXPECT_EQ(toast(), "Submodule lib: no line counts or diff of its content here; open it as its own repository");
  // The d key is handled (it returns Ran::Done) but opens no prompt; the toast says why.
  EXPECT_TRUE(handle_key(app, Key::Discard));
  EXPECT_FALSE(app.git.status.discard) << "no prompt whose y would do nothing";
  EXPECT_EQ(toast(), "Submodule lib: discard is not offered here; change it in its own repository");
  app.toasts.clear();
  EXPECT_TRUE(handle_command(app, "git.discardPrompt", path_args("lib")));
  EXPECT_FALSE(app.git.status.discard);
  EXPECT_EQ(toast(), "Submodule lib: discard is not offered here; change it in its own repository");
  EXPECT_TRUE(handle_command(app, "git.stage", path_args("lib")));
  EXPECT_EQ(toast(), "Submodule lib: changes to its content are staged in its own repository");

  app.toasts.clear();
  // The unstaged section's discard-all opens its prompt although lib is among its entries; the
  // confirm below still acts on the others.
  EXPECT_TRUE(handle_command(app, "git.discardAllPrompt", Value(Value::Map{{"staged", Value(false)}})));
  EXPECT_TRUE(handle_command(app, "git.discardConfirm", {}));
  s.settle();
  EXPECT_FALSE(s.repo.exists("u.txt"));
  EXPECT_EQ(s.repo.read("lib/l.txt"), "edited\n");
  EXPECT_EQ(toast(), "Submodule lib: discard is not offered here; change it in its own repository");
  // The discard of the unstaged section leaves nothing staged afterwards.
  EXPECT_EQ(s.staged_in_index(), "");
}

TEST(GitStatusPanel, ChineseLabels) {
  Scene s(i18n::Lang::Chinese);
  s.committed();
  s.repo.write("a.txt", "1\n");
  s.repo.git("add", "a.txt");
  App& app = s.open();
  // The prompt is set directly, so its two rows and a blank row come above the view switch.
  app.git.status.discard = discard::All{true};
  tui::Buffer buf = s.draw(50, 12);
  EXPECT_EQ(screen(buf), (Rows{
                             "  ⚠ 丢弃全部已暂存的 1 个文件？（不可撤销）",
                             "   确认丢弃    取消   (y / Esc)",
                             "",
                             "视图: 列表",
                             "",
                             "⌄ 暂存的更改  1" + std::string(12, ' ') + "全部取消暂存  全部丢弃",
                             "  提交  c",
                             "  a.txt +1 A −",
                             "",
                             "⌄ 更改  0",
                             "  无文件",
                         }));
  // Wide labels measured in columns: the last button still ends at the right edge.
  EXPECT_EQ(buf.cell(49, 5)->fg, colors::Red);
  // Wide labels are measured in columns: "弃" covers columns 47 and 48, and the button's trailing
  // space at column 49 still carries its red.
  EXPECT_EQ(buf.cell(49, 5)->symbol, " ");
  EXPECT_EQ(buf.cell(47, 5)->symbol, "弃");
}

// The whole frame at a 120-column terminal's sidebar (its usual width): the Commit row shows
// under the staged header in both languages, and a click on it opens the commit panel.
TEST(GitStatusPanel, TheCommitRowShowsAtTheUsualSidebarWidthAndOpensThePanel) {
  for (i18n::Lang lang : {i18n::Lang::English, i18n::Lang::Chinese}) {
    SCOPED_TRACE(lang == i18n::Lang::English ? "English" : "Chinese");
    Scene s(lang);
    s.committed();
    s.repo.write("a.txt", "1\n");
    s.repo.git("add", "a.txt");
    App& app = s.open();
    app.set_active_tab(Tab::Git);
    // The whole UI is drawn at 120 by 40, not just the panel, so the row is found through the real
    // layout and its real sidebar width.
    tui::Buffer buf(tui::Rect{0, 0, 120, 40});
    tui::Frame frame(buf);
    ui::render(frame, app, {});
    std::optional<std::uint16_t> header;
    for (std::uint16_t y = 0; y < 40 && !header; ++y)
      if (buf.row_text(y).find(i18n::t(i18n::Msg::staged_changes)) != std::string::npos) header = y;
    ASSERT_TRUE(header) << screen(buf).size();
    const auto y = static_cast<std::uint16_t>(*header + 1);
    // The commit label is looked for on the row right under the staged header, in the language of
    // this pass.
    const std::uint16_t x = col_of(buf, y, i18n::t(i18n::Msg::commit_button));
    // The sidebar takes sidebar_percent of the 120 columns; the label must start left of that
    // boundary.
    EXPECT_LT(x, 120 * app.sidebar_percent / 100) << "in the sidebar: " << buf.row_text(y);
    EXPECT_EQ(buf.cell(x, y)->fg, colors::Cyan);
    next_user_input(app);
    // A left mouse-down at the label's cell goes through the normal input path, after
    // next_user_input has started a fresh batch.
    input::handle_event(term::Event{term::MouseEvent{term::MouseKind::Down, term::MouseButton::Left, x, y, {}}}, app);
    EXPECT_TRUE(app.commit.open);
  }
}

// The sections' buttons at every sidebar width, in both languages: beside the title where they
// fit, else the discard on the commit row, else rows of their own; never cut, and each still
// clickable.
TEST(GitStatusPanel, SectionButtonsAreNeverCutAtAnyWidth) {
  for (i18n::Lang lang : {i18n::Lang::English, i18n::Lang::Chinese}) {
    SCOPED_TRACE(lang == i18n::Lang::English ? "English" : "Chinese");
    Scene s(lang);
    s.committed();
    s.repo.write("a.txt", "1\n");
    s.repo.git("add", "a.txt");
    s.repo.write("b.txt", "2\n");
    App& app = s.open();
    // Sweeps every width from 20 to 60. Rows from screen keep their buffer indices, since screen
    // drops only trailing empty rows, so y can be used with both.
    for (std::uint16_t w = 20; w <= 60; ++w) {
      const tui::Buffer buf = s.draw(w, 20);
      const Rows rows = screen(buf);
      for (i18n::Msg m : {i18n::Msg::unstage_all, i18n::Msg::discard_all, i18n::Msg::stage_all}) {
        const std::string label(i18n::t(m));
        int seen = 0;
        // Every row that shows a label is checked: the label ends within the width and a click
        // region starts at its first column.
        for (std::uint16_t y = 0; y < rows.size(); ++y) {
          if (rows[y].find(label) == std::string::npos) continue;
          ++seen;
          const std::uint16_t x = col_of(buf, y, label);
          EXPECT_LE(x + tui::str_width(label), w) << label << " at width " << w;
          // Only the presence of a region at the label's start is checked here, not which command
          // it carries.
          EXPECT_TRUE(app.hit_registry.hit_test(x, y).has_value()) << label << " at width " << w;
        }
        // "Discard all" twice: one per section.
        EXPECT_EQ(seen, m == i18n::Msg::discard_all ? 2 : 1) << label << " at width " << w << "\n"
                                                             << ::testing::PrintToString(rows);
      }
    }
    if (lang == i18n::Lang::English) {
      // Both beside the title; the discard on the commit row; both on a row of their own.
      EXPECT_EQ(screen(s.draw(50, 12)).at(2), "⌄ Staged changes  1      Unstage all  Discard all");
      const Rows at40 = screen(s.draw(40, 12));
      EXPECT_EQ(at40.at(2), "⌄ Staged changes  1" + std::string(9, ' ') + "Unstage all");
      EXPECT_EQ(at40.at(3), "  Commit  c" + std::string(17, ' ') + "Discard all");
      const Rows at28 = screen(s.draw(28, 12));
      EXPECT_EQ(at28.at(2), "⌄ Staged changes  1");
      EXPECT_EQ(at28.at(3), "  Commit  c");
      EXPECT_EQ(at28.at(4), "   Unstage all  Discard all");
    }
  }
}

// ---------------------------------------------------------------------------------------
// Push and discard rows (state set directly on an App outside a repository)

struct Detached {
  // The same member order as Scene: the environment first, then the directory, then the App. The
  // section heading says the directory is no repository, so the lists and push state are set by
  // hand.
  appfix::Isolated env;
  gitfix::TempRepo dir{gitfix::TempRepo::Options{false, false}};
  App app{Theme::dark(), AppOptions{dir.path(), user_clock().fn()}};

  Rows draw(std::uint16_t w = 60, std::uint16_t h = 12) {
    tui::Buffer buf(tui::Rect{0, 0, w, h});
    tui::Frame f(buf);
    app.hit_registry.clear();
    render(f, app, buf.area());
    // Keeps a copy of the drawn buffer so a test can check cells and columns after draw has
    // returned only the trimmed rows.
    last = buf;
    return screen(buf);
  }
  // Declared after app, so it is built empty and filled by the first draw.
  tui::Buffer last;
};

TEST(GitStatusPanelPush, NoticesAndPrompts) {
  using AB = std::optional<std::pair<std::size_t, std::size_t>>;
  // ahead_behind holds ahead then behind. Each case sets the flags directly and checks only the
  // rows above "View: list".
  struct Case {
    const char* name;
    AB ahead_behind;
    bool push_confirm, force_confirm, pushing, dirty;
    Rows top;  // rows before "View: list"
  };
  // From the cases: ahead only offers a push; ahead and behind offers a force push; behind only
  // says to fetch or pull first; no notice when even or with no upstream; none while the tree has
  // unstaged changes. A force prompt wins over a push prompt, and pushing replaces everything with
  // its progress row.
  const Case cases[] = {
      {"ahead", AB{{1, 0}}, false, false, false, false, {"   ↑ Push (1)", ""}},
      {"diverged", AB{{2, 3}}, false, false, false, false, {"   ⚠ Diverged ↑2 ↓3 — force push", ""}},
      {"behind", AB{{0, 3}}, false, false, false, false, {"  ↓ Behind remote by 3 — fetch/pull first", ""}},
      {"even", AB{{0, 0}}, false, false, false, false, {}},
      {"no upstream", std::nullopt, false, false, false, false, {}},
      {"dirty tree", AB{{1, 0}}, false, false, false, true, {}},
      {"push prompt",
       AB{{2, 0}},
       true,
       false,
       false,
       false,
       {"  Push 2 commits to remote?", "   Confirm push    Cancel   (y / Esc)", ""}},
      {"push prompt, count unknown",
       std::nullopt,
       true,
       false,
       false,
       false,
       {"  Push to remote?", "   Confirm push    Cancel   (y / Esc)", ""}},
      {"force prompt wins",
       AB{{2, 3}},
       true,
       true,
       false,
       false,
       {"  ⚠ Force push?(overwrites remote, uses --force-with-lease)", "   Confirm force push    Cancel   (y / Esc)",
        ""}},
      {"pushing", AB{{1, 0}}, false, false, true, false, {"  ⋯ Pushing…", ""}},
  };
  for (const Case& c : cases) {
    Detached d;
    d.app.git.status.ahead_behind = c.ahead_behind;
    d.app.git.status.push_confirm = c.push_confirm;
    d.app.git.status.force_push_confirm = c.force_confirm;
    d.app.git.pushing = c.pushing;
    // One unstaged file is enough to hide the push notice, although the branch is ahead by one.
    if (c.dirty) d.app.git.unstaged_files = {{"a.txt", 1, 0, git::FileStatus::Modified}};
    Rows rows = d.draw();
    // The prefix is as long as the expected rows; an empty expectation gives an empty prefix, so
    // "View: list" must then be row 0.
    Rows top(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(c.top.size()));
    EXPECT_EQ(top, c.top) << c.name;
    EXPECT_EQ(rows.at(c.top.size()), "View: list") << c.name;
  }
}

TEST(GitStatusPanelPush, ButtonColoursAndCommands) {
  Detached d;
  d.app.git.status.ahead_behind = {{1, 0}};
  d.draw();
  // Column 3 is inside the button, green on black; column 0 is indent with the default background.
  EXPECT_EQ(d.last.cell(3, 0)->bg, colors::Green);
  EXPECT_EQ(d.last.cell(3, 0)->fg, colors::Black);
  EXPECT_EQ(d.last.cell(0, 0)->bg, Color::reset());
  EXPECT_EQ(command_at(d.app, 5, 0).command, (Command{"git.pushPrompt", {}}));
  // The button's region starts after the indent, so a click at column 0 hits nothing.
  EXPECT_FALSE(d.app.hit_registry.hit_test(0, 0)) << "the indent is not part of the button";

  d.app.git.status.ahead_behind = {{1, 2}};
  d.draw();
  EXPECT_EQ(d.last.cell(3, 0)->bg, colors::Yellow);
  EXPECT_EQ(command_at(d.app, 5, 0).command, (Command{"git.forcePushPrompt", {}}));

  // Force prompt buttons.
  d.app.git.status.force_push_confirm = true;
  d.draw();
  // With both ahead and behind set and the force prompt open, its confirm button on row 1 is red
  // and answers with git.forcePushConfirm.
  EXPECT_EQ(d.last.cell(3, 1)->bg, colors::Red);
  EXPECT_EQ(command_at(d.app, 3, 1).command, (Command{"git.forcePushConfirm", {}}));
  std::uint16_t cancel = col_of(d.last, 1, "Cancel");
  EXPECT_EQ(command_at(d.app, cancel, 1).command, (Command{"git.forcePushCancel", {}}));
  // Cancel looks as it does in the discard prompt: white on dark grey, readable in both themes.
  EXPECT_EQ(d.last.cell(cancel, 1)->bg, colors::DarkGray);
  EXPECT_EQ(d.last.cell(cancel, 1)->fg, colors::White);
}

TEST(GitStatusPanelPush, ErrorRowIsCutAndDismissable) {
  Detached d;
  d.app.git.status.push_error = std::string(80, 'e');
  // Width 30: w = 20, so 19 characters and "…" (the row is wider than the panel and clipped).
  std::vector<Row> built = build_rows(d.app, 30);
  EXPECT_EQ(text_of(built.at(0)), "  ✖ Push failed: " + std::string(19, 'e') + "…  [dismiss]");
  // The error row is followed by a blank row before the rest of the panel.
  EXPECT_EQ(text_of(built.at(1)), "");
  d.draw(30);
  // Column 4 is inside "Push failed", not the "[dismiss]" text, yet it still answers with the
  // dismiss command.
  EXPECT_EQ(command_at(d.app, 4, 0).command, (Command{"git.dismissPushError", {}}));
  EXPECT_EQ(d.last.cell(2, 0)->fg, colors::Red);
}

TEST(GitStatusPanelDiscard, PromptVariants) {
  struct Case {
    const char* name;
    DiscardTarget target;
    std::uint16_t width;
    std::string question;
  };
  // Counts come from the lists set below: two unstaged entries give "(2 files)" and one staged
  // gives "(1 files)". At width 20 the file name is cut to nine letters and "…", and the question
  // mark stays after it.
  const Case cases[] = {
      {"file", discard::File{"src/a.txt"}, 60, "  ⚠ Discard src/a.txt? (irreversible)"},
      {"file cut", discard::File{"abcdefghijklmnop"}, 20, "  ⚠ Discard abcdefghi…? (irreversible)"},
      {"folder", discard::Folder{"src", false}, 60, "  ⚠ Discard folder src/? (irreversible)"},
      {"staged folder", discard::Folder{"src/ui", true}, 60, "  ⚠ Discard staged folder src/ui/? (irreversible)"},
      {"all", discard::All{false}, 60, "  ⚠ Discard all changes (2 files)? (irreversible)"},
      {"all staged", discard::All{true}, 60, "  ⚠ Discard all staged changes (1 files)? (irreversible)"},
  };
  for (const Case& c : cases) {
    Detached d;
    d.app.git.staged_files = {{"x", 1, 0, git::FileStatus::Added}};
    d.app.git.unstaged_files = {{"y", 1, 0, git::FileStatus::Modified}, {"z", 1, 0, git::FileStatus::Untracked}};
    d.app.git.status.discard = c.target;
    // The question is read from the built row at the case's width, while the drawing below is
    // always 60 wide for the button checks.
    EXPECT_EQ(text_of(build_rows(d.app, c.width).at(0)), c.question) << c.name;
    // The second row is the same for every kind of discard target; only the question differs.
    Rows rows = d.draw(60);
    EXPECT_EQ(rows.at(1), "   Confirm discard    Cancel   (y / Esc)") << c.name;
    EXPECT_EQ(rows.at(2), "") << c.name;
    EXPECT_EQ(d.last.cell(2, 0)->fg, colors::Yellow);
    // The question mark and the warning sign are yellow, while the character just before the mark
    // (the end of the name) is white, so the name stands out in the question.
    EXPECT_EQ(d.last.cell(col_of(d.last, 0, "?"), 0)->fg, colors::Yellow);
    EXPECT_EQ(d.last.cell(col_of(d.last, 0, "?") - 1, 0)->fg, colors::White);
    EXPECT_EQ(command_at(d.app, 3, 1).command, (Command{"git.discardConfirm", {}}));
    EXPECT_EQ(d.last.cell(3, 1)->bg, colors::Red);
    std::uint16_t cancel = col_of(d.last, 1, "Cancel");
    EXPECT_EQ(command_at(d.app, cancel, 1).command, (Command{"git.discardCancel", {}}));
    EXPECT_EQ(d.last.cell(cancel, 1)->bg, colors::DarkGray);
  }
}

// ---------------------------------------------------------------------------------------
// Drawing: scroll, hover, click regions

TEST(GitStatusPanelDraw, ScrollIsClampedAndStoredBack) {
  // Ten untracked files, all in the unstaged section.
  Detached d;
  for (int i = 0; i < 10; ++i)
    d.app.git.unstaged_files.push_back({"f" + std::to_string(i), 1, 0, git::FileStatus::Untracked});
  // 13 rows: view, blank, header, ten files.
  d.app.git.status.list.scroll = 100;
  // Worked: 13 rows in a 4-row area allow a scroll of at most 13 - 4 = 9; the requested 100 is
  // clamped to 9 and stored back.
  Rows rows = d.draw(40, 4);
  // With scroll 9 the area shows rows 9 to 12, the last four files f6 to f9.
  EXPECT_EQ(d.app.git.status.list.scroll, 9u);
  EXPECT_EQ(rows, (Rows{"  f6 +1 U + ↺", "  f7 +1 U + ↺", "  f8 +1 U + ↺", "  f9 +1 U + ↺"}));
  // Regions follow the drawn rows.
  EXPECT_EQ(command_at(d.app, 2, 0).command, (Command{"git.selectFile", path_staged("f6", false)}));

  // When all 13 rows fit in the 40-row area, any scroll clamps to 0.
  d.app.git.status.list.scroll = 5;
  d.draw(40, 40);
  EXPECT_EQ(d.app.git.status.list.scroll, 0u);
}

TEST(GitStatusPanelDraw, HoverBackgroundOnTheRowUnderThePointer) {
  Detached d;
  d.app.git.unstaged_files = {{"a.txt", 1, 0, git::FileStatus::Untracked}, {"b.txt", 1, 0, git::FileStatus::Untracked}};
  d.app.git.selected_file = "b.txt";
  const Color hover = d.app.theme.hover_bg, sel = d.app.theme.selection.bg;
  // Away from the origin, so hover and region checks must add the area's offset: the panel covers
  // columns 4 to 39 and rows 1 to 8.
  tui::Rect area{4, 1, 36, 8};  // the panel away from the origin, wide enough for the header's buttons
  auto draw = [&] {
    tui::Buffer buf(tui::Rect{0, 0, 44, 10});
    tui::Frame f(buf);
    d.app.hit_registry.clear();
    render(f, d.app, area);
    return buf;
  };
  // Rows: 1 view, 2 blank, 3 header, 4 a.txt, 5 b.txt.
  d.app.mouse.pos = {{10, 4}};
  tui::Buffer buf = draw();
  EXPECT_EQ(buf.row_text(4).substr(4, 8), "  a.txt ");
  // Across the panel's whole width, as a selected row is.
  for (std::uint16_t x = 4; x < 40; ++x) EXPECT_EQ(buf.cell(x, 4)->bg, hover) << x;
  // Column 40 is the first column past the area, and keeps the default background.
  EXPECT_EQ(buf.cell(40, 4)->bg, Color::reset());
  // Row 3 is the section header, not under the pointer, so it is not hovered.
  EXPECT_EQ(buf.cell(6, 3)->bg, Color::reset());

  // A selected row keeps its own background.
  d.app.mouse.pos = {{10, 5}};
  buf = draw();
  EXPECT_EQ(buf.cell(6, 5)->bg, sel);

  // Outside the area's columns, or on no row: no hover.
  for (auto pos : {std::pair<std::uint16_t, std::uint16_t>{2, 4}, {40, 4}, {10, 8}}) {
    // Column 2 is left of the area, column 40 right of it, and row 8 is inside the area but below
    // the last row of the list.
    d.app.mouse.pos = pos;
    buf = draw();
    for (std::uint16_t y = 0; y < 10; ++y)
      for (std::uint16_t x = 0; x < 44; ++x) ASSERT_NE(buf.cell(x, y)->bg, hover) << x << "," << y;
  }
  // The header row too (it has spans).
  d.app.mouse.pos = {{10, 3}};
  buf = draw();
  // Any row that has spans takes the hover, not only file rows.
  EXPECT_EQ(buf.cell(4, 3)->bg, hover);
}

TEST(GitStatusPanelDraw, TreeRowsKeepTheirListPositionWhateverTheListOrder) {
  // Lists from a status are sorted by path; lists in another order (or with a repeated path,
  // where the tree keeps the later entry) must still give each tree row its list position.
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::vector<std::pair<std::string, std::size_t>> rows;  // name -> item, in tree order
  };
  // The staged s is item 0, so unstaged items start at 1 in list order. Unsorted: b is 1, a/y 2,
  // a/x 3, while the tree still draws folder a (x, y) before b. Repeated: the second a/x, item 2,
  // is the one the tree keeps.
  const Case cases[] = {
      {"sorted", {"a/x", "a/y", "b"}, {{"x", 1}, {"y", 2}, {"b", 3}}},
      {"unsorted", {"b", "a/y", "a/x"}, {{"x", 3}, {"y", 2}, {"b", 1}}},
      {"repeated", {"a/x", "a/x", "b"}, {{"x", 2}, {"b", 3}}},
  };
  for (const Case& c : cases) {
    Detached d;
    d.app.git.staged_files = {{"s", 1, 0, git::FileStatus::Added}};
    for (const std::string& p : c.paths) d.app.git.unstaged_files.push_back({p, 1, 0, git::FileStatus::Modified});
    // The lists are assigned directly here, so the trees must be rebuilt by hand before tree mode
    // can draw them.
    d.app.git.rebuild_trees();  // as a status reply would
    d.app.git.status.tree_mode = true;
    std::vector<std::pair<std::string, std::size_t>> got;
    for (const Row& r : build_rows(d.app, 40))
      if (r.item && *r.item > 0) got.emplace_back(r.spans.at(1).text, *r.item);
    EXPECT_EQ(got, c.rows) << c.name;
  }
}

TEST(GitStatusPanelDraw, ClickRegionsCarrySingleAndDoubleCommands) {
  Detached d;
  d.app.git.staged_files = {{"s.txt", 1, 0, git::FileStatus::Added}};
  d.app.git.unstaged_files = {{"u.txt", 1, 0, git::FileStatus::Untracked}};
  // Regions are checked against this exact layout; the ASSERT stops the test if the layout
  // differs, since every column below depends on it.
  Rows rows = d.draw(50, 12);
  ASSERT_EQ(rows, (Rows{
                      "View: list",
                      "",
                      "⌄ Staged changes  1      Unstage all  Discard all",
                      "  Commit  c",
                      "  s.txt +1 A −",
                      "",
                      "⌄ Changes  1" + std::string(15, ' ') + "Stage all  Discard all",
                      "  u.txt +1 U + ↺",
                  }));
  const tui::Buffer& b = d.last;
  struct Case {
    const char* what;
    std::uint16_t x, y;
    Command single;
    std::optional<Command> dbl;
  };
  // File rows: a click on the name or indent selects, and a double click stages or unstages. The
  // section's title and filler both toggle its folding. The buttons carry their own command on a
  // single click; the row's double click stays on the "−", "+" and "↺" buttons.
  const Case cases[] = {
      {"view switch", 2, 0, {"git.toggleTree", {}}, std::nullopt},
      {"staged title", 4, 2, {"git.toggleStaged", {}}, std::nullopt},
      {"staged filler", 21, 2, {"git.toggleStaged", {}}, std::nullopt},
      {"unstage all", col_of(b, 2, "Unstage"), 2, {"git.unstageAll", {}}, std::nullopt},
      {"discard all staged",
       col_of(b, 2, "Discard"),
       2,
       {"git.discardAllPrompt", Value(Value::Map{{"staged", Value(true)}})},
       std::nullopt},
      {"commit", 3, 3, {"commit.open", {}}, std::nullopt},
      {"commit key hint", 9, 3, {"commit.open", {}}, std::nullopt},
      {"staged name", 3, 4, {"git.selectFile", path_staged("s.txt", true)}, Command{"git.unstage", path_args("s.txt")}},
      {"staged indent",
       0,
       4,
       {"git.selectFile", path_staged("s.txt", true)},
       Command{"git.unstage", path_args("s.txt")}},
      {"minus", col_of(b, 4, "−"), 4, {"git.unstage", path_args("s.txt")}, Command{"git.unstage", path_args("s.txt")}},
      {"stage all", col_of(b, 6, "Stage"), 6, {"git.stageAll", {}}, std::nullopt},
      {"discard all",
       col_of(b, 6, "Discard"),
       6,
       {"git.discardAllPrompt", Value(Value::Map{{"staged", Value(false)}})},
       std::nullopt},
      {"unstaged name",
       3,
       7,
       {"git.selectFile", path_staged("u.txt", false)},
       Command{"git.stage", path_args("u.txt")}},
      {"plus", col_of(b, 7, "+ "), 7, {"git.stage", path_args("u.txt")}, Command{"git.stage", path_args("u.txt")}},
      {"discard",
       col_of(b, 7, "↺"),
       7,
       {"git.discardPrompt", path_args("u.txt")},
       Command{"git.stage", path_args("u.txt")}},
  };
  for (const Case& c : cases) {
    // Each region holds a single-click command and an optional double-click command; both are
    // compared.
    click::Command got = command_at(d.app, c.x, c.y);
    EXPECT_EQ(got.command, c.single) << c.what;
    EXPECT_EQ(got.double_click, c.dbl) << c.what;
  }
  // Blank rows, the space after the last span and rows past the list are inert.
  for (auto [x, y] : {std::pair<int, int>{0, 1}, {0, 5}, {20, 7}, {0, 9}})
    EXPECT_FALSE(d.app.hit_registry.hit_test(std::uint16_t(x), std::uint16_t(y))) << x << "," << y;

  // Tree view: folder rows.
  d.app.git.status.tree_mode = true;
  // One unstaged file in a folder, so the unstaged section's tree starts with a folder row on row
  // 7.
  d.app.git.unstaged_files = {{"dir/u.txt", 1, 0, git::FileStatus::Untracked}};
  d.app.git.rebuild_trees();  // as a status reply would
  rows = d.draw(50, 12);
  ASSERT_EQ(rows.at(7), "  ⌄ dir/ + ↺");
  EXPECT_EQ(command_at(d.app, 2, 7).command, (Command{"git.toggleDir", path_staged("dir", false)}));
  EXPECT_EQ(command_at(d.app, col_of(d.last, 7, "+"), 7).command, (Command{"git.stageFolder", path_args("dir")}));
  EXPECT_EQ(command_at(d.app, col_of(d.last, 7, "↺"), 7).command,
            (Command{"git.discardFolderPrompt", path_staged("dir", false)}));
  // A folder row's click toggles it and has no double-click command.
  EXPECT_FALSE(command_at(d.app, 2, 7).double_click);
  EXPECT_EQ(command_at(d.app, col_of(d.last, 4, "−"), 4).command, (Command{"git.unstage", path_args("s.txt")}));

  // Regions never reach past the area, whatever the row's length.
  tui::Buffer buf(tui::Rect{0, 0, 40, 12});
  tui::Frame f(buf);
  d.app.hit_registry.clear();
  // The area starts at column 3 and is 12 wide; rows are longer than that, so their regions must
  // be clipped to columns 3 to 14.
  render(f, d.app, tui::Rect{3, 0, 12, 12});
  ASSERT_FALSE(d.app.hit_registry.regions().empty());
  // Every region must be one row tall and lie between columns 3 and 15.
  for (const Region& r : d.app.hit_registry.regions()) {
    EXPECT_GE(r.x, 3);
    EXPECT_LE(r.x + r.width, 15);
    EXPECT_EQ(r.height, 1);
  }
}

// ---------------------------------------------------------------------------------------
// Commands and keys

// The panel state that commands and keys change, as one comparable text.
std::string state(const App& app) {
  // Packs the selection, the discard target, the folded folders, the view and each prompt flag
  // into one string, so a test compares all of them with one expectation.
  const GitStatusState& gs = app.git.status;
  std::string s = "sel=" + (app.git.selected_file ? *app.git.selected_file : std::string("-")) +
                  (app.git.selected_is_staged ? "(s)" : "(u)");
  s += " discard=";
  // Each kind of discard target prints as its own prefix; a folder and the all-target also print
  // their section as (s) or (u).
  if (!gs.discard) {
    s += "-";
  } else if (auto* f = std::get_if<discard::File>(&*gs.discard)) {
    s += "file:" + f->path;
  } else if (auto* d = std::get_if<discard::Folder>(&*gs.discard)) {
    s += "folder:" + d->path + (d->staged ? "(s)" : "(u)");
  } else {
    s += std::string("all") + (std::get<discard::All>(*gs.discard).staged ? "(s)" : "(u)");
  }
  s += " dirs=";
  // collapsed_dirs is a std::set, so keys come out sorted, each followed by a comma.
  for (const std::string& k : gs.collapsed_dirs) s += k + ",";
  s += gs.tree_mode ? " tree" : " list";
  s += gs.staged_collapsed ? " S-folded" : "";
  s += gs.unstaged_collapsed ? " U-folded" : "";
  s += gs.push_confirm ? " push?" : "";
  s += gs.force_push_confirm ? " force?" : "";
  // An open push error is printed with its message, so a test also sees that the message is kept.
  s += gs.push_error ? " err=" + *gs.push_error : "";
  return s;
}

TEST(GitStatusPanelCommands, StateCommands) {
  // The state of a fresh Detached App: nothing selected, no discard prompt, no folded folders,
  // list view.
  const std::string base = "sel=-(u) discard=- dirs= list";
  struct Case {
    const char* id;
    Value args;
    std::function<void(App&)> setup;
    std::string after;
    bool handled = true;
  };
  auto nothing = [](App&) {};
  auto with_lists = [](App& a) {
    a.git.staged_files = {{"s.txt", 1, 0, git::FileStatus::Added}};
    a.git.unstaged_files = {{"u.txt", 1, 0, git::FileStatus::Modified}};
  };
  // A discard prompt names what the lists hold.
  auto with_src = [](App& a) {
    a.git.staged_files = {{"src/s.txt", 1, 0, git::FileStatus::Added}};
    a.git.unstaged_files = {{"src/u.txt", 1, 0, git::FileStatus::Modified}};
  };
  auto prompts = [](App& a) {
    a.git.status.push_confirm = true;
    a.git.status.force_push_confirm = true;
    a.git.status.push_error = "boom";
  };
  // From the cases: selectFile closes an open discard prompt, and without a path it selects an
  // empty path. A discard prompt opens only for a path the lists hold, and selects it as unstaged
  // even when it does not open. A push prompt closes the force prompt and clears the error. Each
  // confirm, cancel or dismiss closes only its own flag. selectCommit is not a sidebar command.
  const Case cases[] = {
      {"git.selectFile", path_staged("a.txt", true),
       [](App& a) {
         a.git.status.discard = discard::File{"x"};
         a.git.selected_file = "x";
       },
       "sel=a.txt(s) discard=- dirs= list"},
      {"git.selectFile", {}, nothing, "sel=(u) discard=- dirs= list"},
      {"git.toggleDir", path_staged("src", true), nothing, "sel=-(u) discard=- dirs=s:src, list"},
      {"git.toggleDir", path_args("src"), nothing, "sel=-(u) discard=- dirs=u:src, list"},
      {"git.toggleDir", path_staged("src", true),
       [](App& a) {
         a.git.status.collapsed_dirs = {"s:src", "u:src"};
       },
       "sel=-(u) discard=- dirs=u:src, list"},
      {"git.toggleDir", {}, nothing, base},
      {"git.toggleStaged", {}, nothing, base + " S-folded"},
      {"git.toggleUnstaged", {}, [](App& a) { a.git.status.unstaged_collapsed = true; }, base},
      {"git.discardPrompt", path_args("u.txt"),
       [&](App& a) {
         with_lists(a);
         a.git.selected_is_staged = true;
       },
       "sel=u.txt(u) discard=file:u.txt dirs= list"},
      {"git.discardPrompt", path_args("gone.txt"), with_lists, "sel=gone.txt(u) discard=- dirs= list"},
      {"git.discardPrompt", path_args(""), nothing, base},
      {"git.discardFolderPrompt", path_staged("src", true), with_src, "sel=-(u) discard=folder:src(s) dirs= list"},
      {"git.discardFolderPrompt", path_args("src"), with_src, "sel=-(u) discard=folder:src(u) dirs= list"},
      {"git.discardFolderPrompt", path_args("src"), nothing, base},  // nothing there
      {"git.discardFolderPrompt", {}, nothing, base},
      {"git.discardAllPrompt", Value(Value::Map{{"staged", Value(true)}}), with_lists,
       "sel=-(u) discard=all(s) dirs= list"},
      {"git.discardAllPrompt", {}, with_lists, "sel=-(u) discard=all(u) dirs= list"},
      {"git.discardAllPrompt", Value(Value::Map{{"staged", Value(true)}}), nothing, base},  // empty section
      {"git.discardCancel", {}, [](App& a) { a.git.status.discard = discard::All{true}; }, base},
      {"git.discardConfirm",
       {},
       [&](App& a) {
         with_lists(a);
         a.git.prompt_discard(discard::All{true});
       },
       base},
      {"git.pushPrompt",
       {},
       [](App& a) {
         a.git.status.force_push_confirm = true;
         a.git.status.push_error = "e";
       },
       base + " push?"},
      {"git.pushPrompt", {}, [](App& a) { a.git.pushing = true; }, base},
      {"git.forcePushPrompt", {}, [](App& a) { a.git.status.push_confirm = true; }, base + " force?"},
      {"git.forcePushPrompt",
       {},
       [](App& a) {
         a.git.pushing = true;
         a.git.status.push_error = "e";
       },
       base + " err=e"},
      {"git.pushConfirm", {}, prompts, base + " force? err=boom"},
      {"git.forcePushConfirm", {}, prompts, base + " push? err=boom"},
      {"git.pushCancel", {}, prompts, base + " force? err=boom"},
      {"git.forcePushCancel", {}, prompts, base + " push? err=boom"},
      {"git.dismissPushError", {}, prompts, base + " push? force?"},
      {"git.selectCommit", {}, nothing, base, false},
  };
  for (const Case& c : cases) {
    Detached d;
    c.setup(d.app);
    // The diff scroll is set to non-zero values so the check below can see whether the command
    // reset them.
    d.app.git.diff.scroll = 7;
    d.app.git.diff.hscroll = 3;
    EXPECT_EQ(handle_command(d.app, c.id, c.args), c.handled) << c.id;
    EXPECT_EQ(state(d.app), c.after) << c.id;
    // Only when selectFile or discardPrompt changed the state must both diff scrolls be back to 0.
    if (std::string_view(c.id) == "git.selectFile" || std::string_view(c.id) == "git.discardPrompt") {
      if (state(d.app) != base) {
        EXPECT_EQ(d.app.git.diff.scroll, 0u) << c.id;
        EXPECT_EQ(d.app.git.diff.hscroll, 0u) << c.id;
      }
    }
  }
}

TEST(GitStatusPanelCommands, ToggleTreeWritesThePreference) {
  Detached d;
  // The command flips tree mode and stores the preference as the text "true"; the 't' key flips it
  // back to "false".
  EXPECT_TRUE(handle_command(d.app, "git.toggleTree", {}));
  EXPECT_TRUE(d.app.git.status.tree_mode);
  EXPECT_EQ(prefs::get("status.tree_mode"), "true");
  EXPECT_TRUE(handle_key(d.app, Key::ToggleTree));
  EXPECT_FALSE(d.app.git.status.tree_mode);
  EXPECT_EQ(prefs::get("status.tree_mode"), "false");
  EXPECT_EQ(d.draw().at(0), "View: list");
}

// A repository with every kind of entry: staged n.txt; unstaged a.txt (modified), dir/x.txt
// and dir/y.txt (modified), u.txt (untracked).
struct Worktree : Scene {
  // The constructor body runs after Scene's, so the environment already exists; open() comes last,
  // after every file is in its final state.
  Worktree() {
    repo.write("a.txt", "one\n");
    repo.write("dir/x.txt", "x\n");
    repo.write("dir/y.txt", "y\n");
    repo.commit_all("init");
    repo.write("a.txt", "changed\n");
    repo.write("dir/x.txt", "changed\n");
    repo.write("dir/y.txt", "changed\n");
    repo.write("n.txt", "new\n");
    // Only n.txt goes into the index; the three edited files stay unstaged and u.txt stays
    // untracked.
    repo.git("add", "n.txt");
    repo.write("u.txt", "untracked\n");
    open();
  }
};

TEST(GitStatusPanelCommands, RepositoryCommands) {
  struct Step {
    const char* id;
    Value args;
  };
  struct Case {
    const char* name;
    std::function<void(App&)> setup;
    std::vector<Step> steps;
    std::string index;  // `git diff --cached --name-only` afterwards
    std::function<void(Worktree&)> check;
  };
  auto none = [](App&) {};
  auto select = [](std::string p, bool staged) {
    return [=](App& a) {
      a.git.selected_file = p;
      a.git.selected_is_staged = staged;
    };
  };
  // From the cases: a command without a path acts on the selection, and only in its own section.
  // stageFolder with an empty path changes nothing. A confirmed discard restores the committed
  // content and clears the selection. Discarding all staged changes removes the newly added n.txt
  // from disk.
  const Case cases[] = {
      {"stage a path", none, {{"git.stage", path_args("a.txt")}}, "a.txt\nn.txt\n", nullptr},
      {"stage the selection",
       select("a.txt", false),
       {{"git.stage", {}}},
       "a.txt\nn.txt\n",
       [](Worktree& w) {
         // After staging, the selection moves to another file in the unstaged section.
         EXPECT_NE(w.app->git.selected_file, "a.txt") << "the next file takes the selection";
         EXPECT_FALSE(w.app->git.selected_is_staged);
       }},
      {"stage: a staged selection is not staged again", select("n.txt", true), {{"git.stage", {}}}, "n.txt\n", nullptr},
      {"unstage a path", none, {{"git.unstage", path_args("n.txt")}}, "", nullptr},
      {"unstage the selection",
       select("n.txt", true),
       {{"git.unstage", {}}},
       "",
       [](Worktree& w) { EXPECT_FALSE(w.app->git.selected_is_staged); }},
      {"unstage: an unstaged selection is left", select("a.txt", false), {{"git.unstage", {}}}, "n.txt\n", nullptr},
      {"stage all", none, {{"git.stageAll", {}}}, "a.txt\ndir/x.txt\ndir/y.txt\nn.txt\nu.txt\n", nullptr},
      {"unstage all", none, {{"git.unstageAll", {}}}, "", nullptr},
      {"stage a folder", none, {{"git.stageFolder", path_args("dir")}}, "dir/x.txt\ndir/y.txt\nn.txt\n", nullptr},
      {"stage a folder without a path", none, {{"git.stageFolder", path_args("")}}, "n.txt\n", nullptr},
      {"unstage a folder",
       none,
       {{"git.stageAll", {}}, {"git.unstageFolder", path_args("dir")}},
       "a.txt\nn.txt\nu.txt\n",
       nullptr},
      {"discard a file",
       none,
       {{"git.discardPrompt", path_args("a.txt")}, {"git.discardConfirm", {}}},
       "n.txt\n",
       [](Worktree& w) {
         // The discard restored the committed content of a.txt only; the other edited files are
         // unchanged.
         EXPECT_EQ(w.repo.read("a.txt"), "one\n");
         EXPECT_EQ(w.repo.read("dir/x.txt"), "changed\n");
         EXPECT_FALSE(w.app->git.selected_file);
       }},
      {"discard cancelled",
       none,
       {{"git.discardPrompt", path_args("a.txt")}, {"git.discardCancel", {}}},
       "n.txt\n",
       [](Worktree& w) { EXPECT_EQ(w.repo.read("a.txt"), "changed\n"); }},
      {"discard a folder",
       none,
       {{"git.discardFolderPrompt", path_staged("dir", false)}, {"git.discardConfirm", {}}},
       "n.txt\n",
       [](Worktree& w) {
         EXPECT_EQ(w.repo.read("dir/x.txt"), "x\n");
         EXPECT_EQ(w.repo.read("a.txt"), "changed\n");
       }},
      {"discard all changes",
       none,
       {{"git.discardAllPrompt", Value(Value::Map{{"staged", Value(false)}})}, {"git.discardConfirm", {}}},
       "n.txt\n",
       [](Worktree& w) {
         EXPECT_EQ(w.repo.read("a.txt"), "one\n");
         EXPECT_FALSE(w.repo.exists("u.txt"));
         EXPECT_TRUE(w.repo.exists("n.txt"));
       }},
      {"discard all staged",
       none,
       {{"git.discardAllPrompt", Value(Value::Map{{"staged", Value(true)}})}, {"git.discardConfirm", {}}},
       "",
       [](Worktree& w) { EXPECT_FALSE(w.repo.exists("n.txt")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Worktree w;
    c.setup(*w.app);
    for (const Step& s : c.steps) {
      EXPECT_TRUE(handle_command(*w.app, s.id, s.args)) << s.id;
      // Each step settles before the next, so a confirm acts on a status that already reflects the
      // step before it.
      w.settle();
    }
    EXPECT_EQ(w.staged_in_index(), c.index);
    if (c.check) c.check(w);
  }
}

TEST(GitStatusPanelCommands, DoubleClickOnAStagedRowUnstagesIt) {
  Worktree w;
  w.draw(50, 20);
  tui::Buffer buf = w.draw(50, 20);
  // The row is found by name, since its position depends on the layout of the whole panel.
  std::uint16_t y = row_of(buf, "n.txt");
  click::Command c = command_at(*w.app, 3, y);
  EXPECT_EQ(c.command.id, "git.selectFile");  // a single click only selects
  ASSERT_TRUE(c.double_click);
  EXPECT_TRUE(handle_command(*w.app, c.double_click->id, c.double_click->args));
  w.settle();
  EXPECT_EQ(w.staged_in_index(), "");
  // With nothing staged the staged section is gone, so Changes moves up to row 2; its 5 files are
  // the three edits, u.txt, and n.txt now untracked.
  EXPECT_EQ(screen(w.draw(50, 20)).at(2), "⌄ Changes  5" + std::string(15, ' ') + "Stage all  Discard all");
}

TEST(GitStatusPanelKeys, StateKeys) {
  struct Case {
    Key key;
    std::function<void(App&)> setup;
    bool handled;
    std::string after;
  };
  const std::string base = "sel=-(u) discard=- dirs= list";
  auto lists = [](App& a) {
    a.git.staged_files = {{"s.txt", 1, 0, git::FileStatus::Added}};
    a.git.unstaged_files = {{"u.txt", 1, 0, git::FileStatus::Modified}};
  };
  auto all_open = [](App& a) {
    a.git.status.discard = discard::File{"u.txt"};
    a.git.status.force_push_confirm = true;
    a.git.status.push_confirm = true;
    a.git.status.push_error = "e";
  };
  // From the cases: d opens a prompt only for an unstaged selection the lists hold, and is still
  // handled otherwise. n and Esc close one thing each, in order: the discard prompt, then the
  // force prompt, then the push prompt, then the error. y answers the first open prompt in the
  // same order, and is not handled when only an error is shown.
  const Case cases[] = {
      {Key::Discard,
       [&](App& a) {
         lists(a);
         a.git.selected_file = "u.txt";
       },
       true, "sel=u.txt(u) discard=file:u.txt dirs= list"},
      {Key::Discard,
       [&](App& a) {
         lists(a);
         a.git.selected_file = "s.txt";
         a.git.selected_is_staged = true;
       },
       true, "sel=s.txt(s) discard=- dirs= list"},
      {Key::Discard,
       [&](App& a) {
         lists(a);
         a.git.selected_file = "gone.txt";
       },
       true, "sel=gone.txt(u) discard=- dirs= list"},
      {Key::Discard, [](App&) {}, true, base},
      {Key::No, [](App&) {}, false, base},
      {Key::No, all_open, true, base + " push? force? err=e"},
      {Key::Escape,
       [&](App& a) {
         all_open(a);
         a.git.status.discard.reset();
       },
       true, base + " push? err=e"},
      {Key::No,
       [](App& a) {
         a.git.status.push_confirm = true;
         a.git.status.push_error = "e";
       },
       true, base + " err=e"},
      {Key::Escape, [](App& a) { a.git.status.push_error = "e"; }, true, base},
      {Key::Yes, [](App&) {}, false, base},
      {Key::Yes, [](App& a) { a.git.status.push_error = "e"; }, false, base + " err=e"},
      {Key::Yes,
       [&](App& a) {
         lists(a);
         a.git.prompt_discard(discard::File{"u.txt"});
         a.git.status.push_confirm = true;
       },
       true, base + " push?"},
      {Key::Yes,
       [](App& a) {
         a.git.status.force_push_confirm = true;
         a.git.status.push_confirm = true;
       },
       true, base + " push?"},
      {Key::Yes, [](App& a) { a.git.status.push_confirm = true; }, true, base},
      {Key::Stage, [](App&) {}, true, base},
      {Key::Unstage, [](App&) {}, true, base},
  };
  for (const Case& c : cases) {
    Detached d;
    c.setup(d.app);
    // The case's expected state is added to the failure message, so a failing row shows what it
    // should have become.
    EXPECT_EQ(handle_key(d.app, c.key), c.handled) << static_cast<int>(c.key) << " → " << c.after;
    EXPECT_EQ(state(d.app), c.after) << static_cast<int>(c.key);
  }
}

// A discard or push prompt takes its y (or a click on its button) only from a later input
// batch and once kConfirmDelay has passed: keys typed ahead, or keys and clicks that came
// with a paste, never answer a prompt the user has not seen.
TEST(GitStatusPanelKeys, APromptIsAnsweredOnlyFromALaterBatchAfterItsDelay) {
  using term::KeyEvent;
  // Here git_view::key is called directly, not through handle_key, so each case decides on its own
  // when the batch changes and how far the clock moves.
  const KeyEvent d = KeyEvent::character(U'd'), y = KeyEvent::character(U'y');
  struct Case {
    const char* name;
    bool later_batch;
    std::chrono::milliseconds wait;
    bool by_click;
    bool answered;
  };
  // The same batch is blocked even after the full delay; a later batch is blocked one millisecond
  // too soon. A click on the confirm button follows the same rule as y.
  const Case cases[] = {
      {"same batch", false, kConfirmDelay, false, false},
      {"later batch, too soon", true, kConfirmDelay - std::chrono::milliseconds(1), false, false},
      {"later batch, after the delay", true, kConfirmDelay, false, true},
      {"click in the same batch", false, kConfirmDelay, true, false},
      {"click later", true, kConfirmDelay, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Worktree w;
    App& app = *w.app;
    app.git.selected_file = "a.txt";
    // The pause before d makes the d itself count as fresh input, so the prompt opens.
    next_user_input(app);
    ASSERT_EQ(git_view::key(app.git, d, Side::Sidebar), Ran::Done);
    ASSERT_TRUE(app.git.status.discard);
    // The prompt's state read has to finish first; only then is the clock moved by the case's
    // wait.
    await_discard_states(app);
    user_clock().advance(c.wait);
    // Without this new batch the answer counts as coming with the d and is blocked.
    if (c.later_batch) app.ctx().next_input_batch();
    const Ran ran = c.by_click ? git_view::command(app.git, "git.discardConfirm", {}, Side::Sidebar)
                               : git_view::key(app.git, y, Side::Sidebar);
    // A refused answer returns Ran::Blocked, not Ran::No; the prompt stays open.
    EXPECT_EQ(ran, c.answered ? Ran::Done : Ran::Blocked);
    w.settle();
    // A blocked answer leaves a.txt as edited; an accepted one restores the committed "one".
    EXPECT_EQ(w.repo.read("a.txt"), c.answered ? "one\n" : "changed\n");
  }
  // The push prompt's y is guarded the same way.
  Detached p;
  // Ahead by one with no error, so the push prompt can open.
  p.app.git.status.ahead_behind = std::make_pair(std::size_t{1}, std::size_t{0});
  next_user_input(p.app);
  ASSERT_TRUE(handle_command(p.app, "git.pushPrompt", {}));
  // No next_user_input between the prompt and the y, so the y is in the same batch and is refused.
  EXPECT_EQ(git_view::key(p.app.git, y, Side::Sidebar), Ran::Blocked);
  EXPECT_TRUE(p.app.git.status.push_confirm);
}

TEST(GitStatusPanelKeys, RepositoryKeys) {
  {
    // The Worktree starts with a.txt unstaged and n.txt staged.
    Worktree w;
    w.app->git.selected_file = "a.txt";
    EXPECT_TRUE(handle_key(*w.app, Key::Stage));
    w.settle();
    EXPECT_EQ(w.staged_in_index(), "a.txt\nn.txt\n");
    EXPECT_NE(w.app->git.selected_file, "a.txt") << "the next file takes the selection";
    EXPECT_FALSE(w.app->git.selected_is_staged);
    // Once staged, a.txt sits in the staged section; selecting it there makes s do nothing and u
    // unstage it.
    w.app->git.selected_file = "a.txt";
    w.app->git.selected_is_staged = true;
    EXPECT_TRUE(handle_key(*w.app, Key::Stage)) << "a staged selection: handled, nothing done";
    EXPECT_TRUE(handle_key(*w.app, Key::Unstage));
    w.settle();
    EXPECT_EQ(w.staged_in_index(), "n.txt\n");
    // After unstaging, the selection moves to the next staged file, n.txt.
    EXPECT_EQ(w.app->git.selected_file, "n.txt") << "the next staged file takes the selection";
    EXPECT_TRUE(w.app->git.selected_is_staged);
  }
  {
    // d then y discards the selected file; d on the staged entry of the same path does not.
    Worktree w;
    // n.txt exists only in the staged section, so d on it opens no prompt.
    w.app->git.selected_file = "n.txt";
    w.app->git.selected_is_staged = true;
    EXPECT_TRUE(handle_key(*w.app, Key::Discard));
    EXPECT_FALSE(w.app->git.status.discard);
    w.app->git.selected_file = "dir/x.txt";
    w.app->git.selected_is_staged = false;
    EXPECT_TRUE(handle_key(*w.app, Key::Discard));
    EXPECT_EQ(screen(w.draw(50, 20)).at(0), "  ⚠ Discard dir/x.txt? (irreversible)");
    EXPECT_TRUE(handle_key(*w.app, Key::Yes));
    w.settle();
    EXPECT_EQ(w.repo.read("dir/x.txt"), "x\n");
    EXPECT_FALSE(w.app->git.status.discard);
  }
  {
    Worktree w;
    // The r key starts a new status read on the worker; settle then waits for it to finish.
    EXPECT_TRUE(handle_key(*w.app, Key::Refresh));
    EXPECT_TRUE(w.app->git.status_slot.in_flight);
    w.settle();
  }
}

TEST(GitStatusPanelPush, AheadOfARealRemotePushesThroughThePrompt) {
  Scene s;
  s.committed();
  // The bare remote becomes origin, and push -u sets main's upstream, so the App can count commits
  // ahead.
  auto remote = s.repo.make_bare_remote();
  // This push sends only the first commit; the commit made next leaves main one ahead.
  s.repo.git("push", "-q", "-u", "origin", "main");
  s.repo.write("base.txt", "two\n");
  std::string head = s.repo.commit_all("second");
  App& app = s.open();
  // The count comes from the real repository once the App has settled after opening.
  ASSERT_EQ(app.git.status.ahead_behind, (std::optional<std::pair<std::size_t, std::size_t>>{{1, 0}}));

  tui::Buffer buf = s.draw(40, 10);
  ASSERT_EQ(screen(buf).at(0), "   ↑ Push (1)");
  // The click is taken from the drawn button, so the test uses the command the panel registered.
  click::Command c = command_at(app, col_of(buf, 0, "Push"), 0);
  EXPECT_TRUE(handle_command(app, c.command.id, c.command.args));
  Rows rows = screen(s.draw(40, 10));
  EXPECT_EQ(rows.at(0), "  Push 1 commits to remote?");
  EXPECT_EQ(rows.at(1), "   Confirm push    Cancel   (y / Esc)");

  // The y runs the push: pushing turns on at once and the prompt closes before the worker
  // finishes.
  EXPECT_TRUE(handle_key(app, Key::Yes));
  EXPECT_TRUE(app.git.pushing);
  EXPECT_FALSE(app.git.status.push_confirm);
  EXPECT_EQ(screen(s.draw(40, 10)).at(0), "  ⋯ Pushing…");
  s.settle();
  EXPECT_FALSE(app.git.status.push_error) << *app.git.status.push_error;
  // After settling, the remote's main must point to the local commit made above.
  EXPECT_EQ(s.repo.run_git_in(remote, {"rev-parse", "main"}).out, head + "\n");
}

}  // namespace
}  // namespace quor::ui::git_status_panel
