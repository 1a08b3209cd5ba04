/*
 * Tests how a grammar is chosen for a file and what highlight_file returns: one TokenLine per
 * input line, each a run of style and text pairs. grammar_for is checked against a table showing
 * the lookup order, extension through the aliases first, then the whole file name, then the first
 * line. The coloured output is checked for palette colours, comment state carried between lines,
 * every input byte kept in order, the per-line size limit and the difference between the dark and
 * light palettes. The helpers below join tokens back into text or find a token by its start byte
 * or by its exact text.
 */
#include "highlight/highlight.h"

#include <gtest/gtest.h>

#include <random>

namespace quor::highlight {
namespace {

using Opt = std::optional<std::string>;
using namespace std::string_literals;

// Joining the token texts must give back the input line byte for byte; the tests use this to show
// that nothing is lost, doubled or reordered.
std::string joined(const TokenLine& line) {
  std::string s;
  for (const Token& t : line) s += t.second;
  return s;
}

// The token whose text starts at byte `at` of the line, or nullptr.
const Token* token_at(const TokenLine& line, std::size_t at) {
  // pos is the byte where the current token starts, so only a token boundary can match: for tokens
  // "int", " ", "a", an at of 3 finds the space while an at of 1 finds nothing.
  std::size_t pos = 0;
  for (const Token& t : line) {
    if (pos == at) return &t;
    pos += t.second.size();
  }
  return nullptr;
}

// Only a token whose whole text equals the argument matches; a longer token that contains it does
// not.
const Token* token_with_text(const TokenLine& line, std::string_view text) {
  for (const Token& t : line) {
    if (t.second == text) return &t;
  }
  return nullptr;
}

std::vector<TokenLine> must_highlight(std::string_view path, const std::vector<std::string>& lines, bool dark = true) {
  // A missing result fails the test and returns an empty vector, so that the caller's size checks
  // stop it without touching absent lines.
  auto r = highlight_file(path, lines, dark);
  EXPECT_TRUE(r.has_value()) << path;
  if (!r) return {};
  EXPECT_EQ(r->size(), lines.size());
  return *r;
}

TEST(GrammarFor, LookUpOrder) {
  struct Case {
    std::string_view path;
    std::optional<std::string_view> first_line;
    Opt grammar;
  } cases[] = {
      // by extension, through the alias table
      {"web/app.mjs", std::nullopt, "JavaScript"},
      {"x.zshrc", std::nullopt, "Bash"},
      {"tsconfig.jsonc", std::nullopt, "JSON"},
      {"views/page.erb", std::nullopt, "HTML"},
      {"a.h", std::nullopt, "C++"},             // several claim "*.h": the highest priority wins
      {"run.sh", std::nullopt, "Bash"},         // Bash and Zsh tie: the choice is stable
      {"README.MD", std::nullopt, "Markdown"},  // a case-folded fallback
      {"x.py", "#!/bin/sh", "Python"},          // the extension beats the first line
      // by the whole file name
      {"Makefile", std::nullopt, "Makefile"},
      {"sub/dir/Makefile", std::nullopt, "Makefile"},
      {"CMakeLists.txt", std::nullopt, "CMake"},
      {".zshrc", std::nullopt, "Zsh"},
      {"Dockerfile", std::nullopt, "Dockerfile"},
      // by the first line
      {"tools/run", "#!/bin/sh", "Bash"},
      {"tools/run", "#!/usr/bin/env python3", "Python"},
      {"tools/run", "#!/usr/bin/python3.11", "Python"},
      {"tools/run", "#!/usr/bin/env -S node --flag", "JavaScript"},
      {"tools/run", "#!/usr/bin/env perl -w", "Perl"},
      {"tools/run", "#!/usr/bin/make -f", "Makefile"},
      {"notes", "# -*- mode: python -*-", "Python"},
      {"notes", "// -*- c++ -*-", "C++"},
      {"notes", "# vim: set ft=sh:", "Bash"},
      {"notes", "// vim: ft=javascript", "JavaScript"},
      {"data.qqq", "#!/bin/bash", "Bash"},  // an unknown extension falls through
      {"page", "<?xml version=\"1.0\"?>", "XML"},
      // nothing fits
      {"data.qqq", "hello world", std::nullopt},
      {"data.qqq", std::nullopt, std::nullopt},
      {"dispatch", "plain", std::nullopt},  // wildcard name patterns ("*patch") are not used
      {"x.\xff\xfe", "plain", std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"tools/run", "#!/usr/bin/env no-such-interpreter", std::nullopt},
  };
  // The message shows the path and first line, with "(no line)" when the first line is absent, so
  // a failing row can be told from the others.
  for (const Case& c : cases) {
    EXPECT_EQ(grammar_for(c.path, c.first_line), c.grammar) << c.path << " / " << c.first_line.value_or("(no line)");
  }
}

TEST(HighlightFile, AbsentWhenNoGrammarFits) {
  EXPECT_FALSE(highlight_file("data.qqq", {"hello world", "second"}, true));
  EXPECT_FALSE(highlight_file("data.qqq", {}, true));
  // A known grammar with no lines: present and empty.
  auto r = highlight_file("a.rs", {}, true);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->empty());
}

TEST(HighlightFile, ColoursByTheChosenGrammar) {
  // Colours are compared with the palette entries for the theme rather than fixed values, so the
  // checks follow any change to the palette.
  const Palette& p = palette(true);
  auto js = must_highlight("web/app.mjs", {"const answer = 42; // why"});
  ASSERT_EQ(js.size(), 1u);
  ASSERT_TRUE(token_with_text(js[0], "const"));
  EXPECT_EQ(token_with_text(js[0], "const")->first.fg, p.purple);
  ASSERT_TRUE(token_with_text(js[0], "42"));
  EXPECT_EQ(token_with_text(js[0], "42")->first.fg, p.yellow);
  ASSERT_TRUE(token_with_text(js[0], "// why"));
  EXPECT_EQ(token_with_text(js[0], "// why")->first.fg, p.comment);

  // The path has no extension, so the grammar comes from the shebang, and the comment on the
  // second line shows that later lines are coloured by it too.
  auto sh = must_highlight("tools/deploy", {"#!/usr/bin/env bash", "echo \"hi\" # done"});
  ASSERT_TRUE(token_with_text(sh[1], "# done"));
  EXPECT_EQ(token_with_text(sh[1], "# done")->first.fg, p.comment);

  auto mk = must_highlight("Makefile", {"all: main.o", "\tcc -o app main.o # link"});
  // The token at byte 0 is the rule's target name, which must differ from plain text colour.
  ASSERT_TRUE(token_at(mk[0], 0));
  EXPECT_NE(token_at(mk[0], 0)->first.fg, p.text) << "the target name is coloured";
}

TEST(HighlightFile, OpenCommentCarriesIntoFollowingLines) {
  for (bool dark : {true, false}) {
    const Palette& p = palette(dark);
    // The second line is empty and yields no tokens, yet the open comment passes through it to the
    // third line; the fourth starts inside the comment and leaves it after the closing marker.
    auto r = must_highlight("a.cpp", {"int a; /* opens", "", "  still inside", "closes */ int b;"}, dark);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_TRUE(r[1].empty());
    ASSERT_EQ(r[2].size(), 1u);
    EXPECT_EQ(r[2][0].first.fg, p.comment);
    ASSERT_TRUE(token_at(r[3], 0));
    EXPECT_EQ(token_at(r[3], 0)->first.fg, p.comment);
    ASSERT_TRUE(token_with_text(r[3], "int"));
    EXPECT_NE(token_with_text(r[3], "int")->first.fg, p.comment);
  }
}

TEST(HighlightFile, TokensConcatenateToEachLine) {
  const std::vector<std::string> lines = {
      "",
      "int main() { return 0; }",
      "auto s = u8\"héllo wörld — 你好\";  // ünïcode",
      "const char* e = \"😀😀 x\"; /* 🎉 */ int z;",
      std::string("bad \xff\xfe bytes \xc3 and \xe2\x82 cut // \xf0\x9f"),
      "nul \0 inside"s,
      "\tcombining e\xcc\x81 and replacement \xef\xbf\xbd",
      "\xf4\x8f\xbf\xbf last code point",
  };
  // Each token must be non-empty, differ in style from the one before it because equal neighbours
  // are merged, and carry an RGB foreground with no background or underline colour, in both
  // themes.
  for (bool dark : {true, false}) {
    auto r = must_highlight("a.cpp", lines, dark);
    ASSERT_EQ(r.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(joined(r[i]), lines[i]) << "line " << i;
      for (std::size_t j = 0; j < r[i].size(); ++j) {
        const Token& t = r[i][j];
        EXPECT_FALSE(t.second.empty()) << "line " << i;
        if (j > 0) { EXPECT_NE(r[i][j - 1].first, t.first) << "same-looking neighbours are merged"; }
        EXPECT_TRUE(t.first.fg.has_value());
        EXPECT_EQ(t.first.fg->kind, tui::Color::Kind::Rgb);
        EXPECT_FALSE(t.first.bg.has_value());
        EXPECT_FALSE(t.first.underline_color.has_value());
      }
    }
  }
}

// Random bytes rich in quotes, comment markers and broken or astral UTF-8, through grammars
// with very different state machines: never a crash, and every line is kept whole.
TEST(HighlightFile, ArbitraryBytesAreKeptWhole) {
  // A fixed seed gives the same lines on every run, so a failure can be reproduced; each line
  // takes from 0 to 39 pieces.
  std::mt19937 rng(7);
  const std::string_view pieces[] = {"\"",
                                     "'",
                                     "/*",
                                     "*/",
                                     "//",
                                     "#",
                                     "<!--",
                                     "-->",
                                     "<a>",
                                     "`",
                                     "${",
                                     "\\",
                                     "\xf0\x9f\x98\x80",
                                     "\xed\xa0\x80",
                                     "\xff",
                                     "\xc3",
                                     "é",
                                     "\t",
                                     " ",
                                     "x",
                                     "1",
                                     std::string_view("\0", 1)};
  std::vector<std::string> lines(300);
  for (std::string& line : lines) {
    for (std::size_t n = rng() % 40; n > 0; --n) line += pieces[rng() % std::size(pieces)];
  }
  // These grammars have very different state machines, so the same lines exercise many kinds of
  // open string and comment state.
  for (std::string_view path : {"a.cpp", "a.js", "a.py", "a.md", "a.html", "a.sh", "Makefile"}) {
    auto r = must_highlight(path, lines);
    ASSERT_EQ(r.size(), lines.size()) << path;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(joined(r[i]), lines[i]) << path << " line " << i;
  }
}

// The library counts in UTF-16 units: characters outside the basic plane take two, so a
// wrong mapping would shift every colour after an emoji.
TEST(HighlightFile, ColoursLineUpAfterAstralCharacters) {
  const Palette& p = palette(true);
  // Each emoji and the musical symbol take two units in the library's counting, so if positions
  // were mapped one to one the string and comment tokens would be cut at the wrong bytes.
  auto r = must_highlight("a.js", {"let s = \"😀🎉 ok\"; // ✓ 𝄞 done"});
  ASSERT_TRUE(token_with_text(r[0], "\"😀🎉 ok\""));
  EXPECT_EQ(token_with_text(r[0], "\"😀🎉 ok\"")->first.fg, p.green);
  ASSERT_TRUE(token_with_text(r[0], "// ✓ 𝄞 done"));
  EXPECT_EQ(token_with_text(r[0], "// ✓ 𝄞 done")->first.fg, p.comment);
}

TEST(HighlightFile, AlertsAreBoldByOurTable) {
  const Palette& p = palette(false);
  auto r = must_highlight("a.cpp", {"x(); // TODO tidy"}, false);
  const Token* todo = token_with_text(r[0], "TODO");
  ASSERT_TRUE(todo);
  EXPECT_EQ(todo->first.fg, p.red);
  EXPECT_TRUE(tui::has(todo->first.add, tui::Modifier::Bold));
  const Token* call = token_at(r[0], 0);
  ASSERT_TRUE(call);
  EXPECT_FALSE(tui::has(call->first.add, tui::Modifier::Bold));
}

TEST(HighlightFile, DarkAndLightDiffer) {
  const std::vector<std::string> lines = {"def f(x):", "    return \"s\"  # c"};
  auto dark = must_highlight("a.py", lines, true);
  auto light = must_highlight("a.py", lines, false);
  ASSERT_EQ(dark.size(), light.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(dark[i].size(), light[i].size());
    for (std::size_t j = 0; j < dark[i].size(); ++j) {
      EXPECT_EQ(dark[i][j].second, light[i][j].second);
      // Both themes split the lines into the same tokens, since the split depends only on the
      // grammar, but no token may keep the same foreground in both.
      EXPECT_NE(dark[i][j].first.fg, light[i][j].first.fg) << dark[i][j].second;
    }
  }
  EXPECT_EQ(token_with_text(dark[0], "def")->first.fg, palette(true).purple);
  EXPECT_EQ(token_with_text(light[0], "def")->first.fg, palette(false).purple);
}

TEST(HighlightFile, OverlongLinesStayPlainAndTheNextLineStartsAfresh) {
  const Palette& p = palette(true);
  // At fifty million bytes the line is over the limit, so it comes back as one token with the
  // default style, and both the comment left open on the line before and the marker at its own
  // start are dropped.
  std::string huge(50'000'000, 'a');
  huge.replace(0, 2, "/*");
  std::vector<std::string> lines = {"/* a comment left open", huge, "var y = 1;"};
  auto r = must_highlight("bundle.min.js", lines);
  ASSERT_EQ(r.size(), 3u);
  ASSERT_EQ(r[1].size(), 1u);
  EXPECT_EQ(r[1][0].first, tui::Style{});
  EXPECT_EQ(r[1][0].second.size(), huge.size());
  // Fresh state: not the comment left open before the long line.
  ASSERT_TRUE(token_with_text(r[2], "var"));
  // The keyword colour proves the next line starts in the grammar's fresh state, not inside the
  // comment left open earlier.
  EXPECT_EQ(token_with_text(r[2], "var")->first.fg, p.purple);
}

TEST(HighlightFile, TheLimitIsInclusive) {
  const Palette& p = palette(true);
  // Padding to exactly n bytes puts the limit on the line's length: a line of
  // kMaxColouredLineBytes bytes is still coloured and ends in a comment token, while one byte more
  // gives a single plain token.
  auto line_of = [](std::size_t n) {
    std::string s = "x = 1; // ";
    s.resize(n, 'c');
    return s;
  };
  auto r = must_highlight("a.js", {line_of(kMaxColouredLineBytes), line_of(kMaxColouredLineBytes + 1)});
  ASSERT_GE(r[0].size(), 2u);
  EXPECT_EQ(r[0].back().first.fg, p.comment);
  ASSERT_EQ(r[1].size(), 1u);
  EXPECT_EQ(r[1][0].first, tui::Style{});
}

TEST(HighlightFile, ScriptFirstLineIsHighlightedToo) {
  auto r = must_highlight("bin/tool", {"#!/usr/bin/env python3", "import os", "print(os.name)"});
  EXPECT_EQ(token_with_text(r[1], "import")->first.fg, palette(true).purple);
}

}  // namespace
}  // namespace quor::highlight
