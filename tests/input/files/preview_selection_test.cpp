// Selecting preview text with the mouse: character classes, columns to bytes, words, the
// selected text, the press / drag / release machine with its multi-clicks, and a selection
// kept across a reload.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "appfix/app_fixture.h"
#include "files/preview.h"
#include "input/preview_selection.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using term::MouseButton;
using term::MouseEvent;
using term::MouseKind;

TEST(PreviewSelectionText, CharacterClassesColumnsAndWords) {
  EXPECT_EQ(char_class(U'a'), CharClass::Word);
  EXPECT_EQ(char_class(U'_'), CharClass::Word);
  EXPECT_EQ(char_class(U'7'), CharClass::Word);
  EXPECT_EQ(char_class(U'é'), CharClass::Word);
  EXPECT_EQ(char_class(U'中'), CharClass::Word);
  EXPECT_EQ(char_class(U' '), CharClass::Space);
  EXPECT_EQ(char_class(U'\t'), CharClass::Space);
  EXPECT_EQ(char_class(0x3000), CharClass::Space);  // ideographic space
  EXPECT_EQ(char_class(U'('), CharClass::Other);

  // "a中b": the wide character covers columns 1 and 2.
  const std::string wide =
      "a\u4e2d"
      "b";
  struct Col {
    std::size_t col, byte;
  } cols[] = {{0, 0}, {1, 1}, {2, 1}, {3, 4}, {4, 5}, {99, 5}};
  for (const Col& c : cols) EXPECT_EQ(col_to_byte_offset(wide, c.col), c.byte) << "column " << c.col;

  const std::string line = "foo_bar(x)  y";
  struct Word {
    std::size_t byte;
    std::pair<std::size_t, std::size_t> range;
  } words[] = {{1, {0, 7}}, {7, {7, 8}}, {9, {9, 10}}, {10, {10, 12}}, {12, {12, 13}}, {13, {13, 13}}, {50, {13, 13}}};
  for (const Word& w : words) EXPECT_EQ(word_at_byte(line, w.byte), w.range) << "byte " << w.byte;
  EXPECT_EQ(word_at_byte(wide, 2), (std::pair<std::size_t, std::size_t>{0, 5})) << "inside a character";
}

TEST(PreviewSelectionText, SelectedTextIsNormalisedAndClampedToTheLines) {
  const std::vector<std::string> lines{"line zero", "line one", "line two", "line three"};
  EXPECT_EQ(collect_selected_text(lines, {3, 5}, {1, 2}), "ne one\nline two\nline ");
  EXPECT_EQ(collect_selected_text(lines, {1, 2}, {3, 5}), "ne one\nline two\nline ");
  EXPECT_EQ(collect_selected_text(lines, {2, 99}, {9, 4}), "\nline three");
  EXPECT_EQ(collect_selected_text({}, {0, 0}, {1, 1}), "");
}

// An App whose preview shows `lines` with its text drawn from (10, 5).
class Selecting : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<App>(Theme::dark(), AppOptions{dir, clock.fn()});
    show("alpha beta\nfoo_bar(x)\ngamma\n");
    PreviewState& p = app->files.preview;
    p.inner = tui::Rect{8, 3, 40, 10};
    p.text_area = tui::Rect{10, 5, 38, 8};
  }
  // Writes `text` to f.txt and shows it as the files worker would read it: a copy comes from
  // the file.
  void show(std::string_view text) {
    { std::ofstream(dir / "f.txt", std::ios::binary) << text; }
    auto c = files::load_preview(dir, "f.txt");
    ASSERT_TRUE(c.ok());
    quor::PreviewContent shown;
    static_cast<files::PreviewContent&>(shown) = std::move(c).value();
    app->files.preview.content = std::move(shown);
    app->files.preview.path = "f.txt";
  }
  bool mouse(MouseKind kind, std::uint16_t col, std::uint16_t row) {
    return input::handle_preview_selection(*app, MouseEvent{kind, MouseButton::Left, col, row, {}});
  }
  const PreviewSelection& sel() const { return app->files.preview.selection; }

  appfix::Isolated env;
  std::filesystem::path dir = env.home();
  appfix::ManualClock clock;
  std::unique_ptr<App> app;
};

TEST_F(Selecting, ADragSelectsAndItsReleaseSendsTheTextAClickAloneSendsNothing) {
  EXPECT_FALSE(mouse(MouseKind::Down, 2, 2)) << "outside the preview";
  EXPECT_TRUE(mouse(MouseKind::Down, 12, 7));  // line 2, column 2
  EXPECT_TRUE(mouse(MouseKind::Up, 12, 7));
  EXPECT_FALSE(app->pending_clipboard);
  EXPECT_EQ(sel().selection_state, SelectionState::Done);

  clock.advance(1s);
  EXPECT_TRUE(mouse(MouseKind::Down, 15, 7));  // "gamma" byte 5 (the end)
  EXPECT_TRUE(mouse(MouseKind::Drag, 16, 5));  // up to line 0 byte 6
  EXPECT_EQ(sel().selection_state, SelectionState::Dragging);
  EXPECT_TRUE(mouse(MouseKind::Up, 16, 5));
  ASSERT_TRUE(app->pending_clipboard);
  EXPECT_EQ(*app->pending_clipboard, "beta\nfoo_bar(x)\ngamma");
  EXPECT_EQ(sel().range_on_line(1, 10), (std::pair<std::size_t, std::size_t>{0, 10}));
  EXPECT_FALSE(mouse(MouseKind::Drag, 16, 6)) << "no drag once released";
}

TEST_F(Selecting, QuickPressesOnOneCellSelectTheWordThenTheLine) {
  const std::uint16_t col = 11, row = 6;  // line 1 byte 1, inside foo_bar
  struct Step {
    std::chrono::milliseconds after;
    std::pair<std::size_t, std::size_t> range;
  } steps[] = {{0ms, {1, 1}}, {100ms, {0, 7}}, {100ms, {0, 10}}, {100ms, {0, 10}}, {400ms, {1, 1}}};
  for (const Step& s : steps) {
    clock.advance(s.after);
    mouse(MouseKind::Down, col, row);
    mouse(MouseKind::Up, col, row);
    const auto [a, b] = sel().ordered();
    EXPECT_EQ((std::pair{a.byte, b.byte}), s.range);
  }
}

// The clipboard gets the file's text, not the drawn one: a tab stays a tab and an escape
// byte is not its picture; a file that changed since it was shown copies nothing and says so.
TEST_F(Selecting, ATripleClickCopiesTheFilesOwnBytes) {
  show("x\ty\x1b[0m\r\nnext\n");
  auto triple_click = [&] {
    for (int i = 0; i < 3; ++i) {
      clock.advance(50ms);
      mouse(MouseKind::Down, 10, 5);
      mouse(MouseKind::Up, 10, 5);
    }
  };
  triple_click();
  ASSERT_TRUE(app->pending_clipboard);
  EXPECT_EQ(*app->pending_clipboard, "x\ty\x1b[0m");

  app->pending_clipboard.reset();
  { std::ofstream(dir / "f.txt", std::ios::binary) << "changed on disk\n"; }
  clock.advance(1s);
  triple_click();
  EXPECT_FALSE(app->pending_clipboard);
  ASSERT_FALSE(app->toasts.empty());
  EXPECT_EQ(app->toasts.back().message, "The file changed since it was shown: nothing copied, select again");
}

TEST_F(Selecting, AReloadOfTheSameFileKeepsTheSelectionWithinTheNewText) {
  mouse(MouseKind::Down, 10, 5);
  mouse(MouseKind::Drag, 14, 7);
  mouse(MouseKind::Up, 14, 7);  // (0,0) .. (2,4)
  // The file shrank to one line of a wide character: the end is clamped onto a boundary.
  PreviewSelection s = sel();
  clamp_selection(s, {"\u4e2d\u4e2d"});
  EXPECT_EQ(s.selection_cursor, (TextPos{0, 3}));
  EXPECT_EQ(s.selection_state, SelectionState::Done);
  clamp_selection(s, {});
  EXPECT_EQ(s.selection_state, SelectionState::None);
  app->files.preview.reset_view();
  EXPECT_FALSE(app->files.preview.selection.active()) << "another file: no selection";
}

}  // namespace
}  // namespace quor
