// Drawing of the file operations: the editor's lines among the tree's rows (placed by index
// arithmetic), the error line, the context menu kept on screen with its regions, and the
// delete prompt in both languages.
#include <gtest/gtest.h>

#include <string>

#include "files_scene.h"
#include "ui/files/context_menu_panel.h"
#include "ui/files/file_tree_panel.h"
#include "ui/files/tree_edit_view.h"
#include "ui/screen.h"

namespace quor::ui {
namespace {

using filesfix::framed;
using filesfix::Rows;
using filesfix::Scene;
using filesfix::screen;
using tree_edit_view::EditPlacement;

TEST(EditPlacement, MapsDisplayLinesToRowsAroundTheEditor) {
  struct Case {
    std::optional<EditPlacement> p;
    std::size_t rows;
    std::vector<std::string> want;  // what each display line shows: a row index or "E0"/"E1"
  };
  const Case cases[] = {
      {std::nullopt, 3, {"0", "1", "2"}},
      {EditPlacement{0, 1, 0, 0}, 2, {"E0", "0", "1"}},             // create at the root
      {EditPlacement{2, 2, 0, 1}, 3, {"0", "1", "E0", "E1", "2"}},  // create under row 1, with error
      {EditPlacement{1, 1, 1, 0}, 3, {"0", "E0", "2"}},             // rename of row 1
      {EditPlacement{0, 2, 0, 0}, 0, {"E0", "E1"}},                 // empty tree
  };
  for (const Case& c : cases) {
    ASSERT_EQ(tree_edit_view::display_count(c.rows, c.p), c.want.size());
    for (std::size_t line = 0; line < c.want.size(); ++line) {
      auto got = tree_edit_view::line_content(line, c.p);
      const std::string s = got.row ? std::to_string(*got.row) : "E" + std::to_string(got.edit_line);
      EXPECT_EQ(s, c.want[line]) << "line " << line;
      if (got.row && *got.row < c.rows) { EXPECT_EQ(tree_edit_view::line_of_row(*got.row, c.p), line); }
    }
  }
}

struct EditScene : Scene {
  explicit EditScene(i18n::Lang lang = i18n::Lang::English) : Scene({}, lang) {
    repo.write("src/ui/v.cpp", "v\n");
    repo.write("src/main.cpp", "m\n");
    repo.write("zz.txt", "z\n");
    repo.commit_all("first");
    open();
    app->files.tree.toggle_expand(0);  // src
    app->files.refresh_file_tree();
    settle();
  }
  Rows tree(std::uint16_t w = 30, std::uint16_t h = 8) { return screen(draw(w, h, filesfix::render_tree)); }
};

TEST(TreeEditView, CreateRowGoesUnderItsFolderAndTheErrorLinePushesRowsDown) {
  EditScene s;
  App& app = *s.app;
  // src (row 0, expanded) selected: the editor is its first child line, at depth 1.
  app.files.tree.select(0);
  app.files.begin_create(true);
  const Rows first = s.tree();
  EXPECT_EQ(Rows(first.begin() + 1, first.begin() + 6),
            (Rows{framed("▾ src", 29), framed("  ▸  New folder name…", 29), framed("  ▸ ui", 29),
                  framed("    main.cpp", 29), framed("  zz.txt", 29)}));

  app.files.tree_edit.buffer = "ui";
  app.files.tree_edit.cursor = 1;
  app.files.tree_edit.error = TreeEditError{i18n::EditError::Exists, "ui"};
  const Rows rows = s.tree();
  EXPECT_EQ(rows[2], framed("  ▸ ui", 29));
  EXPECT_EQ(rows[3], framed("  ✖ `ui` already exists", 29));
  EXPECT_EQ(rows[4], framed("  ▸ ui", 29));  // the tree's own row, one line down
  // The character at the cursor is drawn reversed.
  tui::Buffer buf = s.draw(30, 8, filesfix::render_tree);
  const auto* at_cursor = buf.cell(filesfix::col_of(buf, 2, "ui") + 1, 2);
  EXPECT_TRUE(tui::has(at_cursor->style().add, tui::Modifier::Reversed));
  EXPECT_EQ(at_cursor->style().bg, app.theme.marked_bg);
}

// The error under the editor is never cut at the sidebar's edge: it wraps, by display
// width (Chinese takes two columns a character), and the rows below move down by as many
// lines as it takes.
TEST(TreeEditView, ALongErrorWrapsOverAsManyLinesAsItNeedsAndPushesTheRowsDown) {
  struct Case {
    i18n::Lang lang;
    TreeEditError error;
    std::uint16_t width;  // of the sidebar, border included
    Rows want;            // the error's lines
  };
  const Case cases[] = {
      {i18n::Lang::English,
       {i18n::EditError::Exists, "notes-for-later.md"},
       30,
       {"  ✖ `notes-for-later.md`", "    already exists"}},
      // A word longer than the line is cut inside it and continues below.
      {i18n::Lang::English,
       {i18n::EditError::Exists, "a-rather-long-file-name-for-this-sidebar.txt"},
       30,
       {"  ✖ `a-rather-long-file-name-", "    for-this-sidebar.txt`", "    already exists"}},
      {i18n::Lang::English,
       {i18n::EditError::ForbiddenChar, {}},
       30,
       {"  ✖ Name cannot contain `/`,", R"(    `\`, or control chars)"}},
      {i18n::Lang::Chinese,
       {i18n::EditError::ForbiddenChar, {}},
       22,
       {"  ✖ 名字不能包含", R"(    `/`、`\`)", "    或控制字符"}},
      {i18n::Lang::Chinese, {i18n::EditError::Exists, "笔记.md"}, 16, {"  ✖ `笔记.md`", "    已存在"}},
      // Too narrow to indent: the text is only cut into lines.
      {i18n::Lang::English, {i18n::EditError::Exists, "ab"}, 9, {"  ✖ `ab`", "already", "exists"}},
  };
  for (const Case& c : cases) {
    EditScene s(c.lang);
    App& app = *s.app;
    app.files.tree.select(0);  // src, expanded: the editor is its first child line
    app.files.begin_create(false);
    app.files.tree_edit.error = c.error;
    const std::uint16_t inner = c.width - 1;
    const std::size_t n = c.want.size();
    EXPECT_EQ(tree_edit_view::error_lines(app.files.tree_edit, inner), c.want) << c.error.name;
    const Rows rows = s.tree(c.width, 12);
    ASSERT_GE(rows.size(), 4 + n);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(rows[3 + i], framed(c.want[i], inner)) << c.error.name;
    // The tree's next row (the folder src/ui) right under the error's last line.
    EXPECT_EQ(rows[3 + n], framed("  ▸ ui", inner)) << c.error.name;
    // Each of the error's lines is on the error background up to the sidebar's edge.
    tui::Buffer buf = s.draw(c.width, 12, filesfix::render_tree);
    for (std::size_t i = 0; i < n; ++i)
      EXPECT_EQ(buf.cell(inner - 1, static_cast<std::uint16_t>(3 + i))->style().bg, app.theme.danger_bg) << i;
  }
}

TEST(TreeEditView, RenameRowReplacesItsRow) {
  EditScene s;
  App& app = *s.app;
  app.files.tree.select(3);  // zz.txt
  app.files.begin_rename();
  const Rows rows = s.tree();
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[4], framed("  zz.txt", 29));
  EXPECT_EQ(rows[5], framed("", 29));  // no extra line: the edit row is drawn in the row's place
}

TEST(TreeEditView, ALongNameScrollsSoTheCursorStaysInView) {
  EditScene s;
  App& app = *s.app;
  app.files.tree.select(3);
  app.files.begin_rename();
  std::string name;
  for (char c = 'a'; c <= 'z'; ++c) name += std::string(2, c);  // "aabb...zz", 52 columns
  app.files.tree_edit.buffer = name;
  struct Case {
    std::size_t cursor;
    std::string shown;  // the row's text from the name on
  };
  const Case cases[] = {
      {name.size(), name.substr(name.size() - 24) + " "},  // at the end: the tail and the cursor cell
      {0, name.substr(0, 25)},                             // at the start: the head
      {30, name.substr(7, 24)},                            // in the middle: just enough left out
  };
  for (const Case& c : cases) {
    app.files.tree_edit.cursor = c.cursor;
    tui::Buffer buf = s.draw(30, 8, filesfix::render_tree);
    const std::string row = buf.row_text(4);
    const auto at = row.find(c.shown.substr(0, 4));
    ASSERT_NE(at, std::string::npos) << row;
    EXPECT_EQ(row.substr(at, c.shown.size()), c.shown) << c.cursor;
    // The cursor cell is on screen, reversed.
    bool cursor_seen = false;
    for (std::uint16_t x = 0; x < 30; ++x)
      cursor_seen |= tui::has(buf.cell(x, 4)->style().add, tui::Modifier::Reversed);
    EXPECT_TRUE(cursor_seen) << c.cursor << ": " << row;
  }
}

TEST(ContextMenuPanel, StaysOnScreenAndRegistersItsItemsOverACloseRegion) {
  EditScene s;
  App& app = *s.app;
  app.files.context_menu.open(99, 3, ContextMenuTarget{"zz.txt", false});
  const tui::Rect r = context_menu_panel::menu_rect(app.files.context_menu, tui::Rect{0, 0, 100, 20});
  // The widest label ("Reveal in file manager", 22) + 6, items + 2; moved left to fit.
  EXPECT_EQ(r, (tui::Rect{72, 3, 28, 7}));
  tui::Buffer buf = s.draw(100, 20, [](tui::Frame& f, App& a, tui::Rect) { ui::render(f, a, {}); });
  const std::string line = buf.row_text(4);
  EXPECT_EQ(line.substr(line.find("│  New")), "│  New File                │");
  EXPECT_EQ(filesfix::command_id_at(app, 80, 4), "files.contextMenuItem");
  EXPECT_EQ(filesfix::command_id_at(app, 80, 3), "files.closeContextMenu");  // the border
  EXPECT_EQ(filesfix::command_id_at(app, 5, 5), "files.closeContextMenu");   // a tree row under it
  // The keyboard position is bold on the selected-row background.
  EXPECT_EQ(buf.cell(75, 4)->style().bg, app.theme.marked_bg);
  EXPECT_TRUE(tui::has(buf.cell(75, 4)->style().add, tui::Modifier::Bold));
  EXPECT_EQ(buf.cell(75, 5)->style().bg, app.theme.bar_bg);
}

TEST(DeletePrompt, TheStatusLineShowsTheBadgeAndThePromptInEitherLanguage) {
  struct Case {
    i18n::Lang lang;
    bool permanent;
    std::string want;
  };
  const Case cases[] = {
      {i18n::Lang::English, false, " ♻ TRASH   ⚠ Move folder `src` to Trash? (y / Esc)"},
      {i18n::Lang::English, true, " ⚠ DELETE   ⚠ Permanently delete folder `src`? (cannot be undone) (y / Esc)"},
      {i18n::Lang::Chinese, false, " ♻ 回收站   ⚠ 把文件夹 `src` 移到回收站？(y / Esc)"},
      {i18n::Lang::Chinese, true, " ⚠ 删除   ⚠ 永久删除文件夹 `src`？(不可恢复) (y / Esc)"},
  };
  for (const Case& c : cases) {
    Scene s({}, c.lang);
    s.repo.write("src/a.txt", "a\n");
    s.repo.commit_all("first");
    App& app = s.open();
    app.files.prompt_tree_delete(app.root() / "src", true, c.permanent);
    tui::Buffer buf = s.draw(120, 10, [](tui::Frame& f, App& a, tui::Rect) { ui::render(f, a, {}); });
    const std::string line = filesfix::rtrim(buf.row_text(9));
    EXPECT_EQ(line, c.want);
  }
}

}  // namespace
}  // namespace quor::ui
