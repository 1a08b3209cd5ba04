// Selecting diff lines with the mouse through the real event dispatch: a press on a line and a
// drag select the rows crossed (as V and j would), the wheel still scrolls, the release keeps the
// selection, and s stages just those lines, in both layouts.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "input/modes.h"
#include "tui/buffer.h"
#include "ui/screen.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using term::MouseButton;
using term::MouseEvent;
using term::MouseKind;

std::string lines(int from, int to, int changed_from = 0, int changed_to = -1) {
  std::string s;
  for (int i = from; i <= to; ++i) s += (i >= changed_from && i <= changed_to ? "X" : "l") + std::to_string(i) + "\n";
  return s;
}

struct DragCase {
  bool side_by_side;
  const char* press_on;  // the text of the row pressed, and of the row the drag ends on
  const char* drag_to;
  std::string index_after;
};

class DiffDrag : public ::testing::TestWithParam<DragCase> {
 protected:
  void SetUp() override {
    repo.write("f.txt", lines(1, 12));
    repo.commit_all("base");
    repo.write("f.txt", lines(1, 12, 3, 5));  // one hunk: -l3 -l4 -l5 +X3 +X4 +X5
    app.emplace(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    ASSERT_TRUE(appfix::settle(*app));
    app->set_active_tab(Tab::Git);
    app->git.diff.side_by_side = GetParam().side_by_side;
    app->git.select_file("f.txt", false);
    ASSERT_TRUE(appfix::settle(*app));
    draw();
  }
  void draw() {
    buf.emplace(tui::Rect{0, 0, 160, 30});
    tui::Frame frame(*buf);
    ui::render(frame, *app, {});
  }
  // The first cell of `text` in the main panel (right of the sidebar).
  std::pair<std::uint16_t, std::uint16_t> cell_of(std::string_view text) {
    for (std::uint16_t y = 0; y < buf->area().height; ++y) {
      for (std::uint16_t x = app->layout.main.x; x + text.size() <= buf->area().width; ++x) {
        std::string here;
        for (std::uint16_t i = 0; i < text.size(); ++i) here += buf->cell(static_cast<std::uint16_t>(x + i), y)->symbol;
        if (here == text) return {x, y};
      }
    }
    ADD_FAILURE() << "no \"" << text << "\" on the screen";
    return {0, 0};
  }
  void mouse(MouseKind kind, std::pair<std::uint16_t, std::uint16_t> at) {
    clock.advance(500ms);
    input::EventBatch b(*app);
    input::handle_event(MouseEvent{kind, MouseButton::Left, at.first, at.second, {}}, *app, {160});
    b.finish(*app);
  }

  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  std::optional<App> app;
  std::optional<tui::Buffer> buf;
};

TEST_P(DiffDrag, ADragSelectsTheLinesItCrossesAndSStagesThem) {
  const DragCase& c = GetParam();
  const auto from = cell_of(c.press_on);
  mouse(MouseKind::Down, from);
  EXPECT_TRUE(app->focus_main) << "the press gives the diff the focus";
  const std::size_t pressed_row = app->git.cursor.row;
  mouse(MouseKind::Drag, {static_cast<std::uint16_t>(from.first + 4), from.second});
  EXPECT_FALSE(app->git.cursor.anchor) << "a move within the pressed row is still a click";

  mouse(MouseKind::Drag, cell_of(c.drag_to));
  ASSERT_TRUE(app->git.cursor.anchor);
  EXPECT_EQ(*app->git.cursor.anchor, pressed_row);
  const std::size_t dragged_to = app->git.cursor.row;
  EXPECT_GT(dragged_to, pressed_row);

  // The wheel scrolls and leaves the selection as it is.
  clock.advance(500ms);
  input::handle_event(MouseEvent{MouseKind::ScrollDown, MouseButton::None, from.first, from.second, {}}, *app, {160});
  EXPECT_EQ(app->git.diff.scroll, 3u);
  app->git.diff.scroll = 0;
  mouse(MouseKind::Up, cell_of(c.drag_to));
  ASSERT_TRUE(app->git.cursor.anchor) << "the release keeps the selection";
  EXPECT_EQ(app->git.cursor.row, dragged_to);

  clock.advance(500ms);
  input::EventBatch b(*app);
  input::handle_event(term::KeyEvent::character(U's'), *app, {160});
  b.finish(*app);
  ASSERT_TRUE(appfix::settle(*app));
  EXPECT_EQ(repo.git("show", ":f.txt"), c.index_after);
  EXPECT_EQ(repo.read("f.txt"), lines(1, 12, 3, 5)) << "the working file is left alone";
}

INSTANTIATE_TEST_SUITE_P(Layouts, DiffDrag,
                         ::testing::Values(
                             // Unified rows: -l3 -l4 -l5 +X3 +X4 +X5; from -l4 down to +X3.
                             DragCase{false, "l4", "X3", lines(1, 3) + "X3\n" + lines(6, 12)},
                             // Side by side rows: l3|X3 l4|X4 l5|X5; from the first to the second (the -l5 left stays
                             // before the added lines, as in an edited hunk).
                             DragCase{true, "l3", "l4", lines(1, 2) + "l5\nX3\nX4\n" + lines(6, 12)}),
                         [](const auto& info) {
                           return std::string(info.param.side_by_side ? "SideBySide" : "Unified");
                         });

}  // namespace
}  // namespace quor
