// The keys, pasted text and click commands every palette takes the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/widgets/palette.h"

namespace quor::ui {
namespace {

using term::KeyCode;
using term::KeyEvent;
using term::Mods;

// A palette reduced to what the shared handling sees: a query, and a log of what its rows ran.
struct TinyPalette {
  // The shared handling edits this text in place through the QueryLine.
  std::string query;
  // Byte offset of the cursor in the query.
  std::size_t cursor = 0;
  // Counts calls of the QueryLine's edit callback.
  int edits = 0;
  // What the actions ran, in order.
  std::vector<std::string> ran = {};
};
struct TinyEnv {
  TinyPalette& p;
  bool quit = false;
};

constexpr keymap::Chord kTinyUp[] = {keymap::keys::key(KeyCode::Up)};
constexpr keymap::Chord kTinyEnter[] = {keymap::keys::key(KeyCode::Enter)};
constexpr keymap::Chord kTinyInterrupt[] = {keymap::keys::ch('c', keymap::keys::kCtrl)};

// tiny.row has no keys, so only a command can reach it.
constexpr Action<TinyEnv> kTinyActions[] = {
    {.id = "tiny.up", .keys = kTinyUp, .run = [](TinyEnv& e, const Invocation&) { e.p.ran.push_back("up"); }},
    {.id = "tiny.accept",
     .keys = kTinyEnter,
     .run = [](TinyEnv& e, const Invocation&) { e.p.ran.push_back("accept"); }},
    {.id = "tiny.interrupt", .keys = kTinyInterrupt, .run = [](TinyEnv& e, const Invocation&) { e.quit = true; }},
    {.id = "tiny.row",
     .run =
         [](TinyEnv& e, const Invocation& how) {
           // 99 is logged when the arguments name no row.
           e.p.ran.push_back("row " + std::to_string(palette::row_of(how.args, "row").value_or(99)));
         }},
};

// The 8 is the query limit that the paste test below relies on. The callback counts each edit.
palette::QueryLine line_of(TinyPalette& p) {
  return {p.query, p.cursor, 8, [&p] { ++p.edits; }};
}

TEST(PaletteKeys, TheLineFirstThenThePalettesRows) {
  struct Case {
    const char* name;
    KeyEvent key;
    const char* query;  // after the key, from "ab|"
    int edits;
    const char* ran;
    palette::KeyOutcome outcome;
  } cases[] = {
      {"typed", KeyEvent::character(U'j'), "abj", 1, "", palette::KeyOutcome::Done},
      {"moved", KeyEvent::key(KeyCode::Home), "ab", 0, "", palette::KeyOutcome::Done},
      {"a row's key", KeyEvent::key(KeyCode::Up), "ab", 0, "up", palette::KeyOutcome::Done},
      {"Enter", KeyEvent::key(KeyCode::Enter), "ab", 0, "accept", palette::KeyOutcome::Done},
      {"Ctrl+C", KeyEvent::character(U'c', Mods::Control), "ab", 0, "", palette::KeyOutcome::Quit},
      {"nobody's key", KeyEvent::key(KeyCode::Down), "ab", 0, "", palette::KeyOutcome::Done},
  };
  for (const Case& c : cases) {
    // Each case starts from "ab" with the cursor at its end. A case with an empty ran string
    // expects no action to have run.
    TinyPalette p{"ab", 2};
    // The cases show the order. A printable character edits the query, and Home only moves the
    // cursor. A key the line does not take goes to the palette's actions, and a key neither
    // handles still ends as Done.
    const palette::KeyOutcome out = palette::handle_key<TinyEnv>(c.key, line_of(p), kTinyActions, TinyEnv{p});
    EXPECT_EQ(p.query, c.query) << c.name;
    EXPECT_EQ(p.edits, c.edits) << c.name;
    std::string ran;
    for (const std::string& r : p.ran) ran += r;
    EXPECT_EQ(ran, c.ran) << c.name;
    EXPECT_EQ(out, c.outcome) << c.name;
  }
}

TEST(PaletteKeys, APasteIsTypedIntoTheQueryAndAClickRunsItsRow) {
  TinyPalette p{"ab", 1};
  // Inserted at the cursor between 'a' and 'b'. The line break is dropped, and the whole paste
  // counts as one edit.
  palette::paste(line_of(p), "x\ny");
  EXPECT_EQ(p.query, "axyb");
  EXPECT_EQ(p.edits, 1);
  // Empty, so nothing changes and no edit is counted.
  palette::paste(line_of(p), "");
  palette::paste(line_of(p), "1234");  // as far as the 8-byte query has room
  palette::paste(line_of(p), "5");
  // Only the '1' of "1234" and nothing of "5" made it in. Across the three pastes since the first,
  // only one changed the query.
  EXPECT_EQ(p.query, "axy1b");
  EXPECT_EQ(p.edits, 2) << "only what changed the query is an edit";

  // Binds the action table to an environment and runs commands by id.
  const auto run = palette::command_runner<TinyEnv>(kTinyActions, TinyEnv{p});
  run(Command{"tiny.row", palette::row_arg("row", 3)});
  // An unknown id runs nothing, so the log keeps only "row 3".
  run(Command{"no.such.row", Value()});
  ASSERT_EQ(p.ran, std::vector<std::string>{"row 3"});
}

}  // namespace
}  // namespace quor::ui
