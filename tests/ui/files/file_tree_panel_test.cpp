/*
 * Tests the Files tab's tree panel: the toolbar's layout at each width and in Chinese, the row
 * text with indentation, fold marks and git markers, the selection and hover colours, the click
 * regions, a scroll that follows the selection only when it moves, and empty or tiny areas. Most
 * tests build a Scene on a temporary repository, open and settle an App and draw through
 * draw_tree, which empties the App's hit registry first, so command_id_at reads only that frame's
 * regions. One test builds a FilesState by hand and renders it with its own HitTestRegistry,
 * showing that rows, colours and regions depend on the state alone. Clicks are checked by the
 * command at a cell, and in one test by running it.
 */
#include "ui/files/file_tree_panel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files_scene.h"
#include "ui/tabs.h"

namespace quor::ui::file_tree_panel {
namespace {

using filesfix::col_of;
using filesfix::command_id_at;
using filesfix::framed;
using filesfix::Rows;
using filesfix::Scene;
using filesfix::screen;
namespace colors = tui::colors;

tui::Buffer draw_tree(Scene& s, std::uint16_t w, std::uint16_t h) { return s.draw(w, h, filesfix::render_tree); }

std::vector<std::string> texts(const std::vector<PlacedButton>& buttons) {
  std::vector<std::string> out;
  for (const auto& b : buttons) out.push_back(b.text);
  return out;
}

// Each case pairs a width with the button texts expected there.
TEST(FileTreeToolbar, FullLabelsOnlyWhenAllFourButtonsFitAndNoButtonIsEverCut) {
  using T = std::vector<std::string>;
  struct Case {
    std::uint16_t width;
    T shown;
  };
  // Buttons sit one column apart. The full labels take 12 + 1 + 14 + 1 + 3 + 1 + 3 = 35, so at 34
  // every button falls back to its short label. The four short ones take 3 + 1 + 3 + 1 + 3 + 1 + 3
  // = 15; at 14 only three fit, at 7 two, at 6 one, and below 3 none.
  const Case cases[] = {
      {200, {" + New File ", " ⊞ New Folder ", " ↻ ", " ⊟ "}},
      {35, {" + New File ", " ⊞ New Folder ", " ↻ ", " ⊟ "}},
      {34, {" + ", " ⊞ ", " ↻ ", " ⊟ "}},  // the full labels would push ⊟ out
      {28, {" + ", " ⊞ ", " ↻ ", " ⊟ "}},
      {15, {" + ", " ⊞ ", " ↻ ", " ⊟ "}},
      {14, {" + ", " ⊞ ", " ↻ "}},
      {7, {" + ", " ⊞ "}},
      {6, {" + "}},
      {2, {}},
      {0, {}},
  };
  appfix::Isolated env;
  for (const Case& c : cases) {
    const auto buttons = toolbar_layout(c.width);
    EXPECT_EQ(texts(buttons), c.shown) << "width " << c.width;
    // No button may end past the width: one that does not fit whole is dropped, never cut.
    for (const auto& b : buttons) EXPECT_LE(b.x + b.width, c.width) << "width " << c.width;
  }
  const auto full = toolbar_layout(35);
  // 12 columns plus the gap put the second button at 13; 13 + 14 + 1 + 3 + 1 gives 32 for the
  // last.
  EXPECT_EQ(full[1].x, 13u);
  EXPECT_EQ(full[3].x, 32u);
}

TEST(FileTreeToolbar, ChineseLabelsFollowTheSameRule) {
  appfix::Isolated env(i18n::Lang::Chinese);
  // The wide characters take two columns each, so " + 新建文件 " is 12 columns and " ⊞ 新建文件夹 " is 14,
  // the same as the English labels; the threshold stays at 35.
  EXPECT_EQ(texts(toolbar_layout(35)), (std::vector<std::string>{" + 新建文件 ", " ⊞ 新建文件夹 ", " ↻ ", " ⊟ "}));
  EXPECT_EQ(texts(toolbar_layout(34)), (std::vector<std::string>{" + ", " ⊞ ", " ↻ ", " ⊟ "}));
}

TEST(FileTreePanel, RowsShowIndentationFoldMarksMarkersAndTheirColours) {
  Scene s;
  s.repo.write("src/ui/view.cpp", "v\n");
  s.repo.write("src/main.cpp", "m\n");
  s.repo.write("README.md", "r\n");
  s.repo.write("old.txt", "o\n");
  s.repo.commit_all("first");
  s.repo.write("src/main.cpp", "changed\n");
  s.repo.write("new.txt", "n\n");
  s.repo.remove("old.txt");
  App& app = s.open();
  // Entry 0 is the folder src; clicking it opens it, and the listing comes back after settle.
  app.files.click_row(0);  // open src
  s.settle();

  tui::Buffer buf = draw_tree(s, 40, 8);
  // Screen row 0 is the toolbar, so entry n is on screen row n + 1. The removed old.txt is not
  // listed, and src carries ● for its changed child.
  EXPECT_EQ(screen(buf), (Rows{
                             framed(" + New File   ⊞ New Folder   ↻   ⊟", 39),
                             framed("▾ src ●", 39),
                             framed("  ▸ ui", 39),
                             framed("    main.cpp M", 39),
                             framed("  new.txt U", 39),
                             framed("  README.md", 39),
                             framed("", 39),
                             framed("", 39),
                         }));
  const Theme th = Theme::dark();
  // Column 39 is the last of 40.
  EXPECT_EQ(buf.cell(39, 0)->fg, th.border) << "the right border";
  // src: selected (the sidebar has the focus): one bar in the selection's colours, bold.
  EXPECT_EQ(buf.cell(2, 1)->fg, th.selection.fg);
  EXPECT_TRUE(tui::has(buf.cell(2, 1)->modifier, tui::Modifier::Bold));
  EXPECT_EQ(buf.cell(2, 1)->bg, th.selection.bg);
  // Column 6 is the ● after "▾ src ".
  EXPECT_EQ(buf.cell(6, 1)->fg, th.selection.fg) << "its marker too";
  EXPECT_EQ(buf.cell(30, 1)->bg, th.selection.bg) << "the selection spans the line";
  EXPECT_EQ(buf.cell(2, 2)->fg, th.muted) << "fold marks are muted";
  // Column 13 is the M after "    main.cpp "; column 10 below is the U after "  new.txt ".
  EXPECT_EQ(buf.cell(13, 3)->fg, colors::Yellow);
  EXPECT_EQ(buf.cell(10, 4)->fg, th.added);
  EXPECT_EQ(buf.cell(4, 3)->fg, th.text) << "file names";
  EXPECT_EQ(buf.cell(4, 3)->bg, tui::Color{});

  // With the focus on the preview the selection takes the quieter colour, still unlike a
  // hovered row's.
  app.focus_main = true;
  buf = draw_tree(s, 40, 8);
  EXPECT_EQ(buf.cell(2, 1)->bg, th.selection_unfocused.bg);
  EXPECT_NE(th.selection_unfocused.bg, th.hover_bg);
}

// The panel's rows are a function of the state: a tree listed on this thread, markers from a
// status built by hand, no App and no worker.
TEST(FileTreePanelState, RowsSelectionHoverAndClickRegionsComeFromTheStateAlone) {
  appfix::Isolated env;
  const std::filesystem::path dir = env.home() / "tree";
  std::filesystem::create_directories(dir / "src" / "ui");
  for (const char* f : {"src/ui/view.cpp", "src/main.cpp", "README.md", "new.txt"}) std::ofstream(dir / f) << "x\n";
  FilesState files;
  files.tree = files::FileTree(dir);
  files.tree.toggle_expand(0);  // src
  // The listing is built on this thread from the tree's own request and installed at once, after
  // src was marked expanded.
  files.tree.install(files::build_file_tree_payload(files.tree.make_request(std::nullopt)));
  files.tree.refresh_git_statuses({}, {git::FileEntry{"src/main.cpp", 1, 0, git::FileStatus::Modified},
                                       git::FileEntry{"new.txt", 1, 0, git::FileStatus::Untracked}});
  // Entry 2, drawn on screen row 3.
  files.tree.select(2);  // src/main.cpp

  const Theme th = Theme::dark();
  // Each draw uses a new 30x8 buffer and a new TreeView, and checks that the view records entry 2
  // as the selection it drew.
  auto draw = [&](std::optional<std::pair<std::uint16_t, std::uint16_t>> pointer, bool focused, HitTestRegistry& hits) {
    tui::Buffer buf(tui::Rect{0, 0, 30, 8});
    TreeView view;
    render(Canvas{buf, hits}, files, view, PanelLook{th, focused, pointer, nullptr}, buf.area());
    EXPECT_EQ(view.last_drawn_selection, 2u);
    return buf;
  };
  HitTestRegistry hits;
  // The pointer at (3, 4) lies on the row of new.txt.
  tui::Buffer buf = draw(std::make_pair(std::uint16_t{3}, std::uint16_t{4}), true, hits);
  // At 30 columns the full labels, which need 35, give way to the short ones.
  EXPECT_EQ(screen(buf), (Rows{
                             framed(" +   ⊞   ↻   ⊟", 29),
                             framed("▾ src ●", 29),
                             framed("  ▸ ui", 29),
                             framed("    main.cpp M", 29),
                             framed("  new.txt U", 29),
                             framed("  README.md", 29),
                             framed("", 29),
                             framed("", 29),
                         }));
  EXPECT_EQ(buf.cell(20, 3)->bg, th.selection.bg) << "the selection spans its line";
  EXPECT_EQ(buf.cell(20, 4)->bg, th.hover_bg) << "the row under the pointer";
  EXPECT_EQ(buf.cell(20, 5)->bg, tui::Color{});

  // Returns the command id, with the row argument when it has one, or "" where no command is
  // registered.
  auto command_at = [&](std::uint16_t x, std::uint16_t y) -> std::string {
    const auto hit = hits.hit_test(x, y);
    const auto* c = hit ? std::get_if<click::Command>(&*hit) : nullptr;
    if (!c) return "";
    const auto row = c->command.args.get_number("row");
    return c->command.id + (row ? " " + std::to_string(static_cast<int>(*row)) : "");
  };
  EXPECT_EQ(command_at(1, 0), "files.newFile");
  // The short buttons take columns 0-2, 4-6, 8-10 and 12-14, so column 14 is still the collapse
  // button.
  EXPECT_EQ(command_at(14, 0), "files.collapseAll");
  // The row argument is the entry index: screen row 3 is entry 2, row 5 entry 4; row 7, below the
  // last entry, is the background.
  EXPECT_EQ(command_at(5, 3), "files.treeRow 2");
  EXPECT_EQ(command_at(5, 5), "files.treeRow 4");
  EXPECT_EQ(command_at(5, 7), "files.treeBackground");

  // The focus elsewhere quietens the selection; an open menu takes the hover away.
  files.context_menu.open(0, 0, std::nullopt);
  HitTestRegistry again;
  buf = draw(std::make_pair(std::uint16_t{3}, std::uint16_t{4}), false, again);
  EXPECT_EQ(buf.cell(20, 3)->bg, th.selection_unfocused.bg);
  EXPECT_EQ(buf.cell(20, 4)->bg, tui::Color{});
}

TEST(FileTreePanel, TheViewFollowsTheSelectionOnlyWhenItMoves) {
  Scene s;
  // Names are zero-padded so f00.txt to f99.txt are entries 0 to 99 in order.
  for (int i = 0; i < 100; ++i) s.repo.write("f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt", "x\n");
  App& app = s.open();
  // 21 lines inside: the toolbar and a viewport of 20 rows.
  app.files.tree.select(50);
  draw_tree(s, 30, 21);
  EXPECT_EQ(app.files.tree_view.list.scroll, 31u);

  // Three rows up: 31 - 3 = 28, kept across later draws while the selection stays.
  tab_view(Tab::Files).scroll(app, Side::Sidebar, -3);  // the wheel: stays until the selection moves
  tui::Buffer buf = draw_tree(s, 30, 21);
  EXPECT_EQ(app.files.tree_view.list.scroll, 28u);
  EXPECT_EQ(screen(buf)[1].substr(0, 8), "  f28.tx");
  draw_tree(s, 30, 21);
  EXPECT_EQ(app.files.tree_view.list.scroll, 28u);

  // The selection moves to 51, again on the last row: 51 - 20 + 1 = 32; then 40 back to 11, which
  // puts it on the first row, so the scroll is 11.
  app.files.move_selection(1);
  draw_tree(s, 30, 21);
  EXPECT_EQ(app.files.tree_view.list.scroll, 32u);
  app.files.move_selection(-40);
  draw_tree(s, 30, 21);
  EXPECT_EQ(app.files.tree_view.list.scroll, 11u);

  // Fewer rows than the offset allows: the last page is full again.
  app.files.tree_view.list.scroll = 95;
  draw_tree(s, 30, 21);
  EXPECT_EQ(app.files.tree_view.list.scroll, 80u);
}

TEST(FileTreePanel, ClicksReachRowsTheEmptySpaceAndTheToolbar) {
  Scene s;
  s.repo.write("dir/inner.txt", "i\n");
  s.repo.write("file.txt", "f\n");
  s.repo.commit_all("first");
  App& app = s.open();
  draw_tree(s, 40, 8);
  // With full labels at 40 the buttons take columns 0-11, 13-26, 28-30 and 32-34, so column 37 has
  // no command.
  EXPECT_EQ(command_id_at(app, 1, 0), "files.newFile");
  EXPECT_EQ(command_id_at(app, 14, 0), "files.newFolder");
  EXPECT_EQ(command_id_at(app, 30, 0), "files.refreshTree");
  EXPECT_EQ(command_id_at(app, 34, 0), "files.collapseAll");
  EXPECT_EQ(command_id_at(app, 37, 0), "");
  // The row region covers the whole line, up to column 38 beside the border.
  EXPECT_EQ(command_id_at(app, 38, 2), "files.treeRow") << "the whole line";
  EXPECT_EQ(command_id_at(app, 3, 5), "files.treeBackground");

  // Runs the command registered at the cell, settles the worker, and draws again so the next hit
  // test sees fresh regions.
  auto click = [&](std::uint16_t x, std::uint16_t y) {
    auto hit = app.hit_registry.hit_test(x, y);
    ASSERT_TRUE(hit);
    const auto& c = std::get<click::Command>(*hit);
    ASSERT_TRUE(run_any_command(app, c.command.id, c.command.args)) << c.command.id;
    s.settle();
    draw_tree(s, 40, 8);
  };
  click(2, 2);  // file.txt: selected and previewed
  ASSERT_TRUE(app.files.preview.content);
  EXPECT_EQ(app.files.preview.content->file_path, "file.txt");
  click(2, 1);  // dir: opened
  EXPECT_EQ(screen(s.draw(40, 8, filesfix::render_tree))[2], framed("    inner.txt", 39));
  // Row 6 is below the two entries: the selection becomes entries().size(), which stands for none,
  // and the preview is kept.
  click(2, 6);  // below the rows: nothing selected, the preview stays
  EXPECT_EQ(app.files.tree.selected(), app.files.tree.entries().size());
  EXPECT_TRUE(app.files.preview.content);
  // Collapsing leaves only the two top-level entries, with the selection back on the first.
  click(34, 0);  // collapse all
  EXPECT_EQ(app.files.tree.entries().size(), 2u);
  EXPECT_EQ(app.files.tree.selected(), 0u);
  const Generation before = app.git.status_slot.generation;
  // Refresh asks for exactly one new status.
  click(30, 0);  // refresh: the tree and the status
  EXPECT_EQ(app.git.status_slot.generation, before + 1);
  click(1, 0);  // New File: nothing yet, and nothing breaks
}

TEST(FileTreePanel, HoverMarksTheRowAndTheButtonUnderThePointer) {
  Scene s;
  s.repo.write("a.txt", "a\n");
  s.repo.write("b.txt", "b\n");
  App& app = s.open();
  const Theme th = Theme::dark();
  app.mouse.pos = std::make_pair(std::uint16_t{5}, std::uint16_t{2});
  tui::Buffer buf = draw_tree(s, 40, 6);
  // Row 2 is the second entry, under the pointer; row 1 is the selected first entry.
  EXPECT_EQ(buf.cell(20, 2)->bg, th.hover_bg);
  EXPECT_EQ(buf.cell(20, 1)->bg, th.selection.bg) << "the selected row keeps its colour";
  EXPECT_EQ(buf.cell(1, 0)->bg, th.bar_bg);
  app.mouse.pos = std::make_pair(std::uint16_t{1}, std::uint16_t{0});
  buf = draw_tree(s, 40, 6);
  // The pointer is now on the New File button; column 15 is on New Folder, which keeps the bar
  // colour.
  EXPECT_EQ(buf.cell(1, 0)->bg, th.button_hover_bg);
  EXPECT_EQ(buf.cell(15, 0)->bg, th.bar_bg);
}

TEST(FileTreePanel, AnEmptyTreeSaysSoAndTinyAreasDrawWhatFits) {
  // No repository is initialised, so the tree has no entries.
  Scene s(gitfix::TempRepo::Options{.init = false});
  App& app = s.open();
  tui::Buffer buf = draw_tree(s, 20, 4);
  EXPECT_EQ(screen(buf)[1], framed("(empty)", 19));
  EXPECT_EQ(buf.cell(0, 1)->fg, Theme::dark().muted);
  EXPECT_EQ(command_id_at(app, 2, 1), "") << "no rows, no row regions";

  s.repo.write("some/deeply/nested/file.txt", "x\n");
  s.repo.write("b.txt", "x\n");
  // The rebuild picks up the new files; each loop turn expands entry i and rebuilds, opening some,
  // deeply and nested one after the other.
  app.files.tree.rebuild();
  for (int i = 0; i < 3; ++i) {
    app.files.tree.toggle_expand(static_cast<std::size_t>(i));
    app.files.tree.rebuild();
  }
  // Includes zero and one-column sizes.
  const std::pair<std::uint16_t, std::uint16_t> sizes[] = {{0, 0}, {1, 1}, {1, 5}, {2, 5}, {5, 1}, {5, 2}, {3, 9}};
  for (auto [w, h] : sizes) {
    buf = draw_tree(s, w, h);  // must not crash or draw outside
    EXPECT_EQ(buf.area().width, w);
  }
  // Rows deeper than the panel is wide lose their names, not the border.
  const Rows narrow = screen(draw_tree(s, 9, 6));
  // Width 9 leaves 8 columns before the border. A folder at depth d is indented 2d and a file 2d +
  // 2, as "    main.cpp" and "  new.txt" show above. So nested, at depth 2, keeps only "ne" after
  // its 4 columns and "▾ ", and the file at depth 3 has all 8 columns taken by its indent.
  EXPECT_EQ(narrow[3], "    ▾ ne│");
  EXPECT_EQ(narrow[4], "        │");
}

}  // namespace
}  // namespace quor::ui::file_tree_panel
