// The Search tab through its row of the tab table: a search typed into the sidebar streams
// its hits and previews the selected one, the keys by focus, the wheel, the click commands,
// and the palettes drawn over the frame.
#include "ui/search/search_view.h"

#include <gtest/gtest.h>

#include <limits>

#include "search_scene.h"
#include "tui/width.h"
#include "ui/screen.h"
#include "ui/tabs.h"

namespace quor::ui::search_view {
namespace {

using namespace std::chrono_literals;
using searchfix::Rows;
using searchfix::Scene;
using searchfix::screen;
using term::KeyCode;
using term::KeyEvent;
using term::Mods;

struct Fixture {
  Scene s;
  App* app = nullptr;
  GlobalSearch* g = nullptr;

  Fixture() {
    std::string text;
    for (int i = 0; i < 80; ++i) text += i == 40 ? "\tneedle = 1;\n" : "line " + std::to_string(i) + "\n";
    s.repo.write("src/big.txt", text);
    s.repo.write("small.txt", "a needle\n");
    s.repo.write("bin.dat", std::string("needle\0needle\n", 14));
    app = &s.open();
    app->set_active_tab(quor::Tab::Search);
    g = &app->global_search;
  }
  // A key as the dispatch hands it to the tab: for the focused panel.
  Ran key(KeyEvent k) { return tab_view(quor::Tab::Search).key(*app, k, app->focus_main ? Side::Main : Side::Sidebar); }
  void type(std::string_view text) {
    for (char c : text) key(KeyEvent::character(static_cast<unsigned char>(c)));
  }
  void settle() { s.settle(); }
  void search(std::string_view text) {
    key(KeyEvent::character(U'/'));
    type(text);
    s.clock.advance(300ms);
    settle();
  }
  Rows frame(std::uint16_t w = 90, std::uint16_t h = 16) {
    return screen(s.draw(w, h, [](tui::Frame& f, App& a, tui::Rect) { ui::render(f, a, {}); }));
  }
};

TEST(SearchTab, TypedQueryListsHitsAndPreviewsTheSelectedOneAtItsLine) {
  Fixture t;
  App& app = *t.app;
  // A sidebar wide enough for a hit's location (40 columns) and some of its line.
  app.sidebar_percent = 70;
  Rows rows = t.frame(140, 16);
  EXPECT_EQ(rows[2].rfind("┌ ⌕ Search · / to search ─", 0), 0u) << rows[2];
  EXPECT_EQ(rows[3].rfind("│> ", 0), 0u);
  EXPECT_EQ(rows[5].rfind("│Press / or i to start searching", 0), 0u) << rows[5];

  t.search("needle");
  ASSERT_EQ(t.g->hits.size(), 2u) << "the binary file gives no hit";
  EXPECT_EQ(t.g->hits[0].display_path, "small.txt");
  EXPECT_EQ(t.g->hits[1].display_path, "src/big.txt");

  t.frame(140, 16);  // the preview learns its height from a frame
  t.key(KeyEvent::key(KeyCode::Down));
  t.s.clock.advance(100ms);
  t.settle();
  rows = t.frame(140, 16);
  EXPECT_EQ(rows[2].rfind("┌ ⌕ Search ─", 0), 0u) << "the focused input frames the sidebar";
  EXPECT_EQ(rows[3].rfind("│> needle ", 0), 0u);
  EXPECT_NE(rows[5].find("small.txt:1"), std::string::npos) << rows[5];
  EXPECT_NE(rows[6].find("src/big.txt:41"), std::string::npos) << rows[6];
  EXPECT_NE(rows[6].find("│     needle = 1;"), std::string::npos) << "the tab is expanded: " << rows[6];
  EXPECT_NE(rows[13].find("2 / 2"), std::string::npos) << rows[13];
  // The preview: src/big.txt with line 41 in the middle of its rows and the match marked.
  std::string preview;
  for (const auto& r : rows) preview += r + "\n";
  EXPECT_NE(preview.find("src/big.txt"), std::string::npos);
  ASSERT_EQ(app.files.preview.path, std::filesystem::path("src/big.txt"));
  const std::size_t shown = app.files.preview.height;
  EXPECT_EQ(app.files.preview.scroll, 40 - shown / 2) << "the hit line is centred";

  // Enter opens it in the Files tab at that line.
  t.key(KeyEvent::key(KeyCode::Enter));
  EXPECT_EQ(app.active_tab, quor::Tab::Files);
  t.settle();
  EXPECT_EQ(app.files.tree.selected_path(), std::filesystem::path("src/big.txt"));
}

// A hit far into a file opens with its own line in view, numbered and marked, wherever it is.
TEST(SearchTab, AHitPastLine10000OpensAtItsLine) {
  Scene s;
  std::string text;
  for (int i = 1; i <= 20'000; ++i) text += i == 15'000 ? "the far needle\n" : "line " + std::to_string(i) + "\n";
  s.repo.write("big.txt", text);
  App& app = s.open();
  app.set_active_tab(quor::Tab::Search);
  auto key = [&](KeyEvent k) { tab_view(quor::Tab::Search).key(app, k, Side::Sidebar); };
  key(KeyEvent::character(U'/'));
  for (char c : std::string_view("far needle")) key(KeyEvent::character(static_cast<unsigned char>(c)));
  s.clock.advance(300ms);
  s.settle();
  ASSERT_EQ(app.global_search.hits.size(), 1u);
  EXPECT_EQ(app.global_search.hits[0].line, 14'999u);

  key(KeyEvent::key(KeyCode::Enter));
  ASSERT_EQ(app.active_tab, quor::Tab::Files);
  s.settle();
  (void)s.draw(100, 20, [](tui::Frame& f, App& a, tui::Rect) { ui::render(f, a, {}); });  // the preview's height
  app.files.load_preview();
  s.settle();
  const tui::Buffer buf = s.draw(100, 20, [](tui::Frame& f, App& a, tui::Rect) { ui::render(f, a, {}); });
  const Rows rows = screen(buf);
  std::optional<std::size_t> row;
  for (std::size_t y = 0; y < rows.size(); ++y)
    if (rows[y].find("15000 the far needle") != std::string::npos) row = y;
  ASSERT_TRUE(row) << "line 15,000 is not on screen";
  const std::size_t x = rows[*row].find("the far needle") + std::string_view("the ").size();
  const std::size_t col = tui::str_width(rows[*row].substr(0, x));
  const tui::Cell* cell = buf.cell(static_cast<std::uint16_t>(col), static_cast<std::uint16_t>(*row));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->bg, app.theme.current_match_bg) << "the match is marked";
}

TEST(SearchTabKeys, WhatAKeyDoesDependsOnTheFocus) {
  Fixture t;
  App& app = *t.app;
  t.search("needle");
  ASSERT_EQ(t.g->hits.size(), 2u);
  t.frame();
  PreviewState& p = app.files.preview;

  // Query input focused: letters type, Control chords move, Esc leaves the input.
  EXPECT_EQ(t.key(KeyEvent::character(U'j')), Ran::Done);
  EXPECT_EQ(t.g->query, "needlej");
  t.key(KeyEvent::key(KeyCode::Backspace));
  t.key(KeyEvent::character(U'j', Mods::Control));
  EXPECT_EQ(t.g->selected, 1u);
  EXPECT_TRUE(t.g->follow_at) << "the preview follows";
  t.key(KeyEvent::key(KeyCode::Esc));
  EXPECT_FALSE(t.g->input_focused);

  // Sidebar: k moves, Left / Right / End scroll the hit list sideways, i focuses the input.
  t.key(KeyEvent::character(U'k'));
  EXPECT_EQ(t.g->selected, 0u);
  t.key(KeyEvent::key(KeyCode::Right, Mods::Shift));
  EXPECT_EQ(t.g->view.hscroll, 10u);
  t.key(KeyEvent::key(KeyCode::End));
  EXPECT_EQ(t.g->view.hscroll, 250u);
  t.key(KeyEvent::key(KeyCode::Right));
  EXPECT_EQ(t.g->view.hscroll, 250u);
  t.key(KeyEvent::key(KeyCode::Home));
  EXPECT_EQ(t.g->view.hscroll, 0u);
  EXPECT_EQ(t.key(KeyEvent::character(U'e')), Ran::No) << "e means nothing here";
  EXPECT_EQ(t.g->view.hscroll, 0u);
  t.key(KeyEvent::character(U'i'));
  EXPECT_TRUE(t.g->input_focused);
  t.key(KeyEvent::key(KeyCode::Esc));

  // r searches the same query again.
  const Generation before = t.g->search_slot.generation;
  t.key(KeyEvent::character(U'r'));
  t.s.clock.advance(300ms);
  app.tick();
  EXPECT_GT(t.g->search_slot.generation, before);
  t.settle();

  // Main panel: the preview scrolls; the selection stays.
  app.focus_main = true;
  p.scroll = 10;
  t.key(KeyEvent::key(KeyCode::Up));
  t.key(KeyEvent::character(U'k'));
  EXPECT_EQ(p.scroll, 8u);
  t.key(KeyEvent::character(U'p', Mods::Control));
  EXPECT_EQ(p.scroll, 8u) << "Ctrl+P does nothing over the preview";
  t.key(KeyEvent::key(KeyCode::PageDown));
  EXPECT_EQ(p.scroll, 28u);
  t.key(KeyEvent::key(KeyCode::End));
  EXPECT_EQ(p.hscroll, std::numeric_limits<std::size_t>::max());
  t.key(KeyEvent::character(U'i'));
  EXPECT_FALSE(t.g->input_focused);
  EXPECT_EQ(t.g->selected, 0u);
}

TEST(SearchTabMouse, WheelClicksAndTheInputLine) {
  Fixture t;
  App& app = *t.app;
  t.search("needle");
  t.key(KeyEvent::key(KeyCode::Esc));
  t.frame();
  const TabView& tab = tab_view(quor::Tab::Search);
  tab.scroll(app, Side::Sidebar, 3);
  EXPECT_EQ(t.g->selected, 1u);
  EXPECT_TRUE(t.g->follow_at);
  app.files.preview.scroll = 0;
  tab.scroll(app, Side::Main, 3);
  EXPECT_EQ(app.files.preview.scroll, 3u);
  tab.hscroll(app, Side::Sidebar, 0, 400);
  EXPECT_EQ(t.g->view.hscroll, 250u);

  EXPECT_TRUE(run_any_command(app, "search.hit", Value(Value::Map{{"index", Value(0)}})));
  EXPECT_EQ(t.g->selected, 0u);
  ASSERT_TRUE(app.files.search_preview_target);
  EXPECT_EQ(app.files.search_preview_target->path, "small.txt");
  EXPECT_TRUE(run_any_command(app, "search.focusInput", Value()));
  EXPECT_TRUE(t.g->input_focused);
  EXPECT_TRUE(run_any_command(app, "search.acceptHit", Value(Value::Map{{"index", Value(1)}})));
  EXPECT_EQ(app.active_tab, quor::Tab::Files);
  EXPECT_TRUE(run_any_command(app, "search.hit", Value(Value::Map{{"index", Value(7)}}))) << "known id, no such hit";
}

TEST(SearchOverlays, ThePalettesAreDrawnOverTheFrame) {
  Fixture t;
  App& app = *t.app;
  app.global_search.open_palette();
  Rows rows = t.frame(80, 20);
  bool titled = false;
  for (const auto& r : rows) titled = titled || r.find("┌ Global Search ─") != std::string::npos;
  EXPECT_TRUE(titled);
  EXPECT_TRUE(app.global_search.view.rect);

  app.global_search.close_palette();
  app.quick_open.begin();
  rows = t.frame(80, 20);
  titled = false;
  for (const auto& r : rows) titled = titled || r.find("┌ Quick Open") != std::string::npos;
  EXPECT_TRUE(titled);
}

}  // namespace
}  // namespace quor::ui::search_view
