// The commit message editor's text handling: lines built on the one line input, soft wrap by
// display width, pasted text with its line breaks.
#include "ui/commit/message_editor.h"

#include <gtest/gtest.h>

#include <string>

namespace quor::ui::message_editor {
namespace {

using term::KeyCode;
using term::KeyEvent;
using term::Mods;

// "ab|c": the text "abc" with the cursor before "c".
std::pair<std::string, std::size_t> parse(std::string marked) {
  const std::size_t at = marked.find('|');
  marked.erase(at, 1);
  return {marked, at};
}
std::string mark(std::string text, std::size_t cursor) { return text.insert(cursor, "|"); }

TEST(MessageEditor, KeysActOnTheCursorsLineAndJoinOrBreakLines) {
  struct Case {
    const char* before;
    KeyEvent key;
    const char* after;
    Outcome outcome;
  };
  const Case cases[] = {
      {"Fix|", KeyEvent::key(KeyCode::Enter), "Fix\n|", Outcome::Edited},
      {"Fix\n|body", KeyEvent::key(KeyCode::Backspace), "Fix|body", Outcome::Edited},
      {"Fix|\nbody", KeyEvent::key(KeyCode::Delete), "Fix|body", Outcome::Edited},
      {"subject\nsome words|", KeyEvent::character(U'w', Mods::Control), "subject\nsome |", Outcome::Edited},
      {"subject\nbody| text\nmore", KeyEvent::character(U'u', Mods::Control), "subject\n|\nmore", Outcome::Edited},
      {"subject\nbo|dy", KeyEvent::key(KeyCode::Home), "subject\n|body", Outcome::Moved},
      {"sub|ject\nbody", KeyEvent::key(KeyCode::End), "subject|\nbody", Outcome::Moved},
      {"中|文", KeyEvent::key(KeyCode::Backspace), "|文", Outcome::Edited},
      {"a|", KeyEvent::character(U'é'), "aé|", Outcome::Edited},
      {"x|", KeyEvent::character(U's', Mods::Control), "x|", Outcome::NotMine},
      {"x|", KeyEvent::key(KeyCode::Enter, Mods::Control), "x|", Outcome::NotMine},
      {"x|", KeyEvent::character(U'a', Mods::Alt), "x|", Outcome::NotMine},
      {"x|", KeyEvent::key(KeyCode::Esc), "x|", Outcome::Cancel},
      {"x|", KeyEvent::character(U'c', Mods::Control), "x|", Outcome::Interrupt},
  };
  for (const Case& c : cases) {
    auto [text, cursor] = parse(c.before);
    EXPECT_EQ(edit(text, cursor, c.key, 40), c.outcome) << c.before << " " << term::describe(c.key);
    EXPECT_EQ(mark(text, cursor), c.after) << c.before << " " << term::describe(c.key);
  }
}

TEST(MessageEditor, WrapsByDisplayWidthAndUpDownKeepTheColumn) {
  // Width 4: "abcdef" wraps after "abcd"; the wide characters are two columns and never split.
  const std::string text = "abcdef\n中文字\nxy";
  const std::vector<Row> rows = wrap(text, 4);
  std::vector<std::string> shown;
  for (const Row& r : rows) shown.push_back(text.substr(r.begin, r.end - r.begin));
  EXPECT_EQ(shown, (std::vector<std::string>{"abcd", "ef", "中文", "字", "xy"}));
  EXPECT_EQ(rows[3].line, 1u);
  EXPECT_EQ(wrap("", 10).size(), 1u);
  EXPECT_EQ(wrap("a\n", 10).size(), 2u) << "an empty last line is a row";

  struct Case {
    const char* before;
    KeyCode key;
    const char* after;
  };
  const Case cases[] = {
      {"ab|cdef\nxy", KeyCode::Down, "abcdef|\nxy"},  // to the wrapped row "ef", column 2 is its end
      {"abcdef\nx|y", KeyCode::Up, "abcde|f\nxy"},    // from the line below: the row "ef", column 1
      {"abcd|ef", KeyCode::Up, "|abcdef"},            // the cursor on the row "ef" at column 0
      {"a|b", KeyCode::Up, "|ab"},                    // the first row: to the start
      {"a|b", KeyCode::Down, "ab|"},                  // the last row: to the end
      {"中文字|\nab", KeyCode::Up, "中|文字\nab"},    // row "字" column 2 -> row "中文" column 2
      {"ab\n中文字|", KeyCode::Up, "ab\n中|文字"},
  };
  for (const Case& c : cases) {
    auto [t, cursor] = parse(c.before);
    EXPECT_EQ(edit(t, cursor, KeyEvent::key(c.key), 4), Outcome::Moved) << c.before;
    EXPECT_EQ(mark(t, cursor), c.after) << c.before;
  }
}

TEST(MessageEditor, APasteKeepsItsLineBreaksAndDropsControls) {
  std::string text = "Subject";
  std::size_t cursor = text.size();
  EXPECT_TRUE(paste(text, cursor, "\r\n\r\nline one\rline\x07 two\n"));
  EXPECT_EQ(text, "Subject\n\nline one\nline two\n");
  EXPECT_EQ(cursor, text.size());
  EXPECT_FALSE(paste(text, cursor, ""));
}

}  // namespace
}  // namespace quor::ui::message_editor
