/*
 * Drives Terminal through a TestOutput that reports a chosen size and records what is written.
 * Each take() returns the bytes since the previous take, and the writes and flushes are counted.
 * The test can also make output or the size query fail. Many tests feed those bytes into a
 * VtermScreen of the same size and use screen_mismatch to require that the emulated screen equals
 * term.last_buffer(). Others inspect the raw escape bytes. Together the tests cover diff-only
 * updates, style runs and resets, the layout of 24-bit colour SGR sequences, cursor visibility,
 * full repaints after a resize, clear() or an error, the replacement of control characters, and
 * the cap on drawn cells.
 */
#include "tui/terminal.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "tests_output.h"
#include "tui/widgets.h"
#include "vterm_screen.h"

namespace quor::tui {
namespace {

using testing::screen_mismatch;
using testing::TestOutput;
using testing::VtermScreen;

// Counts matches that may overlap, since each search resumes one byte after the previous hit.
std::size_t count(const std::string& hay, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
  return n;
}

// A frame that exercises every style feature the writer tracks.
void draw_styled(Frame& f, int variant) {
  Buffer& b = f.buffer();
  const Rect a = f.area();
  // The whole top row gets a background first, and the strings written after it patch their own
  // colours onto that row.
  b.set_style(a.row(0), Style{}.bg_(Color::rgb(30, 30, 40)));
  b.set_string(0, 0, " quor ", Style{}.fg_(colors::Black).bg_(colors::Blue).bold());
  b.set_string(7, 0, "repo", fg(colors::White).bold());
  b.set_string(12, 0, "⎇ main", fg(colors::Cyan));
  Style dimmed = fg(colors::DarkGray);
  dimmed.add_modifier(Modifier::Dim | Modifier::Italic);
  // Odd variants put wide characters on row 1 and even ones plain text, so consecutive frames
  // change the column layout of that row.
  b.set_string(0, 1, variant % 2 ? "日本語 wide" : "plain text", dimmed);
  b.set_string(0, 2, "under", Style{}.add_modifier(Modifier::Underlined));
  Style ul = fg(colors::LightRed);
  ul.underline_color = Color::rgb(255, 0, 0);
  ul.add_modifier(Modifier::Underlined | Modifier::Reversed);
  b.set_string(6, 2, "rev", ul);
  b.set_string(10, 2, "x", fg(Color::hex(0x0969da)).bg_(colors::LightYellow));
  Block block = Block::bordered();
  block.border_style = fg(colors::Gray);
  block.title = Line::raw(variant % 3 ? " Keys " : " Help ");
  // The bordered block takes every row from row 3 down, so the frame needs at least three rows.
  render_block(block, Rect{0, 3, a.width, static_cast<std::uint16_t>(a.height - 3)}, b);
  b.set_string(a.width - 2, a.height - 1, "Z", fg(colors::Green));  // last column of the last row
}

TEST(Terminal, ScreenMatchesBufferThroughAnEmulator) {
  TestOutput out({20, 6});
  Terminal term(out);
  VtermScreen vt(20, 6);
  for (int variant = 0; variant < 4; ++variant) {
    // Drains the output first, so that only this frame's bytes reach the emulator. Each frame then
    // lands on the previous screen, and the diff has to keep the two in step.
    out.take();
    ASSERT_TRUE(term.draw([&](Frame& f) { draw_styled(f, variant); }));
    vt.feed(out.take());
    EXPECT_EQ(screen_mismatch(vt, term.last_buffer()), "") << "variant " << variant;
  }
  // After the last, odd variant, each wide character covers two columns: 3×2 plus " wide" makes 11
  // columns, and 9 spaces fill the row to 20.
  EXPECT_EQ(vt.row_text(1, 20), "日本語 wide         ");
}

TEST(Terminal, RandomFrameSequencesStayInStep) {
  // Random text, wide characters and styles over many frames: after each one the emulator
  // must show exactly the buffer, whatever the writer chose to skip.
  const char* pieces[] = {"a", "bc", "日", "本語", " ", "é", "x\u0301", "─", "📁", "Z"};
  const Color colours[] = {Color::reset(), colors::Red, colors::LightCyan, Color::rgb(1, 2, 3), colors::White};
  const Modifier mods[] = {Modifier::None, Modifier::Bold, Modifier::Reversed | Modifier::Underlined, Modifier::Italic,
                           Modifier::Bold | Modifier::Dim};
  // A fixed seed makes a failing frame reproducible by its number.
  std::mt19937 rng(1234);
  auto pick = [&](auto& arr) -> const auto& { return arr[rng() % std::size(arr)]; };
  TestOutput out({13, 5});
  Terminal term(out);
  VtermScreen vt(13, 5);
  for (int frame = 0; frame < 200; ++frame) {
    ASSERT_TRUE(term.draw([&](Frame& f) {
      for (int k = 0; k < 12; ++k) {
        Style s;
        s.fg = pick(colours);
        s.bg = pick(colours);
        s.add = pick(mods);
        // x runs up to 13, one past the last column of a 13-wide screen, so some writes are
        // clipped.
        f.buffer().set_string(rng() % 14, rng() % 5, pick(pieces), s);
      }
    }));
    vt.feed(out.take());
    ASSERT_EQ(screen_mismatch(vt, term.last_buffer()), "") << "frame " << frame;
  }
}

TEST(Terminal, UnchangedFrameWritesNothing) {
  TestOutput out({30, 4});
  Terminal term(out);
  auto draw = [&](Frame& f) {
    f.buffer().set_string(2, 1, "hello", fg(colors::Red));
    f.set_cursor(3, 2);
  };
  ASSERT_TRUE(term.draw(draw));
  // The first frame goes out as exactly one write and one flush.
  EXPECT_EQ(out.writes, 1);
  EXPECT_EQ(out.flushes, 1);
  out.take();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(term.draw(draw));
  // An identical frame with the same cursor produces no bytes, and the counters do not move
  // either, so there is no empty write or flush.
  EXPECT_EQ(out.take(), "");
  EXPECT_EQ(out.writes, 1);
  EXPECT_EQ(out.flushes, 1);
}

TEST(Terminal, OneChangedCellIsOneSmallWrite) {
  TestOutput out({80, 24});
  Terminal term(out);
  ASSERT_TRUE(term.draw([](Frame& f) { f.buffer().set_string(0, 5, "some text here", Style{}); }));
  out.take();
  ASSERT_TRUE(term.draw([](Frame& f) { f.buffer().set_string(0, 5, "some text HEre", Style{}); }));
  // Two adjacent cells: one cursor move, two characters, no style change.
  EXPECT_EQ(out.take(), "\033[6;11HHE");
  EXPECT_EQ(out.writes, 2);
  EXPECT_EQ(out.flushes, 2);
}

TEST(Terminal, ClustersAreFollowedByAnAbsoluteMove) {
  TestOutput out({10, 1});
  Terminal term(out);
  // Cells: a at 0, e plus the mark at 1, x at 2, 日 at 3–4, y at 5. Only the cluster is followed by
  // an absolute move, to column 3, where x belongs.
  ASSERT_TRUE(term.draw([](Frame& f) { f.buffer().set_string(0, 0, "ae\u0301x日y", Style{}); }));
  const std::string w = out.take();
  // Plain characters run on; after the cluster the next cell is placed explicitly.
  EXPECT_NE(w.find("ae\u0301\033[1;3Hx日y"), std::string::npos) << w;
}

TEST(Terminal, StyleIsSentOncePerRunAndReset) {
  TestOutput out({40, 3});
  Terminal term(out);
  ASSERT_TRUE(term.draw([](Frame& f) {
    f.buffer().set_string(0, 0, "redredred", fg(colors::Red));
    f.buffer().set_string(0, 1, "bold", Style{}.bold());
    f.buffer().set_string(4, 1, "dim", Style{}.dim());
    f.buffer().set_string(7, 1, "rgb", Style{}.bg_(Color::rgb(10, 20, 30)));
  }));
  const std::string s = out.take();
  // The red foreground is sent once for the nine-cell run, not once per cell.
  EXPECT_EQ(count(s, "\033[31m"), 1u);
  // Bold to dim needs the shared "normal intensity" code, then dim.
  EXPECT_NE(s.find("bold\033[22;2mdim"), std::string::npos) << s;
  EXPECT_NE(s.find("48;2;10;20;30m"), std::string::npos);
  // The frame leaves the terminal in the default style.
  EXPECT_EQ(s.substr(s.size() - 4), "\033[0m") << s;
}

TEST(Terminal, UnderlineColourUsesTheColonForm) {
  TestOutput out({10, 1});
  Terminal term(out);
  Style s = Style{}.add_modifier(Modifier::Underlined);
  s.underline_color = Color::rgb(255, 0, 0);
  ASSERT_TRUE(term.draw([&](Frame& f) { f.buffer().set_string(0, 0, "u", s); }));
  const std::string w = out.take();
  // The underline colour uses the colon form with an empty colour-space field; no semicolon form
  // may appear.
  EXPECT_NE(w.find("58:2::255:0:0"), std::string::npos) << w;
  EXPECT_EQ(w.find("58;"), std::string::npos);
}

// The parameters of every SGR sequence ("ESC [ ... m") in the output, split at ';'.
std::vector<std::vector<std::string>> sgr_sequences(const std::string& out) {
  // Only sequences made of digits, ';' and ':' and ending in 'm' are kept, and cursor moves are
  // skipped. Colons stay inside one parameter, so the colon form of the underline colour is never
  // read as a 38;2 or 48;2 pair.
  std::vector<std::vector<std::string>> seqs;
  for (std::size_t p = out.find("\033["); p != std::string::npos; p = out.find("\033[", p + 2)) {
    std::size_t q = p + 2;
    while (q < out.size() && (std::isdigit(static_cast<unsigned char>(out[q])) || out[q] == ';' || out[q] == ':')) ++q;
    if (q >= out.size() || out[q] != 'm') continue;
    std::vector<std::string> params(1);
    for (std::size_t i = p + 2; i < q; ++i) {
      if (out[i] == ';') params.emplace_back();
      else params.back() += out[i];
    }
    seqs.push_back(std::move(params));
  }
  return seqs;
}

TEST(Terminal, EachTrueColourEndsASequenceOfItsOwn) {
  // Terminals that also read the "38;2;colour-space;r;g;b" form shift every parameter after a
  // 24-bit colour; so a 24-bit colour is the last of its sequence, and one at most is in each.
  Style ul = fg(Color::rgb(1, 2, 3)).bg_(colors::Blue).add_modifier(Modifier::Underlined);
  ul.underline_color = Color::rgb(255, 0, 0);
  const struct {
    const char* name;
    Style style;
  } cases[] = {
      {"bold, both 24-bit", fg(Color::rgb(255, 255, 255)).bg_(Color::rgb(9, 105, 218)).bold()},
      {"24-bit on a named background", fg(Color::rgb(9, 105, 218)).bg_(colors::LightYellow).dim()},
      {"named on a 24-bit background", fg(colors::Black).bg_(Color::rgb(221, 244, 255)).bold()},
      {"underline colour beside a 24-bit colour", ul},
      {"both 24-bit, no attribute", fg(Color::rgb(36, 41, 47)).bg_(Color::rgb(246, 248, 250))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestOutput out({8, 2});
    Terminal term(out);
    VtermScreen vt(8, 2);
    ASSERT_TRUE(term.draw([&](Frame& f) {
      f.buffer().set_string(0, 0, "ab", c.style);
      f.buffer().set_string(2, 0, "cd", fg(Color::rgb(200, 0, 0)).bg_(Color::rgb(0, 0, 200)));
      f.buffer().set_string(0, 1, "ef", Style{}.bg_(Color::rgb(0, 0, 200)));
    }));
    const std::string w = out.take();
    for (const auto& params : sgr_sequences(w)) {
      int colours = 0;
      for (std::size_t i = 0; i + 1 < params.size(); ++i) {
        if ((params[i] == "38" || params[i] == "48") && params[i + 1] == "2") {
          ++colours;
          // A 24-bit colour needs 38 or 48, then 2 and three components: five parameters from i,
          // so i+5 equal to the size means it ends the sequence.
          EXPECT_EQ(i + 5, params.size()) << ::testing::PrintToString(w);
        }
      }
      EXPECT_LE(colours, 1) << ::testing::PrintToString(w);
    }
    vt.feed(w);
    EXPECT_EQ(screen_mismatch(vt, term.last_buffer()), "");
  }
  // The attributes share the first colour's sequence: the split costs one sequence, not two.
  TestOutput out({4, 1});
  Terminal term(out);
  ASSERT_TRUE(term.draw([&](Frame& f) { f.buffer().set_string(0, 0, "x", cases[0].style); }));
  out.take();
  ASSERT_TRUE(term.draw([&](Frame& f) { f.buffer().set_string(0, 0, "y", cases[0].style); }));
  // The previous frame ended with a reset, so the cell's style is sent again. Bold rides with the
  // foreground colour in one sequence, and the background gets a second sequence.
  EXPECT_EQ(out.take(), "\033[1;1H\033[1;38;2;255;255;255m\033[48;2;9;105;218my\033[0m");
}

TEST(Terminal, ResizeAndClearForceAFullRedraw) {
  TestOutput out({10, 3});
  Terminal term(out);
  VtermScreen vt(10, 3);
  auto draw = [](Frame& f) {
    f.buffer().set_string(0, 0, "top", Style{});
    f.buffer().set_string(0, f.area().height - 1, "bottom", fg(colors::Yellow));
  };
  ASSERT_TRUE(term.draw(draw));
  vt.feed(out.take());
  ASSERT_TRUE(term.draw(draw));
  // A second, identical draw sends nothing.
  EXPECT_EQ(out.take(), "");

  // Changing the reported size makes the next draw pick up 12×4, clear the screen and redraw every
  // cell.
  out.dims = {12, 4};
  vt.resize(12, 4);
  ASSERT_TRUE(term.draw(draw));
  EXPECT_EQ(term.area(), (Rect{0, 0, 12, 4}));
  std::string w = out.take();
  EXPECT_NE(w.find("\033[2J"), std::string::npos);
  vt.feed(w);
  EXPECT_EQ(screen_mismatch(vt, term.last_buffer()), "");
  EXPECT_EQ(vt.row_text(3, 12), "bottom      ");

  // Something else scribbles on the screen; clear() repaints everything.
  vt.feed("\033[2;1Hgarbage");
  term.clear();
  ASSERT_TRUE(term.draw(draw));
  w = out.take();
  EXPECT_NE(w.find("\033[2J"), std::string::npos);
  vt.feed(w);
  EXPECT_EQ(screen_mismatch(vt, term.last_buffer()), "");
}

TEST(Terminal, CursorShownOnlyWhereTheFramePutsIt) {
  TestOutput out({20, 5});
  Terminal term(out);
  VtermScreen vt(20, 5);
  ASSERT_TRUE(term.draw([](Frame& f) { f.buffer().set_string(0, 4, "/query", Style{}); }));
  vt.feed(out.take());
  // A frame that never calls set_cursor leaves the cursor hidden.
  EXPECT_FALSE(vt.cursor_visible());

  ASSERT_TRUE(term.draw([](Frame& f) {
    f.buffer().set_string(0, 4, "/query", Style{});
    f.set_cursor(6, 4);
  }));
  vt.feed(out.take());
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.cursor().col, 6);
  EXPECT_EQ(vt.cursor().row, 4);

  // Typing moves the text and the cursor; the cursor ends where the frame put it.
  ASSERT_TRUE(term.draw([](Frame& f) {
    f.buffer().set_string(0, 4, "/query2", Style{});
    f.set_cursor(7, 4);
  }));
  vt.feed(out.take());
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.cursor().col, 7);

  // A cursor outside the screen is not shown.
  ASSERT_TRUE(term.draw([](Frame& f) { f.set_cursor(20, 0); }));
  vt.feed(out.take());
  EXPECT_FALSE(vt.cursor_visible());

  // show_cursor() writes directly, outside any draw, and its bytes are fed in the same way.
  ASSERT_TRUE(term.show_cursor());
  vt.feed(out.take());
  EXPECT_TRUE(vt.cursor_visible());
}

TEST(Terminal, TextCannotSmuggleEscapeSequences) {
  TestOutput out({40, 3});
  Terminal term(out);
  VtermScreen vt(40, 3);
  ASSERT_TRUE(term.draw([](Frame& f) {
    f.buffer().set_string(0, 0, "keep me", Style{});
    f.buffer().set_string(0, 2, "and me", Style{});
  }));
  vt.feed(out.take());
  // A file name with ESC [ 2 J, an 8-bit CSI (raw and as UTF-8), OSC 52, a BEL and a
  // right-to-left override.
  const std::string evil =
      "name\x1b[2J\x9b"
      "2J\xc2\x9b"
      "31m\x1b]52;c;eA==\x07\u202Etxt.exe";
  ASSERT_TRUE(term.draw([&](Frame& f) {
    f.buffer().set_string(0, 0, "keep me", Style{});
    f.buffer().set_string(0, 1, evil, Style{});
    f.buffer().set_string(0, 2, "and me", Style{});
    // Even a cell written directly, bypassing the text rules, is not sent as is.
    f.buffer().cell(39, 2)->set_symbol("\x1b[H");
    f.buffer().cell(38, 2)->set_symbol("\u2067x");
  }));
  const std::string w = out.take();
  // Every ESC in the output starts one of the writer's own sequences.
  for (std::size_t p = w.find('\x1b'); p != std::string::npos; p = w.find('\x1b', p + 1)) {
    ASSERT_LT(p + 1, w.size());
    EXPECT_EQ(w[p + 1], '[');
    std::size_t q = p + 2;
    while (q < w.size() && (std::isdigit(static_cast<unsigned char>(w[q])) || w[q] == ';' || w[q] == '?')) ++q;
    ASSERT_LT(q, w.size());
    EXPECT_NE(std::string_view("HCmJhl").find(w[q]), std::string_view::npos) << w.substr(p, q - p + 1);
  }
  EXPECT_EQ(w.find('\x07'), std::string::npos);
  EXPECT_EQ(w.find("\xc2\x9b"), std::string::npos);
  EXPECT_EQ(w.find('\x9b'), std::string::npos);
  EXPECT_EQ(w.find("\u202E"), std::string::npos);
  EXPECT_EQ(w.find("\u2067"), std::string::npos);
  vt.feed(w);
  // Rows 0 and 2 are intact, so the ESC [ 2 J inside the text did not clear the screen.
  EXPECT_EQ(vt.row_text(0, 40), "keep me" + std::string(33, ' '));
  const std::string r = "\xEF\xBF\xBD";
  // Each control character and each direction override shows as one placeholder column, and the
  // printable bytes around them are kept.
  EXPECT_EQ(vt.row_text(1, 40),
            "name" + r + "[2J" + r + "2J" + r + "31m" + r + "]52;c;eA==" + r + r + "txt.exe" + std::string(5, ' '));
  EXPECT_EQ(vt.row_text(2, 40), "and me" + std::string(34, ' '));
}

TEST(Terminal, OutputErrorsPropagateAndTheNextFrameRepaints) {
  TestOutput out({10, 2});
  Terminal term(out);
  VtermScreen vt(10, 2);
  ASSERT_TRUE(term.draw([](Frame& f) { f.buffer().set_string(0, 0, "one", Style{}); }));
  vt.feed(out.take());
  // While fail is set, writes fail with the message "gone", and draw() returns that error.
  out.fail = true;
  auto r = term.draw([](Frame& f) { f.buffer().set_string(0, 0, "two", Style{}); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "gone");
  out.fail = false;
  // The frame after a failed write starts with ESC [ 2 J and a full repaint.
  ASSERT_TRUE(term.draw([](Frame& f) { f.buffer().set_string(0, 0, "two", Style{}); }));
  const std::string w = out.take();
  EXPECT_NE(w.find("\033[2J"), std::string::npos);
  vt.feed(w);
  EXPECT_EQ(vt.row_text(0, 10), "two       ");

  // A terminal that stops telling its size keeps the last one.
  out.size_fails = true;
  Rect seen;
  EXPECT_TRUE(term.draw([&](Frame& f) { seen = f.area(); }));
  EXPECT_EQ(seen, (Rect{0, 0, 10, 2}));
}

TEST(Terminal, EveryRealSizeIsDrawnWholeAndHugeOnesWithinTheCellBound) {
  // 1100 x 506 is a real screen: the last cell of the last row is drawn.
  TestOutput out({1100, 506});
  Terminal term(out);
  Rect seen;
  ASSERT_TRUE(term.draw([&](Frame& f) {
    seen = f.area();
    f.buffer().set_string(1098, 505, "ZZ", Style{});
  }));
  EXPECT_EQ(seen, (Rect{0, 0, 1100, 506}));
  EXPECT_NE(out.take().find("\033[506;1099HZZ"), std::string::npos);

  // 65535 x 65535 cells would be hundreds of gigabytes: every column, as many rows as the
  // bound holds, and writes beyond them clipped.
  out.dims = {65535, 65535};
  // The width is kept and the height is cut to the rows that fit under the bound, here 16. The
  // write at row 16 is outside the buffer and never reaches the output.
  ASSERT_TRUE(term.draw([&](Frame& f) {
    seen = f.area();
    f.buffer().set_string(0, 0, "top", Style{});
    f.buffer().set_string(65532, 15, "end", Style{});
    f.buffer().set_string(10, 16, "gone", Style{});
  }));
  EXPECT_EQ(seen, (Rect{0, 0, 65535, 16}));
  const std::string w = out.take();
  EXPECT_NE(w.find("top"), std::string::npos);
  // x=65532, y=15 become column 65533, row 16 in 1-based terms, and "end" fills the last three
  // columns.
  EXPECT_NE(w.find("\033[16;65533Hend"), std::string::npos);
  EXPECT_EQ(w.find("gone"), std::string::npos);

  // The next size is followed again.
  const struct {
    term::Size size;
    Rect drawn;
  } cases[] = {
      {{5000, 20}, {0, 0, 5000, 20}},
      {{20, 5000}, {0, 0, 20, 5000}},
      {{2000, 1000}, {0, 0, 2000, 524}},
      {{80, 24}, {0, 0, 80, 24}},
  };
  // 5000×20 and 20×5000 fit whole, while 2000 columns keep only 524 rows. Every area is checked
  // against kMaxDrawnCells.
  for (const auto& c : cases) {
    out.dims = c.size;
    ASSERT_TRUE(term.draw([&](Frame& f) { seen = f.area(); }));
    EXPECT_EQ(seen, c.drawn) << c.size.cols << "x" << c.size.rows;
    EXPECT_LE(seen.area(), term::kMaxDrawnCells);
  }
}

TEST(Terminal, ZeroSizedTerminal) {
  TestOutput out({0, 0});
  Terminal term(out);
  bool called = false;
  // With a zero size the callback still runs on an empty area, and its write and cursor are simply
  // dropped.
  ASSERT_TRUE(term.draw([&](Frame& f) {
    called = true;
    EXPECT_TRUE(f.area().is_empty());
    f.buffer().set_string(0, 0, "x", Style{});
    f.set_cursor(0, 0);
  }));
  EXPECT_TRUE(called);
}

}  // namespace
}  // namespace quor::tui
