// The Graph tab's keys with either panel focused, the wheel over each panel, and the RANGE
// badge on the status line.
#include "ui/graph/graph_tab_view.h"

#include <gtest/gtest.h>

#include <functional>

#include "graph_ui_scene.h"
#include "tui/buffer.h"

namespace quor::ui::graph_tab_view {
namespace {

using graphui::commit;
using graphui::GraphUiScene;
using term::KeyCode;
using term::KeyEvent;
using term::Mods;

// Wraps a character key with optional modifiers as the key dispatch receives it, so the case
// tables below stay one line each.
KeyEvent ch(char32_t c, Mods m = {}) { return KeyEvent::character(c, m); }
KeyEvent key(KeyCode c, Mods m = {}) { return KeyEvent::key(c, m); }

// Five commits newest first, 'e' down to 'a', each the parent-linked predecessor of the one
// before; set_history selects row 0 ('e') and marks the head as known.
void five_commits(GraphUiScene& s) {
  s.set_history({commit('e', "5"), commit('d', "4"), commit('c', "3"), commit('b', "2"), commit('a', "1")});
}

TEST(GraphKeys, TheListMovesOrExtendsAndTheDetailScrolls) {
  struct Case {
    const char* name;
    bool focus_main;
    std::vector<KeyEvent> keys;
    std::size_t selected;
    std::optional<std::size_t> anchor;
    std::size_t detail_scroll;
  };
  // Each case runs on a fresh scene, so no case sees another's selection, anchor or scroll; with
  // five rows, selected is clamped to 0..4.
  const std::vector<Case> cases = {
      {"j and Down move", false, {ch('j'), key(KeyCode::Down)}, 2, {}, 0},
      {"k at the top stays", false, {ch('k')}, 0, {}, 0},
      {"Ctrl+N moves, Ctrl+Up does nothing", false, {ch('n', Mods::Control), key(KeyCode::Up, Mods::Control)}, 1, {}, 0},
      {"Shift+Down extends", false, {key(KeyCode::Down, Mods::Shift)}, 1, 0, 0},
      {"in visual mode a plain move extends", false, {ch('V'), ch('j'), ch('j')}, 2, 0, 0},
      {"PageDown moves ten rows, clamped", false, {key(KeyCode::PageDown)}, 4, {}, 0},
      {"V twice leaves visual mode", false, {ch('V'), ch('V')}, 0, {}, 0},
      {"Esc leaves visual mode", false, {ch('V'), ch('j'), key(KeyCode::Esc)}, 1, {}, 0},
      {"the detail scrolls by lines and pages", true, {ch('j'), key(KeyCode::PageDown), ch('k')}, 0, {}, 20},
      {"the detail never scrolls above the top", true, {key(KeyCode::PageUp), ch('k')}, 0, {}, 0},
      {"V and Esc do nothing in the detail", true, {ch('V'), key(KeyCode::Esc)}, 0, {}, 0},
  };
  // SCOPED_TRACE tags any failure with the case name, since all cases share the same three
  // expectations.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GraphUiScene s;
    five_commits(s);
    // The focused panel decides whether j/k move the list or scroll the detail.
    s.app->focus_main = c.focus_main;
    for (const KeyEvent& k : c.keys) handle_key(k, *s.app);
    EXPECT_EQ(s.graph().selected, c.selected);
    EXPECT_EQ(s.graph().anchor, c.anchor);
    // In the detail case j, PageDown, k end at 20, so a detail page here is twenty lines (1 + 20 -
    // 1).
    EXPECT_EQ(s.detail().scroll, c.detail_scroll);
  }
}

TEST(GraphKeys, TogglesRefreshAndSidewaysKeys) {
  GraphUiScene s;
  five_commits(s);
  for (char32_t c : {U'f', U'm', U't'}) EXPECT_TRUE(handle_key(ch(c), *s.app));
  EXPECT_TRUE(s.detail().full_file);
  EXPECT_TRUE(s.detail().side_by_side);
  EXPECT_TRUE(s.detail().files_tree);

  // The refresh is observed through the slot's generation: r must bump it by exactly one.
  const Generation before = s.app->graph.graph_slot.generation;
  EXPECT_TRUE(handle_key(ch('r'), *s.app));
  EXPECT_EQ(s.app->graph.graph_slot.generation, before + 1);
  EXPECT_FALSE(s.graph().head_known) << "r walks again even if nothing changed";

  // Sideways keys act on the focused detail only; side by side they move both halves.
  handle_key(key(KeyCode::Right), *s.app);
  EXPECT_EQ(s.detail().sbs_left_hscroll, 0u);
  s.app->focus_main = true;
  // Shift makes the sideways step ten columns, applied to both halves at once.
  handle_key(key(KeyCode::Right, Mods::Shift), *s.app);
  EXPECT_EQ(s.detail().sbs_left_hscroll, 10u);
  EXPECT_EQ(s.detail().sbs_right_hscroll, 10u);
  // Home resets the offset to column 0; the right half is checked because both halves moved.
  handle_key(key(KeyCode::Home), *s.app);
  EXPECT_EQ(s.detail().sbs_right_hscroll, 0u);
  // An unbound key reports false, so the caller can offer it elsewhere.
  EXPECT_FALSE(handle_key(ch('x'), *s.app));
}

TEST(GraphKeys, TheWheelScrollsThePanelUnderThePointer) {
  GraphUiScene s;
  five_commits(s);
  // The sidebar spans x 0..29 and the main panel x 30..79, both from row 2 and twenty rows high.
  s.app->layout = BodyLayout{tui::Rect{0, 2, 30, 20}, tui::Rect{30, 2, 50, 20}};
  scroll(*s.app, Side::Sidebar, 3);
  EXPECT_EQ(s.graph().scroll, 3u);
  EXPECT_EQ(s.graph().selected, 0u) << "the wheel leaves the selection alone";
  // Scrolling up from 0 clamps at the top rather than wrapping the unsigned offset.
  scroll(*s.app, Side::Main, -3);
  EXPECT_EQ(s.detail().scroll, 0u);
  scroll(*s.app, Side::Main, 6);
  EXPECT_EQ(s.detail().scroll, 6u);

  hscroll(*s.app, Side::Main, 40, 3);
  EXPECT_EQ(s.detail().unified_hscroll, 3u);
  // Side by side: the text area is 48 columns from x = 31, split at 23 columns.
  s.detail().side_by_side = true;
  // x = 53 is the last column of the left half (31 + 22) and x = 54 the first of the right (31 +
  // 23), so each wheel step lands in a different half.
  hscroll(*s.app, Side::Main, 31 + 22, 3);
  hscroll(*s.app, Side::Main, 31 + 23, 6);
  EXPECT_EQ(s.detail().sbs_left_hscroll, 3u);
  EXPECT_EQ(s.detail().sbs_right_hscroll, 6u);
}

TEST(GraphKeys, TheStatusLineShowsTheRangeWhileVisualModeIsOn) {
  GraphUiScene s;
  five_commits(s);
  auto line = [&] {
    tui::Buffer buf(tui::Rect{0, 0, 60, 1});
    const bool drawn = status_line(buf, *s.app, tui::Rect{0, 0, 60, 1});
    return drawn ? graphui::rtrim(buf.row_text(0)) : std::string("<none>");
  };
  // The badge is drawn only while the Graph tab is active; outside visual mode nothing is drawn
  // and status_line returns false.
  s.app->active_tab = Tab::Graph;
  EXPECT_EQ(line(), "<none>");
  s.app->toggle_graph_visual_mode();
  // Entering visual mode anchors at the selection, so the range is one row.
  EXPECT_EQ(line(), " RANGE 1  ↑↓/click extend · V/Esc exit");
  // Extending by two from row 0 selects rows 0..2, so the badge counts 3.
  s.app->extend_graph_selection(2);
  EXPECT_EQ(line(), " RANGE 3  ↑↓/click extend · V/Esc exit");
  s.app->active_tab = Tab::Git;
  EXPECT_EQ(line(), "<none>");
}

}  // namespace
}  // namespace quor::ui::graph_tab_view
