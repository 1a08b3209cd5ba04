// The Files tab's keys, wheel and body, through its row of the tab table.
#include "ui/files/files_view.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app/files/files_tasks.h"
#include "files_scene.h"
#include "ui/screen.h"
#include "ui/tabs.h"

namespace quor::ui::files_view {
namespace {

using filesfix::Rows;
using filesfix::Scene;
using filesfix::screen;
using term::KeyCode;
using term::KeyEvent;
using term::Mods;

// A key for the focused panel, through the tab's action table; true when a row ran.
bool handle_key(const KeyEvent& k, App& app) {
  return key(app.files, k, app.focus_main ? Side::Main : Side::Sidebar) == Ran::Done;
}

std::string selected(const App& app) {
  auto p = app.files.tree.selected_path();
  return p ? p->string() : "<none>";
}

std::string previewed(const App& app) {
  return app.files.preview.content ? app.files.preview.content->file_path : "<none>";
}

// A tree of a folder and twelve files, the first file previewed with 100 long lines.
struct Sample {
  Scene s;
  App* app = nullptr;

  Sample() {
    s.repo.write("dir/inner.txt", "i\n");
    std::string text;
    for (int i = 0; i < 100; ++i) text += std::string(100, 'a' + i % 26) + "\n";
    s.repo.write("f00.txt", text);
    for (int i = 1; i < 12; ++i) s.repo.write("f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt", "x\n");
    s.repo.commit_all("first");
    app = &s.open();
  }
  bool key(KeyEvent k) {
    const bool used = handle_key(k, *app);
    s.settle();
    return used;
  }
};

TEST(FilesTabKeys, TheSidebarMovesTheSelectionAndThePreviewFollows) {
  Sample t;
  App& app = *t.app;
  EXPECT_TRUE(t.key(KeyEvent::character('j')));
  EXPECT_EQ(selected(app), "f00.txt");
  EXPECT_EQ(previewed(app), "f00.txt");
  t.key(KeyEvent::key(KeyCode::Down));
  t.key(KeyEvent::character('n', Mods::Control));
  EXPECT_EQ(previewed(app), "f02.txt");
  t.key(KeyEvent::key(KeyCode::PageDown));
  EXPECT_EQ(selected(app), "f11.txt") << "stops at the last row";
  t.key(KeyEvent::key(KeyCode::PageUp));
  EXPECT_EQ(selected(app), "f01.txt");
  t.key(KeyEvent::character('k'));
  t.key(KeyEvent::key(KeyCode::Up));
  EXPECT_EQ(selected(app), "dir");
  EXPECT_EQ(previewed(app), "f00.txt") << "a folder leaves the preview as it was";

  EXPECT_TRUE(t.key(KeyEvent::key(KeyCode::Enter)));
  EXPECT_EQ(app.files.tree.entries().at(1).path, "dir/inner.txt");
  EXPECT_EQ(selected(app), "dir");
  t.key(KeyEvent::key(KeyCode::Enter));
  EXPECT_EQ(app.files.tree.entries().at(1).path, "f00.txt");

  // r lists the tree again and asks for the status.
  t.s.repo.write("aaa.txt", "new\n");
  const Generation status = app.git.status_slot.generation;
  EXPECT_TRUE(t.key(KeyEvent::character('r')));
  EXPECT_EQ(app.files.tree.entries().at(1).path, "aaa.txt");
  EXPECT_EQ(selected(app), "dir");
  EXPECT_GT(app.git.status_slot.generation, status);
  EXPECT_EQ(app.files.tree.entries().at(1).git_status, U'U');
}

TEST(FilesTabKeys, WithThePreviewFocusedTheKeysAndTheWheelScrollIt) {
  Sample t;
  App& app = *t.app;
  t.key(KeyEvent::character('j'));
  app.focus_main = true;
  PreviewState& p = app.files.preview;
  t.key(KeyEvent::character('j'));
  t.key(KeyEvent::key(KeyCode::PageDown));
  EXPECT_EQ(p.scroll, 21u);
  t.key(KeyEvent::key(KeyCode::PageUp));
  t.key(KeyEvent::key(KeyCode::PageUp));
  EXPECT_EQ(p.scroll, 0u) << "never below 0";
  t.key(KeyEvent::key(KeyCode::Right));
  t.key(KeyEvent::key(KeyCode::Right, Mods::Shift));
  EXPECT_EQ(p.hscroll, 11u);
  t.key(KeyEvent::key(KeyCode::Left));
  EXPECT_EQ(p.hscroll, 10u);
  t.key(KeyEvent::key(KeyCode::End));
  EXPECT_EQ(p.hscroll, std::numeric_limits<std::size_t>::max());
  tui::Buffer buf(tui::Rect{0, 0, 120, 30});
  tui::Frame frame(buf);
  quor::ui::render(frame, app, {});
  EXPECT_EQ(p.hscroll, 100u - p.text_area->width) << "End is clamped when drawn";
  t.key(KeyEvent::key(KeyCode::Home));
  EXPECT_EQ(p.hscroll, 0u);
  EXPECT_EQ(selected(app), "f00.txt") << "the tree did not move";

  const TabView& view = tab_view(quor::Tab::Files);
  view.scroll(app, Side::Main, 3);
  EXPECT_EQ(p.scroll, 3u);
  view.hscroll(app, Side::Main, 100, 3);
  EXPECT_EQ(p.hscroll, 3u);
  view.hscroll(app, Side::Sidebar, 5, 3);
  EXPECT_EQ(p.hscroll, 3u);

  // e on a file asks for the editor; the file operations' keys act on the tree with either
  // panel focused.
  EXPECT_TRUE(t.key(KeyEvent::character('e')));
  EXPECT_EQ(app.pending_editor_path, app.root() / "f00.txt");
  for (KeyEvent k : {KeyEvent::character('d'), KeyEvent::character('D'), KeyEvent::key(KeyCode::Delete),
                     KeyEvent::key(KeyCode::Backspace)}) {
    EXPECT_TRUE(handle_key(k, app));
    EXPECT_TRUE(app.files.tree_delete_pending);
    app.files.tree_delete_pending.reset();
  }
  EXPECT_TRUE(handle_key(KeyEvent::function(2), app));
  EXPECT_TRUE(app.files.tree_edit.active);
}

// A line of 100,000 bytes scrolls to its end, past the 16 KiB the preview keeps: the columns
// past the cut come from windows read from the file, and only those are held.
TEST(FilesTabKeys, ALongLineScrollsToItsEnd) {
  Scene s;
  std::string line(100'000, ' ');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('a' + i % 26);
  line.replace(line.size() - 7, 7, "THE-END");
  s.repo.write("long.txt", "first\n" + line + "\nlast\n");
  s.repo.commit_all("first");
  App& app = s.open();
  handle_key(KeyEvent::character('j'), app);
  s.settle();
  ASSERT_EQ(previewed(app), "long.txt");
  app.focus_main = true;
  // The row of the long line, from the preview's first text column, as drawn now.
  auto shown = [&] {
    const tui::Buffer buf = s.draw(120, 20, [](tui::Frame& f, App& a, tui::Rect) { quor::ui::render(f, a, {}); });
    s.settle();  // the windows the frame asked for
    const tui::Buffer again = s.draw(120, 20, [](tui::Frame& f, App& a, tui::Rect) { quor::ui::render(f, a, {}); });
    const tui::Rect text = *app.files.preview.text_area;
    std::string row;
    for (std::uint16_t x = text.x; x < text.x + text.width; ++x) row += again.cell(x, text.y + 1)->symbol;
    return row;
  };
  (void)shown();
  const std::size_t width = app.files.preview.text_area->width;

  handle_key(KeyEvent::key(KeyCode::End), app);
  EXPECT_EQ(filesfix::rtrim(shown()), line.substr(line.size() - width)) << "the last characters, at the right edge";
  EXPECT_EQ(app.files.preview.hscroll, line.size() - width);

  // Anywhere past the cut, a column is a byte of the line.
  app.files.preview.hscroll = 60'000;
  EXPECT_EQ(shown(), line.substr(60'000, width));
  handle_key(KeyEvent::key(KeyCode::Left), app);
  EXPECT_EQ(shown(), line.substr(59'999, width));

  // Bounded: the preview holds the first 16 KiB and one window of the line.
  EXPECT_LE(app.files.preview.content->lines[1].size(), 16'384u + 3);
  ASSERT_EQ(app.files.preview.windows.size(), 1u);
  EXPECT_LE(app.files.preview.windows[0].piece.text.size(), tasks::kLineWindowBytes + 4);
}

// The lit row and the preview agree: a folder selected (the first row at the start, or after
// a file) is named as one, not "Select a file to preview" and not the file shown before.
TEST(FilesTabBody, AFolderSelectedIsNamedInThePreview) {
  Sample t;
  App& app = *t.app;
  auto frame_text = [&] {
    tui::Buffer buf(tui::Rect{0, 0, 100, 12});
    tui::Frame frame(buf);
    quor::ui::render(frame, app, {});
    std::string all;
    for (const std::string& r : screen(buf)) all += r + "\n";
    return all;
  };
  ASSERT_EQ(selected(app), "dir");
  std::string all = frame_text();
  EXPECT_NE(all.find("dir/ is a folder: Enter opens or closes it"), std::string::npos) << all;
  EXPECT_EQ(all.find("Select a file to preview"), std::string::npos) << all;
  t.key(KeyEvent::character('j'));
  ASSERT_EQ(previewed(app), "f00.txt");
  t.key(KeyEvent::character('k'));
  all = frame_text();
  EXPECT_NE(all.find("dir/ is a folder"), std::string::npos) << all;
  EXPECT_EQ(all.find("aaaa"), std::string::npos) << "the file shown before is gone: " << all;
}

TEST(FilesTabBody, TheFrameShowsTheTreeBesideThePreview) {
  Sample t;
  App& app = *t.app;
  t.key(KeyEvent::character('j'));
  tui::Buffer buf(tui::Rect{0, 0, 80, 12});
  tui::Frame frame(buf);
  quor::ui::render(frame, app, {});
  const Rows rows = screen(buf);
  ASSERT_GE(rows.size(), 6u);
  EXPECT_EQ(rows[2].rfind(" +   ⊞   ↻   ⊟", 0), 0u) << rows[2];
  EXPECT_NE(rows[2].find("│ f00.txt"), std::string::npos) << rows[2];
  EXPECT_NE(rows[3].find("▸ dir"), std::string::npos);
  EXPECT_NE(rows[4].find("f00.txt"), std::string::npos);
  EXPECT_NE(rows[4].find("    1 aaaa"), std::string::npos);
}

}  // namespace
}  // namespace quor::ui::files_view
