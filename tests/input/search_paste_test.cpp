// Pasted text and the global search: the palette (Space then f) and the Search tab's query
// input take a bracketed paste as typed text, without its line breaks, and the debounced
// search runs on it; where no search input has the focus the paste goes nowhere.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "appfix/app_fixture.h"
#include "gitfix/git_fixture.h"
#include "input/dispatch.h"
#include "input/modes.h"

namespace quor {
namespace {

using namespace std::chrono_literals;
using term::KeyEvent;

struct PasteFixture {
  appfix::Isolated env;
  gitfix::TempRepo repo;
  appfix::ManualClock clock;
  std::unique_ptr<App> app;

  PasteFixture() {
    repo.write("a.txt", "one\nstatic int alpha = 1;\n");
    repo.write("b.txt", "static int\n");
    app = std::make_unique<App>(Theme::dark(), AppOptions{repo.path(), clock.fn()});
    EXPECT_TRUE(appfix::settle(*app));
  }
  ~PasteFixture() {
    app.reset();
    EXPECT_TRUE(wait_for_workers_to_end(std::chrono::seconds(60)));
  }
  void paste(std::string text) { input::handle_event(term::Paste{std::move(text)}, *app, {std::uint16_t{100}}); }
  void ch(char32_t c) { input::handle_event(KeyEvent::character(c), *app, {std::uint16_t{100}}); }
  // Past the debounce, then until the search has answered.
  void search() {
    clock.advance(300ms);
    EXPECT_TRUE(appfix::settle(*app));
  }
};

TEST(SearchPaste, ThePaletteTakesAPasteAsTypedTextAndSearchesIt) {
  PasteFixture f;
  App& app = *f.app;
  f.ch(U' ');
  f.ch(U'f');
  ASSERT_TRUE(app.global_search.open);
  f.ch(U's');
  const Instant typed_at = app.now();
  f.clock.advance(200ms);

  // Line breaks (CR LF, a lone LF, a lone CR) are dropped; the cursor ends after the text and
  // the debounce starts again from the paste.
  f.paste("tatic\r\n in\nt\r");
  EXPECT_EQ(app.global_search.query, "static int");
  EXPECT_EQ(app.global_search.cursor, app.global_search.query.size());
  ASSERT_TRUE(app.global_search.edited_at);
  EXPECT_GT(*app.global_search.edited_at, typed_at);
  EXPECT_TRUE(app.global_search.open) << "a paste does not close the palette";

  f.search();
  EXPECT_EQ(app.global_search.last_query, "static int");
  EXPECT_EQ(app.global_search.hits.size(), 2u);

  // At the cursor, not at the end; a paste of nothing but line breaks changes nothing.
  app.global_search.cursor = 0;
  app.global_search.edited_at.reset();
  f.paste("\r\n");
  EXPECT_EQ(app.global_search.query, "static int");
  EXPECT_FALSE(app.global_search.edited_at) << "nothing inserted: no new search";
  f.paste("é");
  EXPECT_EQ(app.global_search.query, "éstatic int");
  EXPECT_EQ(app.global_search.cursor, 2u);
  EXPECT_TRUE(app.global_search.edited_at);
}

TEST(SearchPaste, TheSearchTabInputTakesItOnlyWhileFocused) {
  PasteFixture f;
  App& app = *f.app;
  app.set_active_tab(Tab::Search);
  app.focus_main = false;

  // Not focused (the hit list has the keys): the paste is ignored.
  app.global_search.input_focused = false;
  f.paste("alpha");
  EXPECT_EQ(app.global_search.query, "");

  app.global_search.input_focused = true;
  f.paste("al\npha");
  EXPECT_EQ(app.global_search.query, "alpha");
  f.search();
  ASSERT_EQ(app.global_search.hits.size(), 1u);
  EXPECT_EQ(app.global_search.hits[0].display_path, "a.txt");

  // The preview has the focus: the input does not.
  app.focus_main = true;
  f.paste("more");
  EXPECT_EQ(app.global_search.query, "alpha");

  // Another tab: the Search tab's input is not on screen.
  app.focus_main = false;
  app.set_active_tab(Tab::Files);
  f.paste("more");
  EXPECT_EQ(app.global_search.query, "alpha");
}

TEST(SearchPaste, AHugePasteStopsAtTheQueryCapOnACharacterBoundary) {
  PasteFixture f;
  App& app = *f.app;
  app.global_search.open_palette();
  std::string big;
  while (big.size() < 2 * kMaxQueryBytes) big += "日本";
  f.paste(big);
  const std::string& q = app.global_search.query;
  EXPECT_LE(q.size(), kMaxQueryBytes);
  EXPECT_GT(q.size(), kMaxQueryBytes - 4);
  EXPECT_EQ(q.size() % 3, 0u) << "whole three-byte characters only";
}

}  // namespace
}  // namespace quor
