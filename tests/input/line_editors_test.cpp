// The single-line inputs share one line editor: the same editing key, pressed through the one
// entry point for events, leaves the same text and cursor in every input (quick open, the
// global-search palette, the Search tab's query, the in-view find's prompt). An input is a row:
// how to put a text and a cursor into it, press a key, and read them back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "appfix/app_fixture.h"
#include "input/modes.h"

namespace quor {
namespace {

using term::KeyCode;
using term::KeyEvent;
using term::Mods;

using TextAndCursor = std::pair<std::string, std::size_t>;

// One key in an input batch of its own, as the loop hands it over.
void press(App& app, const KeyEvent& key) {
  input::EventBatch batch(app);
  input::handle_event(key, app, {std::uint16_t{100}});
  batch.finish(app);
}

struct LineInput {
  const char* name;
  TextAndCursor (*edit)(App& app, const TextAndCursor& before, const KeyEvent& key);
};

TextAndCursor in_quick_open(App& app, const TextAndCursor& before, const KeyEvent& key) {
  QuickOpen& q = app.quick_open;
  q.begin();
  std::tie(q.query, q.cursor) = before;
  press(app, key);
  TextAndCursor after{q.query, q.cursor};
  q.close();
  return after;
}

TextAndCursor in_search_palette(App& app, const TextAndCursor& before, const KeyEvent& key) {
  GlobalSearch& s = app.global_search;
  s.open_palette();
  std::tie(s.query, s.cursor) = before;
  press(app, key);
  TextAndCursor after{s.query, s.cursor};
  s.close_palette();
  return after;
}

TextAndCursor in_search_tab(App& app, const TextAndCursor& before, const KeyEvent& key) {
  GlobalSearch& s = app.global_search;
  app.set_active_tab(Tab::Search);
  app.focus_main = false;
  s.input_focused = true;
  std::tie(s.query, s.cursor) = before;
  press(app, key);
  return {s.query, s.cursor};
}

// The in-view find's prompt over the Files tab's preview (nothing previewed: no match moves
// anything between rows).
TextAndCursor in_find_prompt(App& app, const TextAndCursor& before, const KeyEvent& key) {
  app.set_active_tab(Tab::Files);
  app.focus_main = true;
  app.search.begin(false);
  SearchState& s = app.search;
  std::tie(s.query, s.cursor) = before;
  press(app, key);
  TextAndCursor after{s.query, s.cursor};
  app.search.exit_cancel();
  return after;
}

constexpr LineInput kInputs[] = {
    {"quick open", in_quick_open},
    {"global-search palette", in_search_palette},
    {"Search tab query", in_search_tab},
    {"find prompt", in_find_prompt},
};

TEST(LineEditors, TheSameKeyEditsEveryInputAlike) {
  appfix::Isolated env;
  appfix::ManualClock clock;
  const std::filesystem::path dir = env.home() / "plain";
  std::filesystem::create_directories(dir);
  App app(Theme::dark(), AppOptions{dir, clock.fn()});

  const Mods ctrl = Mods::Control, alt = Mods::Alt;
  const std::string text = "foo bar baz";  // the cursor starts after "bar" (7) unless a row says
  struct Case {
    const char* name;
    KeyEvent key;
    TextAndCursor before, want;
  };
  const Case cases[] = {
      {"Backspace", KeyEvent::key(KeyCode::Backspace), {text, 7}, {"foo ba baz", 6}},
      {"Delete", KeyEvent::key(KeyCode::Delete), {text, 7}, {"foo barbaz", 7}},
      {"Ctrl+Backspace", KeyEvent::key(KeyCode::Backspace, ctrl), {text, 7}, {"foo  baz", 4}},
      {"Alt+Backspace", KeyEvent::key(KeyCode::Backspace, alt), {text, 7}, {"foo  baz", 4}},
      {"Ctrl+Delete", KeyEvent::key(KeyCode::Delete, ctrl), {text, 7}, {"foo bar", 7}},
      {"Alt+Delete", KeyEvent::key(KeyCode::Delete, alt), {text, 7}, {"foo bar", 7}},
      {"Left", KeyEvent::key(KeyCode::Left), {text, 7}, {text, 6}},
      {"Right", KeyEvent::key(KeyCode::Right), {text, 7}, {text, 8}},
      {"Ctrl+Left", KeyEvent::key(KeyCode::Left, ctrl), {text, 7}, {text, 4}},
      {"Alt+Left", KeyEvent::key(KeyCode::Left, alt), {text, 7}, {text, 4}},
      {"Ctrl+Right", KeyEvent::key(KeyCode::Right, ctrl), {text, 3}, {text, 7}},
      {"Alt+Right", KeyEvent::key(KeyCode::Right, alt), {text, 3}, {text, 7}},
      {"Home", KeyEvent::key(KeyCode::Home), {text, 7}, {text, 0}},
      {"End", KeyEvent::key(KeyCode::End), {text, 7}, {text, 11}},
      {"Ctrl+A", KeyEvent::character(U'a', ctrl), {text, 7}, {text, 0}},
      {"Ctrl+E", KeyEvent::character(U'e', ctrl), {text, 7}, {text, 11}},
      {"Ctrl+U", KeyEvent::character(U'u', ctrl), {text, 7}, {"", 0}},
      {"Ctrl+W", KeyEvent::character(U'w', ctrl), {text, 7}, {"foo  baz", 4}},
      {"Alt+B", KeyEvent::character(U'b', alt), {text, 7}, {text, 4}},
      {"Alt+F", KeyEvent::character(U'f', alt), {text, 3}, {text, 7}},
      {"Alt+D", KeyEvent::character(U'd', alt), {text, 7}, {"foo bar", 7}},
      {"a plain letter", KeyEvent::character(U'q'), {text, 7}, {"foo barq baz", 8}},
      {"a wide character", KeyEvent::character(U'語'), {text, 7}, {"foo bar語 baz", 10}},
      {"Backspace after a wide character", KeyEvent::key(KeyCode::Backspace), {"日本語", 6}, {"日語", 3}},
      {"Left over a wide character", KeyEvent::key(KeyCode::Left), {"日本語", 6}, {"日本語", 3}},
      {"another Control chord", KeyEvent::character(U'g', ctrl), {text, 7}, {text, 7}},
      {"another Alt chord", KeyEvent::character(U'x', alt), {text, 7}, {text, 7}},
  };
  for (const LineInput& input : kInputs) {
    for (const Case& c : cases) { EXPECT_EQ(input.edit(app, c.before, c.key), c.want) << input.name << ": " << c.name; }
  }
  EXPECT_FALSE(app.should_quit);
}

// Ctrl+C is the palettes' own: it closes the one open and ends the program.
TEST(LineEditors, CtrlCInEitherPaletteClosesItAndQuits) {
  for (const bool search : {false, true}) {
    appfix::Isolated env;
    appfix::ManualClock clock;
    const std::filesystem::path dir = env.home() / "plain";
    std::filesystem::create_directories(dir);
    App app(Theme::dark(), AppOptions{dir, clock.fn()});
    if (search) app.global_search.open_palette();
    else app.quick_open.begin();
    press(app, KeyEvent::character(U'c', Mods::Control));
    EXPECT_FALSE(app.quick_open.open || app.global_search.open) << search;
    EXPECT_TRUE(app.should_quit) << search;
  }
}

}  // namespace
}  // namespace quor
