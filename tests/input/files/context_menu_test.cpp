// The tree's right-click menu on a real repository: its items and wrapping, opening by the
// mouse on a drawn frame, and items that act on the entry that was right-clicked (found
// again by path and kind after the rows moved), or on nothing once it is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_ops_fixture.h"
#include "input/dispatch.h"
#include "tui/buffer.h"
#include "tui/terminal.h"
#include "ui/screen.h"

namespace quor {
namespace {

namespace fs = std::filesystem;
using fileops::World;
using I = ContextMenuItem;
using term::KeyCode;
using term::KeyEvent;
using term::MouseButton;
using term::MouseEvent;
using term::MouseKind;

TEST(ContextMenuState, ItemsDependOnTheTargetAndNavigationWrapsBothWays) {
  ContextMenuState m;
  m.open(4, 5, ContextMenuTarget{"a.txt", false});
  EXPECT_EQ(m.items, (std::vector<I>{I::NewFile, I::NewFolder, I::Rename, I::Delete, I::Reveal}));
  struct Step {
    int delta;
    std::size_t want;
  };
  for (const Step& s : {Step{-1, 4}, Step{1, 0}, Step{1, 1}, Step{-7, 4}, Step{11, 0}}) {
    m.navigate(s.delta);
    EXPECT_EQ(m.selected_item, s.want) << s.delta;
  }
  m.open(0, 0, std::nullopt);
  EXPECT_EQ(m.items, (std::vector<I>{I::NewFile, I::NewFolder, I::Reveal}));
  m.navigate(-1);
  EXPECT_EQ(m.items[m.selected_item], I::Reveal);
}

struct MenuWorld : World {
  tui::Buffer buf{tui::Rect{0, 0, 100, 20}};

  void draw() {
    tui::Frame frame(buf);
    buf.reset();
    ui::render(frame, *app, {});
  }
  // The screen row of a tree row: the body starts at line 2, its toolbar takes one line.
  std::uint16_t screen_row(std::string_view path) { return static_cast<std::uint16_t>(3 + row(path)); }
  void press(MouseButton b, std::uint16_t x, std::uint16_t y) {
    draw();
    input::handle_event(MouseEvent{MouseKind::Down, b, x, y, {}}, *app, {100});
  }
};

TEST(ContextMenu, RightClicksOpenItOnARowOrEmptySpaceAndCloseIt) {
  MenuWorld w;
  w.press(MouseButton::Right, 4, w.screen_row("c.txt"));
  const ContextMenuState& m = w.app->files.context_menu;
  ASSERT_TRUE(m.is_open);
  EXPECT_EQ(m.target, (ContextMenuTarget{"c.txt", false}));
  EXPECT_EQ(m.items.size(), 5u);
  w.press(MouseButton::Right, 4, w.screen_row("c.txt"));
  EXPECT_FALSE(m.is_open);

  w.press(MouseButton::Right, 4, 15);  // below the rows
  ASSERT_TRUE(m.is_open);
  EXPECT_FALSE(m.target);
  EXPECT_EQ(m.items.size(), 3u);
  w.press(MouseButton::Left, 90, 1);  // anywhere outside the menu
  EXPECT_FALSE(m.is_open);

  // With the inline editor open a right press only cancels the edit.
  w.select("c.txt");
  w.key(KeyEvent::function(2));
  w.press(MouseButton::Right, 4, w.screen_row("d.txt"));
  EXPECT_FALSE(m.is_open);
  EXPECT_FALSE(w.app->files.tree_edit.active);
}

TEST(ContextMenu, ItemsActOnTheRightClickedEntryEvenAfterTheRowsMoved) {
  MenuWorld w;
  w.select("c.txt");
  w.press(MouseButton::Right, 4, w.screen_row("d.txt"));
  w.repo.write("0.txt", "");  // a new row above shifts d.txt down
  w.reload();
  // Down three times to Delete, then Enter: a Trash prompt (never a permanent one) for d.txt.
  for (int i = 0; i < 3; ++i) w.key(KeyEvent::key(KeyCode::Down));
  w.key(KeyEvent::key(KeyCode::Enter));
  ASSERT_TRUE(w.app->files.tree_delete_pending);
  EXPECT_EQ(w.app->files.tree_delete_pending->path, w.repo.path() / "d.txt");
  EXPECT_FALSE(w.app->files.tree_delete_pending->permanent);
  w.key(KeyEvent::key(KeyCode::Esc));

  // Rename by a click on its line: the editor holds the target's name, not the selection's.
  w.press(MouseButton::Right, 4, w.screen_row("d.txt"));
  w.draw();
  std::uint16_t y = 0;
  for (; y < 20; ++y)
    if (w.buf.row_text(y).find("Rename") != std::string::npos) break;
  ASSERT_LT(y, 20) << "no Rename line";
  w.press(MouseButton::Left, 8, y);
  EXPECT_FALSE(w.app->files.context_menu.is_open);
  ASSERT_TRUE(w.app->files.tree_edit.active);
  EXPECT_EQ(w.app->files.tree_edit.buffer, "d.txt");
  EXPECT_EQ(w.app->files.tree_edit.rename_source, w.repo.path() / "d.txt");
  w.key(KeyEvent::key(KeyCode::Esc));

  // The target gone (or replaced by a folder of that name): the items do nothing.
  w.press(MouseButton::Right, 4, w.screen_row("d.txt"));
  fs::remove(w.repo.path() / "d.txt");
  fs::create_directory(w.repo.path() / "d.txt");
  w.reload();
  w.app->files.dispatch_context_menu_item(I::Rename);
  EXPECT_FALSE(w.app->files.tree_edit.active);
  EXPECT_FALSE(w.app->files.context_menu.is_open);
}

TEST(ContextMenu, KeysNavigateRunOrClose) {
  MenuWorld w;
  w.press(MouseButton::Right, 4, w.screen_row("b"));
  w.type("x");  // any other key closes without acting
  EXPECT_FALSE(w.app->files.context_menu.is_open);
  EXPECT_FALSE(w.app->files.tree_edit.active);
  EXPECT_FALSE(w.app->files.tree_delete_pending);

  // New Folder on a collapsed folder: it opens and the editor goes inside it.
  w.press(MouseButton::Right, 4, w.screen_row("b"));
  w.type("jj");
  w.type("k");
  w.key(KeyEvent::key(KeyCode::Enter));
  w.settle();
  ASSERT_TRUE(w.app->files.tree_edit.active);
  EXPECT_EQ(w.app->files.tree_edit.mode, TreeEditMode::NewFolder);
  EXPECT_EQ(w.app->files.tree_edit.parent_dir, w.repo.path() / "b");
  EXPECT_TRUE(w.app->files.tree.entries()[w.row("b")].is_expanded);
  w.key(KeyEvent::key(KeyCode::Esc));

  w.press(MouseButton::Right, 4, 15);
  w.key(KeyEvent::key(KeyCode::Up));  // wraps to Reveal
  EXPECT_EQ(w.app->files.context_menu.items[w.app->files.context_menu.selected_item], I::Reveal);
  w.key(KeyEvent::key(KeyCode::Enter));
  EXPECT_FALSE(w.app->files.context_menu.is_open);
}

}  // namespace
}  // namespace quor
