// The one line input's reports and what an owner's reactions make of them.
#include "ui/base/line_input.h"

#include <gtest/gtest.h>

#include <string>

namespace quor::ui::line_input {
namespace {

using term::KeyCode;
using term::KeyEvent;
using term::Mods;

TEST(LineInputReactions, EachReportRunsItsReactionOrIsLeftToTheOwner) {
  struct Case {
    const char* name;
    KeyEvent key;
    const char* text_after;   // from "ab" with the cursor at the end
    const char* ran;          // the reaction run when all are given ("" none)
    bool taken_by_bare_line;  // handle()'s answer when no reaction is given
  } cases[] = {
      {"typed", KeyEvent::character(U'c'), "abc", "edited", true},
      {"erased", KeyEvent::key(KeyCode::Backspace), "a", "edited", true},
      {"moved", KeyEvent::key(KeyCode::Left), "ab", "", true},
      {"Enter", KeyEvent::key(KeyCode::Enter), "ab", "submit", false},
      {"Esc", KeyEvent::key(KeyCode::Esc), "ab", "cancel", false},
      {"Ctrl+C", KeyEvent::character(U'c', Mods::Control), "ab", "interrupt", false},
      {"not a line key", KeyEvent::key(KeyCode::Up), "ab", "", false},
      {"other chord", KeyEvent::character(U'j', Mods::Control), "ab", "", false},
  };
  for (const Case& c : cases) {
    std::string text = "ab";
    std::size_t cursor = 2;
    std::string ran;
    const Reactions all{.edited = [&] { ran += "edited"; },
                        .submit = [&] { ran += "submit"; },
                        .cancel = [&] { ran += "cancel"; },
                        .interrupt = [&] { ran += "interrupt"; }};
    const bool taken = handle(text, cursor, c.key, all);
    EXPECT_EQ(text, c.text_after) << c.name;
    EXPECT_EQ(ran, c.ran) << c.name;
    EXPECT_EQ(taken, std::string_view(c.ran) != "" || c.taken_by_bare_line) << c.name;

    std::string bare_text = "ab";
    std::size_t bare_cursor = 2;
    EXPECT_EQ(handle(bare_text, bare_cursor, c.key, {}), c.taken_by_bare_line) << c.name;
    EXPECT_EQ(bare_text, c.text_after) << c.name;
  }
}

TEST(LineInputReactions, OnlyTheReactionGivenRuns) {
  // An owner that closes on Esc but leaves Ctrl+C to the program's own keys.
  int closed = 0;
  const Reactions on{.cancel = [&] { ++closed; }};
  EXPECT_TRUE(react(Outcome::Cancel, on));
  EXPECT_FALSE(react(Outcome::Interrupt, on));
  EXPECT_FALSE(react(Outcome::Submit, on));
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace quor::ui::line_input
