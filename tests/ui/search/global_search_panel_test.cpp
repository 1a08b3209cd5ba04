// The global search's body and palette: geometry, locations cut to 40 columns, hit lines with
// their marks and scroll, the footer and prompts, hostile line texts, and the palette's keys
// and mouse.
#include "ui/search/global_search_panel.h"

#include <gtest/gtest.h>

#include "app/search/search_tasks.h"
#include "search_scene.h"
#include "tui/width.h"
#include "ui/tabs.h"

namespace quor::ui::global_search_panel {
namespace {

using namespace std::chrono_literals;
using searchfix::Rows;
using searchfix::Scene;
using searchfix::screen;
using term::KeyCode;
using term::KeyEvent;
using term::Mods;

// Each expected rect is centred: for 100x40 the 88x30 palette sits at ((100-88)/2, (40-30)/2) =
// (6, 5); at 200x100 it stops growing at 120x32, placed at (40, 34); at 20x8 it fills the screen;
// a 0x0 screen gives an empty rect.
TEST(GlobalSearchGeometry, ThePaletteIsClampedCentredAndNeverLeavesTheScreen) {
  struct Case {
    std::uint16_t w, h;
    tui::Rect want;
  };
  const Case cases[] = {
      {100, 40, {6, 5, 88, 30}}, {200, 100, {40, 34, 120, 32}}, {20, 8, {0, 0, 20, 8}},
      {40, 14, {3, 2, 34, 10}},  {1, 1, {0, 0, 1, 1}},          {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(geometry(tui::Rect{0, 0, c.w, c.h}), c.want) << c.w << "x" << c.h;
}

// Line numbers are shown one-based (11 becomes ":12"), and the cut keeps the file name where it
// fits: "…" + 33 'n' + ".c:100" is 1 + 33 + 2 + 4 = 40 columns.
TEST(GlobalSearchLocation, PathThenFileNameThenTailWithinFortyColumns) {
  const std::string name50(50, 'n');
  struct Case {
    std::string path;
    std::uint64_t line;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"src/a.cpp", 11, "src/a.cpp:12"},
      {std::string(37, 'p'), 8, std::string(37, 'p') + ":9"},  // exactly 40 columns
      {"very/long/directory/structure/here/file.cpp", 6, "…/file.cpp:7"},
      {"dir/" + name50 + ".c", 99, "…" + std::string(33, 'n') + ".c:100"},
      {name50, 0, "…" + std::string(37, 'n') + ":1"},
      {"目录/" + std::string(20, 'x') + "/文件名称很长.txt", 0, "…/文件名称很长.txt:1"},
  };
  for (const Case& c : cases) {
    const std::string got = location(c.path, c.line);
    EXPECT_EQ(got, c.want) << c.path;
    // Width is checked in display columns, not bytes, so the CJK path's two-column characters
    // count double.
    EXPECT_LE(tui::str_width(got), kLocationColumns);
  }
}

// A hit line as drawn from column 0: a space, the location padded to 40 columns, " │ ", the text.
std::string line_of(const std::string& loc, const std::string& text) {
  // The padding is computed from the display width, so a location with wide characters gets fewer
  // spaces than its byte length suggests.
  return " " + loc + std::string(40 - tui::str_width(loc), ' ') + " │ " + text;
}

// Built one character at a time because "─" is a multi-byte UTF-8 sequence that std::string(w, c)
// cannot repeat.
std::string rule(std::size_t w) {
  std::string r;
  for (std::size_t i = 0; i < w; ++i) r += "─";
  return r;
}

// `text` right-aligned in `w` columns.
std::string right(const std::string& text, std::size_t w) { return std::string(w - tui::str_width(text), ' ') + text; }

MatchHit make(std::string path, std::uint64_t line, std::string text, std::size_t start, std::size_t end) {
  return tasks::make_hit(path, line + 1, text, start, end);
}

// Three hits for "foo" (one behind a tab and before an escape sequence).
void fill(GlobalSearchState& g) {
  // query equals last_query, so the body treats the hits as the answer to the current query rather
  // than as a search still pending.
  g.query = "foo";
  g.last_query = "foo";
  // The cursor sits after "foo", which places the drawn cursor at column 5 after the two-column ">
  // " prompt.
  g.cursor = 3;
  // The third hit's match offsets 1..4 are raw byte offsets before the tab; the drawn mark must
  // shift with the tab's expansion.
  g.hits = {make("a.cpp", 0, "int foo = 1;", 4, 7), make("b/c.cpp", 41, "foo();", 0, 3),
            make("d.cpp", 2, "\tfoo\x1b[2J", 1, 4)};
}

// The body drawn from a state built by hand: no App, no thread.
struct Body {
  GlobalSearchState g;
  // A reference into g, so it must be declared after g for the member initialisation order to bind
  // it to a constructed object.
  PaletteView& view = g.view;
  const Theme th = Theme::dark();
  std::optional<std::pair<std::uint16_t, std::uint16_t>> pointer;
  Body() { fill(g); }
  searchfix::Drawn draw_body(std::uint16_t w, std::uint16_t h, bool active) {
    // Drawn as focused and with no find state; only pointer and active vary between draws.
    const PanelLook look{th, true, pointer, nullptr};
    return searchfix::draw_alone(w, h, [&](tui::Frame& f, HitTestRegistry& hits, tui::Rect r) {
      render_body(f, hits, g, view, look, r, active);
    });
  }
};

TEST(GlobalSearchBody, HitLinesFooterAndMarks) {
  Body b;
  b.g.selected = 1;
  const searchfix::Drawn drawn = b.draw_body(70, 7, true);
  const tui::Buffer& buf = drawn.buf;
  // Rows: prompt, rule, three hits, a blank, and the footer "2 / 3" for the zero-based selection
  // 1; the tab becomes four spaces and ESC is shown as ␛, so the terminal never receives the
  // escape sequence.
  EXPECT_EQ(screen(buf), (Rows{
                             "> foo",
                             rule(70),
                             line_of("a.cpp:1", "int foo = 1;"),
                             line_of("b/c.cpp:42", "foo();"),
                             line_of("d.cpp:3", "    foo␛[2J"),
                             "",
                             right("2 / 3", 70),
                         }));
  ASSERT_TRUE(drawn.cursor);
  EXPECT_EQ(*drawn.cursor, (tui::Position{5, 0}));
  const Theme& th = b.th;
  // The match: bold on the current-match colour on the selected line, on the match colour
  // elsewhere; the selected line is one bar in the selection's colours to its end, the match
  // keeping its own.
  const std::uint16_t x1 = searchfix::col_of(buf, 2, "foo");
  EXPECT_EQ(buf.cell(x1, 2)->bg, th.match_bg);
  // The column just before the match on an unselected line keeps the default background, so the
  // mark covers only the match.
  EXPECT_EQ(buf.cell(x1 - 1, 2)->bg, tui::Color{});
  const std::uint16_t x2 = searchfix::col_of(buf, 3, "foo");
  EXPECT_EQ(buf.cell(x2, 3)->bg, th.current_match_bg);
  EXPECT_TRUE(tui::has(buf.cell(x2, 3)->modifier, tui::Modifier::Bold));
  EXPECT_EQ(buf.cell(x2, 3)->fg, th.text);
  // Just past the match the selection bar resumes, and column 69 confirms the bar runs to the
  // panel's last column.
  EXPECT_EQ(buf.cell(x2 + 3, 3)->bg, th.selection.bg);
  EXPECT_EQ(buf.cell(x2 - 3, 3)->fg, th.selection.fg);
  EXPECT_EQ(buf.cell(69, 3)->bg, th.selection.bg);
  EXPECT_EQ(buf.cell(searchfix::col_of(buf, 4, "foo"), 4)->bg, th.match_bg) << "the mark follows the expanded tab";
  // Column 10 lies inside the location text; every hit row registers the same click command.
  for (int y = 2; y <= 4; ++y)
    EXPECT_EQ(searchfix::command_id_at(drawn.hits, 10, static_cast<std::uint16_t>(y)), "search.hit");

  // The pointer's line, the horizontal scroll, and a search still running that hit the cap.
  b.pointer = std::make_pair(std::uint16_t{3}, std::uint16_t{2});
  b.view.hscroll = 1000;
  b.g.search_slot.in_flight = true;
  b.g.truncated = true;
  const searchfix::Drawn moved = b.draw_body(70, 7, false);
  // The oversized scroll is clamped by the draw itself, written back into the view as 250.
  EXPECT_EQ(b.view.hscroll, 250u);
  EXPECT_EQ(moved.buf.cell(0, 2)->bg, th.hover_bg);
  EXPECT_EQ(screen(moved.buf)[2], "");
  // The footer adds the scroll offset, the running scan and the truncation notice to the position,
  // right-aligned.
  EXPECT_EQ(screen(moved.buf)[6], right("2 / 3 · ←250 · scanning… · 1000+ (refine)", 70));
  EXPECT_FALSE(moved.cursor) << "no cursor out of active mode";
  EXPECT_EQ(searchfix::command_id_at(moved.hits, 1, 0), "search.focusInput");
  b.view.hscroll = 1;
  // A scroll of one drops the first column of the whole line, the leading space included.
  EXPECT_EQ(screen(b.draw_body(70, 7, false).buf)[2], line_of("a.cpp:1", "int foo = 1;").substr(1));

  // In the palette a press on a hit only picks it: its own commands.
  const PanelLook look{th, true, std::nullopt, nullptr};
  const searchfix::Drawn in_palette =
      searchfix::draw_alone(70, 7, [&](tui::Frame& f, HitTestRegistry& hits, tui::Rect r) {
        // Same body, but Place::Palette swaps the hit rows' command for the palette's own pick.
        render_body(f, hits, b.g, b.view, look, r, true, Place::Palette);
      });
  EXPECT_EQ(searchfix::command_id_at(in_palette.hits, 10, 2), "globalSearch.pickHit");
}

// In the Search tab's sidebar (36 columns at a 120-column terminal) the location column
// narrows so that the hit's text is seen; the palette keeps its 40 columns.
TEST(GlobalSearchBody, ANarrowSidebarStillShowsTheHitText) {
  // Narrow widths shrink the location column; a 120-column panel keeps the full 40.
  EXPECT_EQ(location_columns(34), 14u);
  EXPECT_EQ(location_columns(20), 12u);
  EXPECT_EQ(location_columns(120), kLocationColumns);
  MatchHit hit;
  hit.display_path = "src/deeply/nested/module/file_name.cpp";
  hit.line = 41;
  hit.text = "int answer = 42;";
  hit.match_start = 4;
  hit.match_end = 10;
  std::string line;
  for (const auto& sp : hit_spans(hit, false, std::nullopt, Theme::dark(), location_columns(34))) line += sp.text;
  // With 14 columns the location is "…" + "e_name.cpp" + ":42", exactly 1 + 10 + 3 = 14, leaving
  // room for the text.
  EXPECT_EQ(line.substr(0, line.find("int")), " …e_name.cpp:42 │ ");
}

TEST(GlobalSearchBody, PromptsWithoutHitsAndSmallAreas) {
  Body b;
  GlobalSearchState& g = b.g;
  g.hits.clear();
  struct Case {
    const char* name;
    std::string query, searched;
    bool waiting, in_flight, active;
    std::string want;
  };
  // Any state with a query not yet answered (pending edit, changed query, or search in flight)
  // shows "Scanning…"; only a finished search for the same query says "No matches".
  const std::vector<Case> cases = {
      {"empty, active", "", "", false, false, true, "Type to search file contents…"},
      {"empty, inactive", "", "", false, false, false, "Press / or i to start searching"},
      {"waiting for the pause after typing", "x", "", true, false, true, "Scanning…"},
      {"typed, the old search's answer in", "xy", "x", false, false, true, "Scanning…"},
      {"searching", "x", "x", false, true, true, "Scanning…"},
      {"done", "x", "x", false, false, true, "No matches"},
  };
  for (const Case& c : cases) {
    g.query = c.query;
    g.last_query = c.searched;
    // edited_at set means a keystroke is waiting out the debounce pause.
    g.edited_at = c.waiting ? std::optional<Instant>(Instant{}) : std::nullopt;
    g.search_slot.in_flight = c.in_flight;
    EXPECT_EQ(screen(b.draw_body(40, 5, c.active).buf)[2], c.want) << c.name;
  }
  // Four lines: no footer; two: nothing at all.
  g.query = "x";
  g.search_slot.in_flight = false;
  // Four rows leave prompt, rule and two list rows; the list height is recorded in the view for
  // paging.
  EXPECT_EQ(screen(b.draw_body(40, 4, true).buf).size(), 3u);
  EXPECT_EQ(b.view.list.height, 2u);
  // At two rows nothing is drawn, so the screen trims to empty.
  EXPECT_TRUE(screen(b.draw_body(40, 2, true).buf).empty());
}

// The palette's keys and mouse, on an App (opening a hit shows it in the Files tab).
struct PaletteScene {
  Scene s;
  App* app = nullptr;
  PaletteScene() {
    // s.open() gives the App; its global search gets the same three hits as the standalone body.
    app = &s.open();
    fill(app->global_search);
  }
  searchfix::Rows draw_palette(std::uint16_t w, std::uint16_t h) {
    return screen(s.draw(w, h, [](tui::Frame& f, App& a, tui::Rect r) {
      render(f, a.hit_registry, a.global_search, a.global_search.view, view_context(a).sidebar(), r);
    }));
  }
  // Draws the body alone as the palette would, so the list height used for paging is set without
  // the frame.
  void draw_body(std::uint16_t w, std::uint16_t h) {
    s.draw(w, h, [](tui::Frame& f, App& a, tui::Rect r) {
      render_body(f, a.hit_registry, a.global_search, a.global_search.view, view_context(a).sidebar(), r, true,
                  Place::Palette);
    });
  }
  // Mouse handling looks up the hit registry filled by the last draw, so a draw must come first.
  void mouse(const term::MouseEvent& ev) {
    global_search_panel::mouse(app->global_search, ev, app->hit_registry, app->mouse);
  }
};

TEST(GlobalSearchPalette, DrawnCentredWithItsTitle) {
  PaletteScene b;
  App& app = *b.app;
  app.global_search.open_palette();
  const Rows rows = b.draw_palette(60, 16);
  // 52x12 centred in 60x16: ((60-52)/2, (16-12)/2) = (4, 2); row 2 is the top border with the
  // title, row 3 the prompt inside it.
  EXPECT_EQ(app.global_search.view.rect, (tui::Rect{4, 2, 52, 12}));
  EXPECT_EQ(rows[2].rfind("    ┌ Global Search ─", 0), 0u) << rows[2];
  EXPECT_EQ(rows[3].rfind("    │> foo ", 0), 0u) << rows[3];
}

struct Keys {
  PaletteScene b;
  App& app = *b.app;
  GlobalSearch& g = app.global_search;
  Keys() {
    g.open_palette();
    // The cursor starts at the end of the query, as after typing it.
    g.cursor = g.query.size();
  }
  palette::KeyOutcome key(KeyEvent k) { return global_search_panel::key(g, k); }
};

TEST(GlobalSearchPaletteKeys, SpaceChordInAnEmptyQuery) {
  Keys k;
  k.g.query.clear();
  k.g.cursor = 0;
  // With an empty query a Space is held back as the start of a chord rather than inserted.
  k.key(KeyEvent::character(U' '));
  k.key(KeyEvent::character(U'p'));
  EXPECT_TRUE(k.g.open) << "Space p does nothing more here";
  EXPECT_EQ(k.g.query, "");
  k.key(KeyEvent::character(U' '));
  k.key(KeyEvent::character(U'x'));
  EXPECT_EQ(k.g.query, "x") << "the Space is not inserted";
  k.key(KeyEvent::key(KeyCode::Backspace));
  k.key(KeyEvent::character(U' '));
  // 799 ms later Shift+F still completes the Space chord, which closes the palette.
  k.b.s.clock.advance(799ms);
  k.key(KeyEvent::character(U'F', Mods::Shift));
  EXPECT_FALSE(k.g.open);
}

TEST(GlobalSearchPaletteKeys, EditingRestartsTheDebounceMovingDoesNot) {
  Keys k;
  struct Case {
    KeyEvent key;
    std::string query;
    std::size_t cursor;
    bool edited;
  };
  // From "foo bar" with the cursor at the end, each key in turn.
  const std::vector<Case> cases = {
      {KeyEvent::key(KeyCode::Left, Mods::Control), "foo bar", 4, false},
      {KeyEvent::character(U'b', Mods::Alt), "foo bar", 0, false},
      {KeyEvent::character(U'f', Mods::Alt), "foo bar", 3, false},
      {KeyEvent::character(U'd', Mods::Alt), "foo", 3, true},
      {KeyEvent::character(U'a', Mods::Control), "foo", 0, false},
      {KeyEvent::key(KeyCode::Delete), "oo", 0, true},
      {KeyEvent::character(U'e', Mods::Control), "oo", 2, false},
      {KeyEvent::character(U'x', Mods::Alt), "oo", 2, false},
      {KeyEvent::character(U'x'), "oox", 3, true},
      {KeyEvent::key(KeyCode::Home), "oox", 0, false},
      {KeyEvent::key(KeyCode::Delete, Mods::Control), "", 0, true},
      {KeyEvent::character(U'q'), "q", 1, true},
      {KeyEvent::character(U'u', Mods::Control), "", 0, true},
      {KeyEvent::key(KeyCode::Tab), "", 0, false},
  };
  k.g.query = "foo bar";
  k.g.cursor = 7;
  for (const Case& c : cases) {
    // Cleared before every key so each case checks only whether that key alone restarted the
    // debounce.
    k.g.edited_at.reset();
    // From "foo bar" at 7: Ctrl+Left goes to 4, Alt+b to 0, Alt+f to 3, and Alt+d deletes " bar";
    // later Ctrl+Delete removes "oox" from the start and Ctrl+U clears back to the cursor.
    k.key(c.key);
    EXPECT_EQ(k.g.query, c.query) << term::describe(c.key);
    EXPECT_EQ(k.g.cursor, c.cursor) << term::describe(c.key);
    EXPECT_EQ(k.g.edited_at.has_value(), c.edited) << term::describe(c.key);
  }
}

TEST(GlobalSearchPaletteKeys, TheQueryStopsGrowingAtItsCap) {
  Keys k;
  k.g.query = std::string(kMaxQueryBytes - 6, 'x');
  k.g.cursor = k.g.query.size();
  // '語' is three UTF-8 bytes, so from six bytes short exactly two fit and every later one is
  // refused whole.
  for (int i = 0; i < 100; ++i) k.key(KeyEvent::character(U'語'));
  EXPECT_LE(k.g.query.size(), kMaxQueryBytes);
  EXPECT_EQ(k.g.query.substr(kMaxQueryBytes - 6), "語語") << "whole characters only";
  k.g.edited_at.reset();
  k.key(KeyEvent::character(U'y'));
  EXPECT_EQ(k.g.query.size(), kMaxQueryBytes);
  EXPECT_FALSE(k.g.edited_at) << "a refused key does not restart the debounce";
}

TEST(GlobalSearchPaletteKeys, SelectionEnterEscAndQuit) {
  Keys k;
  // Six rows minus prompt, rule and footer give a page of three hits.
  k.b.draw_body(60, 6);  // a page of three hits
  k.key(KeyEvent::key(KeyCode::Down));
  k.key(KeyEvent::character(U'n', Mods::Control));
  EXPECT_EQ(k.g.selected, 2u);
  k.key(KeyEvent::character(U'k', Mods::Control));
  EXPECT_EQ(k.g.selected, 1u);
  k.key(KeyEvent::key(KeyCode::PageUp));
  // PageUp from 1 clamps at row 0.
  EXPECT_EQ(k.g.selected, 0u);
  EXPECT_FALSE(k.g.follow_at) << "no preview follows while the palette is open";

  // Ctrl+Enter: to the Search tab with the query input focused.
  k.key(KeyEvent::key(KeyCode::Enter, Mods::Control));
  EXPECT_FALSE(k.g.open);
  EXPECT_EQ(k.app.active_tab, Tab::Search);
  EXPECT_TRUE(k.g.input_focused);
  ASSERT_TRUE(k.app.files.search_preview_target);
  // Ctrl+Enter hands the selected hit (row 0, a.cpp) to the Files preview while switching to the
  // Search tab.
  EXPECT_EQ(k.app.files.search_preview_target->path, "a.cpp");

  k.g.open_palette();
  k.key(KeyEvent::key(KeyCode::Esc));
  EXPECT_FALSE(k.g.open);
  k.g.open_palette();
  // Ctrl+C both closes the palette and reports Quit to the caller.
  EXPECT_EQ(k.key(KeyEvent::character(U'c', Mods::Control)), palette::KeyOutcome::Quit);
  EXPECT_FALSE(k.g.open);
}

TEST(GlobalSearchPaletteMouse, ClickSelectsDoubleClickOpensOutsideCloses) {
  PaletteScene b;
  App& app = *b.app;
  // Gives hit 1 a real file so that opening it can show it in the Files tab.
  b.s.repo.write("b/c.cpp", "foo();\n");
  app.global_search.open_palette();
  b.draw_palette(60, 16);
  // The palette's top row is 2; its hit lines start on row 5.
  b.mouse(searchfix::press(10, 6));
  EXPECT_EQ(app.global_search.selected, 1u);
  EXPECT_TRUE(app.global_search.open);
  EXPECT_FALSE(app.files.search_preview_target);
  b.mouse(searchfix::wheel(true, 10, 7));
  EXPECT_EQ(app.global_search.selected, 2u);
  b.mouse(searchfix::wheel(false, 10, 7));
  EXPECT_EQ(app.global_search.selected, 0u);
  b.s.clock.advance(500ms);
  b.mouse(searchfix::press(10, 6));
  // Presses 500 ms apart count as two single clicks; the next one, 300 ms after, is a double click
  // that opens the hit.
  EXPECT_TRUE(app.global_search.open) << "presses 0.5 s apart are two clicks";
  b.s.clock.advance(300ms);
  b.mouse(searchfix::press(10, 6));
  EXPECT_FALSE(app.global_search.open);
  EXPECT_EQ(app.active_tab, Tab::Files);

  app.global_search.open_palette();
  b.draw_palette(60, 16);
  // (59, 0) lies outside the palette rect {4, 2, 52, 12}, so the press closes it.
  b.mouse(searchfix::press(59, 0));
  EXPECT_FALSE(app.global_search.open);
}

}  // namespace
}  // namespace quor::ui::global_search_panel
