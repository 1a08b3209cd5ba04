// The quick-open pop-up: geometry on any screen, its rows, what a frame shows (from a state
// built by hand or from a real index), and its keys, mouse and paste.
#include "ui/search/quick_open_panel.h"

#include <gtest/gtest.h>

#include "search_scene.h"
#include "tui/width.h"

namespace quor::ui::quick_open_panel {
namespace {

using namespace std::chrono_literals;
using searchfix::Rows;
using searchfix::Scene;
using searchfix::screen;
using term::KeyCode;
using term::KeyEvent;
using term::Mods;

// Each case pairs a screen size with the pop-up expected on it. At 200x50 the width is held to 82
// and centred at (200-82)/2 = 59, and the height is held to 24 at (50-24)/2 = 13. At 30x20 a
// margin of 2 is kept on every side. At 10x5 and smaller the whole screen is expected, down to an
// empty rectangle at 0x0.
TEST(QuickOpenGeometry, ThePopUpIsClampedCentredAndNeverLeavesTheScreen) {
  struct Case {
    std::uint16_t w, h;
    tui::Rect want;
  };
  const Case cases[] = {
      {30, 20, {2, 2, 26, 16}}, {200, 50, {59, 13, 82, 24}}, {100, 10, {9, 1, 82, 8}}, {22, 9, {1, 0, 20, 8}},
      {10, 5, {0, 0, 10, 5}},   {3, 2, {0, 0, 3, 2}},        {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // The screen always starts at the origin here, so the expected x and y are offsets into it.
    const tui::Rect got = geometry(tui::Rect{0, 0, c.w, c.h});
    EXPECT_EQ(got, c.want) << c.w << "x" << c.h;
  }
}

// Drops each span's style and keeps only its text, so a row can be compared as one plain string.
std::string joined(const std::vector<tui::Span>& spans) {
  std::string out;
  for (const auto& s : spans) out += s.text;
  return out;
}

// The fourth argument marks the row as the selected one. With true, every unmatched span takes
// marked_bg.
TEST(QuickOpenRows, NameColumnFolderAndMarkedCharacters) {
  const Theme th = Theme::dark();
  // inner width 30: a name column of 20, the folder after it and two spaces.
  EXPECT_EQ(joined(row_spans("src/a.c", {}, 30, false, th)),
            " a.c" + std::string(19, ' ') + "src/" + std::string(3, ' '));
  // The expected row is 1+32+2+2 = 37 characters, wider than the inner width of 30, so row_spans
  // is not expected to cut an over-long name.
  const std::string wide = "very_long_name_wider_than_it.txt";
  EXPECT_EQ(joined(row_spans("d/" + wide, {}, 30, false, th)), " " + wide + "  d/")
      << "a name wider than its column is followed by exactly two spaces";
  // A top-level path has no folder, so its folder column is all padding: 1 + 7 + 22 = 30.
  EXPECT_EQ(joined(row_spans("top.txt", {}, 30, false, th)), " top.txt" + std::string(22, ' '));

  // Positions count characters over the whole text, folder first.
  const auto spans = row_spans("ab/cd", std::vector<std::uint32_t>{0, 3}, 30, true, th);
  std::string marked;
  for (const auto& s : spans) {
    // Positions 0 and 3 of "ab/cd" are 'a' in the folder and 'c' in the name. Since the row is
    // selected, every other span takes marked_bg.
    EXPECT_EQ(s.style.bg, s.text == "a" || s.text == "c" ? th.current_match_bg : th.marked_bg) << "'" << s.text << "'";
    if (s.style.bg == th.current_match_bg) marked += s.text;
  }
  // "ca", not "ac": the name column is drawn before the folder, so the match at position 3 comes
  // first.
  EXPECT_EQ(marked, "ca");
  // On an unselected row a matched character takes match_bg rather than current_match_bg. Position
  // 4 is the 'd' of "cd".
  for (const auto& s : row_spans("ab/cd", std::vector<std::uint32_t>{4}, 30, false, th)) {
    if (s.text == "d") { EXPECT_EQ(s.style.bg, th.match_bg); }
  }
}

// A real repository of three files with an App on it. Quick open is begun and the constructor
// waits until the file index has come back, so every test starts with all three candidates listed.
struct Palette {
  Scene s;
  App* app = nullptr;

  Palette() {
    s.repo.write("src/main.cpp", "int main() {}\n");
    s.repo.write("src/util.cpp", "x\n");
    s.repo.write("README.md", "x\n");
    app = &s.open();
    app->quick_open.begin();
    // drain_until only drains results and never ticks; it gives up after 20 s. EXPECT_TRUE records
    // a timeout without stopping the constructor.
    EXPECT_TRUE(searchfix::drain_until(*app, [&] { return !app->quick_open.index_slot.in_flight; }));
  }
  // Goes straight to the panel's key handler with the quick-open state, bypassing the App's
  // dispatch.
  palette::KeyOutcome key(KeyEvent k) { return quick_open_panel::key(app->quick_open, k); }
  void mouse(const term::MouseEvent& ev) {
    // Clicks resolve against the regions the last draw registered, so a test must draw before it
    // sends mouse events.
    quick_open_panel::mouse(app->quick_open, ev, app->hit_registry, app->mouse);
  }
  void type(std::string_view text) {
    // The cast keeps bytes above 0x7F from turning into negative code points when char is signed.
    for (char c : text) key(KeyEvent::character(static_cast<unsigned char>(c)));
  }
  // The default 50x12 screen gives the pop-up at {2,2,46,8} with a list of three rows. Scene::draw
  // clears the hit registry first and records the terminal cursor in s.cursor.
  Rows draw(std::uint16_t w = 50, std::uint16_t h = 12) {
    return screen(s.draw(w, h, [](tui::Frame& f, App& a, tui::Rect r) {
      render(f, a.hit_registry, a.quick_open, a.quick_open.view, a.theme, r);
    }));
  }
};

TEST(QuickOpenPanel, AFrameShowsTheQueryTheRowsAndThePosition) {
  Palette p;
  EXPECT_EQ(p.draw(), (Rows{
                          "",
                          "",
                          "  ┌ Quick Open ────────────────────────────────┐",
                          "  │ >                                          │",
                          "  │ ────────────────────────────────────────── │",
                          "  │  README.md                                 │",
                          "  │  main.cpp                          src/    │",
                          "  │  util.cpp                          src/    │",
                          "  │                                      1 / 3 │",
                          "  └────────────────────────────────────────────┘",
                      }));
  // Column 6 is border (2), space, '>', space. Row 3 is the query line.
  ASSERT_TRUE(p.s.cursor);
  EXPECT_EQ(*p.s.cursor, (tui::Position{6, 3}));

  p.type("ma");
  const Rows rows = p.draw();
  EXPECT_EQ(rows[3], "  │ > ma                                       │");
  EXPECT_EQ(rows[5], "  │  main.cpp                          src/    │");
  // Two typed characters move the cursor from column 6 to 8.
  EXPECT_EQ(*p.s.cursor, (tui::Position{8, 3}));
  p.type("zzz");
  // The query is now "mazzz", which matches none of the three paths.
  EXPECT_EQ(p.draw()[5], "  │ No matching files                          │");
  EXPECT_EQ(p.draw()[8], "  │                                      0 / 0 │");

  // On a screen too small for the list only the frame is drawn, inside the screen.
  const Rows tiny = p.draw(12, 4);
  ASSERT_EQ(tiny.size(), 4u);
  // str_width counts display columns, not bytes. The box-drawing characters take several bytes
  // each but one column.
  for (const std::string& r : tiny) EXPECT_LE(tui::str_width(r), 12u);
}

// Builds candidates by hand, each path with its prepared fuzzy form, so a state can be tested
// without running the indexer.
std::vector<Candidate> index_of(const std::vector<std::string>& paths) {
  std::vector<Candidate> out;
  for (const std::string& p : paths) out.push_back(Candidate{p, fuzzy::Prepared(p)});
  return out;
}

// No App and no worker here. The issued index slot is never answered, so the frame stays in its
// indexing state, and a non-empty recent list adds "· recent" to the title.
TEST(QuickOpenPanel, RecentFilesTitleAndTheIndexBeingBuilt) {
  QuickOpenState s;
  s.recent = {"a.txt"};
  s.index_slot.issue();
  PaletteView view;
  const Theme th = Theme::dark();
  const auto drawn = searchfix::draw_alone(
      50, 12, [&](tui::Frame& f, HitTestRegistry& h, tui::Rect r) { render(f, h, s, view, th, r); });
  const Rows rows = screen(drawn.buf);
  EXPECT_EQ(rows[2], "  ┌ Quick Open · recent ───────────────────────┐");
  EXPECT_EQ(rows[5], "  │ Indexing files…                            │");
  EXPECT_EQ(rows[8], "  │                          indexing… · 0 / 0 │");
  // render stores the pop-up's rectangle in the view, the same rectangle geometry gives for 50x12.
  EXPECT_EQ(view.rect, (tui::Rect{2, 2, 46, 8}));
}

// Rows drawn from a state built by hand: a window of the list that follows the selection,
// the query's matched characters, and a click region per row naming it.
TEST(QuickOpenPanel, RowsOfAHandBuiltStateFollowTheSelectionAndNameThemselves) {
  QuickOpenState s;
  s.candidates = index_of({"a/one.txt", "b/two.txt", "c/three.txt", "d/four.txt", "e/five.txt"});
  // With an empty query, filter() lists all five candidates.
  s.filter();
  s.selected = 4;
  PaletteView view;
  const Theme th = Theme::dark();
  auto draw = [&] {
    return searchfix::draw_alone(50, 12,
                                 [&](tui::Frame& f, HitTestRegistry& h, tui::Rect r) { render(f, h, s, view, th, r); });
  };
  // The list has three rows (5 to 7). To keep index 4 visible, the window shows indices 2 to 4.
  auto drawn = draw();
  Rows rows = screen(drawn.buf);
  // Three rows shown: the selection (the fifth) is the last of them.
  EXPECT_EQ(rows[5], "  │  three.txt                         c/      │");
  EXPECT_EQ(rows[7], "  │  five.txt                          e/      │");
  EXPECT_EQ(rows[8], "  │                                      5 / 5 │");
  EXPECT_EQ(drawn.buf.cell(10, 7)->bg, th.marked_bg) << "the selected row";
  auto hit = drawn.hits.hit_test(10, 7);
  ASSERT_TRUE(hit);
  const auto* c = std::get_if<click::Command>(&*hit);
  ASSERT_TRUE(c);
  // The row argument is the candidate's index in the list (4), not its screen row.
  EXPECT_EQ(c->command, (Command{"quickOpen.row", palette::row_arg("row", 4)}));
  ASSERT_TRUE(c->double_click);
  EXPECT_EQ(c->double_click->id, "quickOpen.acceptRow");

  // A query: the matched characters of the drawn rows are marked.
  s.query = "tw";
  s.cursor = 2;
  s.filter();
  drawn = draw();
  rows = screen(drawn.buf);
  EXPECT_EQ(rows[5], "  │  two.txt                           b/      │");
  const std::uint16_t t = searchfix::col_of(drawn.buf, 5, "two");
  EXPECT_EQ(drawn.buf.cell(t, 5)->bg, th.current_match_bg);
  EXPECT_EQ(drawn.buf.cell(t + 1, 5)->bg, th.current_match_bg);
  // 't' and 'w' are the matched characters; 'o' is not, and shows the selected row's marked_bg.
  // This means "two.txt" is both the first row and the selection.
  EXPECT_EQ(drawn.buf.cell(t + 2, 5)->bg, th.marked_bg);
  EXPECT_EQ(drawn.cursor, (tui::Position{8, 3}));
}

TEST(QuickOpenKeys, SpaceChordEditingAndSelection) {
  Palette p;
  App& app = *p.app;
  QuickOpen& q = app.quick_open;
  // Space into an empty query types nothing; followed by p in time it closes.
  p.key(KeyEvent::character(U' '));
  EXPECT_EQ(q.query, "");
  // 700 ms still counts as in time for the Space, p chord. The 900 ms gap below does not.
  p.s.clock.advance(700ms);
  p.key(KeyEvent::character(U'p'));
  EXPECT_FALSE(q.open);

  q.begin();
  p.key(KeyEvent::character(U' '));
  p.key(KeyEvent::character(U'x'));
  EXPECT_EQ(q.query, "x") << "Space then another letter inserts only that letter";
  EXPECT_TRUE(q.open);
  // Clears the "x", so the next Space lands in an empty query and starts a chord again.
  p.key(KeyEvent::key(KeyCode::Backspace));
  p.key(KeyEvent::character(U' '));
  p.s.clock.advance(900ms);
  p.key(KeyEvent::character(U'P', Mods::Shift));
  EXPECT_EQ(q.query, "P") << "too late for the chord";
  EXPECT_TRUE(q.open);

  // Ctrl+U empties the query ("P"). After "ab cd" is typed, Ctrl+W removes the word "cd".
  p.key(KeyEvent::character(U'u', Mods::Control));
  p.type("ab cd");
  p.key(KeyEvent::character(U'w', Mods::Control));
  EXPECT_EQ(q.query, "ab ");
  // Home, x gives "xab ". End then Left puts the cursor before the trailing space, so y gives
  // "xaby ".
  p.key(KeyEvent::key(KeyCode::Home));
  p.type("x");
  p.key(KeyEvent::key(KeyCode::End));
  p.key(KeyEvent::key(KeyCode::Left));
  p.type("y");
  EXPECT_EQ(q.query, "xaby ");
  // The cursor sits at 4 after "xaby", so the whole word "xaby" goes and the cursor returns to 0.
  p.key(KeyEvent::key(KeyCode::Backspace, Mods::Alt));
  EXPECT_EQ(q.query, " ") << "Alt+Backspace deletes the word before the cursor";
  EXPECT_EQ(q.cursor, 0u);
  p.key(KeyEvent::character(U'g', Mods::Control));
  EXPECT_EQ(q.query, " ") << "other Control characters are ignored";

  // Clearing the lone space lets all three files match again.
  p.key(KeyEvent::character(U'u', Mods::Control));
  EXPECT_EQ(q.matches.size(), 3u);
  // Down and Ctrl+J each move one row down: 0 to 2. Ctrl+K moves one row back up.
  p.key(KeyEvent::key(KeyCode::Down));
  p.key(KeyEvent::character(U'j', Mods::Control));
  EXPECT_EQ(q.selected, 2u);
  p.key(KeyEvent::character(U'k', Mods::Control));
  EXPECT_EQ(q.selected, 1u);
  // A page is the list's height at the last draw: three rows on this screen.
  p.draw();
  ASSERT_EQ(q.view.list.height, 3u);
  // From 1, a page of 3 would reach 4, which stops at the last row, 2. PageUp from 2 stops at 0.
  p.key(KeyEvent::key(KeyCode::PageDown));
  EXPECT_EQ(q.selected, 2u);
  p.key(KeyEvent::key(KeyCode::PageUp));
  EXPECT_EQ(q.selected, 0u);

  p.key(KeyEvent::key(KeyCode::Esc));
  EXPECT_FALSE(q.open);
  q.begin();
  // Ctrl+C both closes the pop-up and asks the caller to quit.
  EXPECT_EQ(p.key(KeyEvent::character(U'c', Mods::Control)), palette::KeyOutcome::Quit);
  EXPECT_FALSE(q.open);
}

TEST(QuickOpenKeys, EnterOpensTheSelectedFileAndPasteDropsLineBreaks) {
  Palette p;
  App& app = *p.app;
  // The line break is dropped from the inserted text, which joins the two halves into "util".
  app.quick_open.insert_text("ut\nil");
  EXPECT_EQ(app.quick_open.query, "util");
  p.key(KeyEvent::key(KeyCode::Enter));
  EXPECT_FALSE(app.quick_open.open);
  EXPECT_EQ(app.active_tab, Tab::Files);
  // Accepting a file puts its path at the front of the recent list.
  EXPECT_EQ(app.quick_open.recent.front(), "src/util.cpp");
}

TEST(QuickOpenMouse, ClickSelectsDoubleClickOpensWheelMovesOutsideCloses) {
  Palette p;
  App& app = *p.app;
  p.draw();
  // Rows 5, 6 and 7 hold indices 0 to 2 (README.md, main.cpp, util.cpp), so row 7 selects index 2.
  p.mouse(searchfix::press(10, 7));
  EXPECT_EQ(app.quick_open.selected, 2u);
  p.s.clock.advance(500ms);
  p.mouse(searchfix::press(10, 6));
  p.s.clock.advance(500ms);
  p.mouse(searchfix::press(10, 6));
  EXPECT_TRUE(app.quick_open.open) << "two presses 0.5 s apart are two clicks";
  EXPECT_EQ(app.quick_open.selected, 1u);

  // A wheel step down from 1 ends at the last row, 2. A step up from 2 reaches 0.
  p.mouse(searchfix::wheel(true, 10, 6));
  EXPECT_EQ(app.quick_open.selected, 2u);
  p.mouse(searchfix::wheel(false, 10, 6));
  EXPECT_EQ(app.quick_open.selected, 0u);
  p.mouse(searchfix::wheel(true, 0, 0));
  EXPECT_EQ(app.quick_open.selected, 0u) << "the wheel outside does nothing";

  // Two presses on the same row 100 ms apart make a double click, which accepts README.md.
  p.mouse(searchfix::press(10, 5));
  p.s.clock.advance(100ms);
  p.mouse(searchfix::press(10, 5));
  EXPECT_FALSE(app.quick_open.open);
  EXPECT_EQ(app.quick_open.recent.front(), "README.md");

  app.quick_open.begin();
  // Redraw after reopening, because closing leaves no regions for the outside press to be tested
  // against.
  p.draw();
  p.mouse(searchfix::press(0, 0));
  EXPECT_FALSE(app.quick_open.open);
}

}  // namespace
}  // namespace quor::ui::quick_open_panel
