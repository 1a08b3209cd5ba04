// The manual page: the roff writer on its own, and the page the build generated, whose key
// list must be the help overlay's table.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "help_rows.h"
#include "roff.h"
#include "ui/base/keymap.h"

namespace quor {
namespace {

TEST(Roff, EscapeKeepsTextAsWrittenOnThePage) {
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"Quit", "Quit"},
      {"↑ / k / Ctrl+P", "\\(ua / k / Ctrl+P"},
      {"Shift+← / Shift+→", "Shift+\\(<- / Shift+\\(->"},
      {"Cycle top tabs (Files ↔ Git)", "Cycle top tabs (Files \\(<> Git)"},
      {"1 … 9", "1 ... 9"},
      {"Shift+⌫", "Shift+Backspace"},
      {"a\\b", "a\\eb"},                            // a backslash would start an escape
      {".TH at the start", "\\&.TH at the start"},  // a request, had it begun the line
      {"'quoted", "\\&'quoted"},
      {"in .middle", "in .middle"},
      {"uses --force-with-lease", "uses \\-\\-force-with-lease"},  // options stay minus signs
      {"-x and quick-open", "\\-x and quick-open"},
      {"two\nlines\tand tab", "two lines and tab"},
      {"bell\a", "bell"},
      {"中", "\\[u4E2D]"},
      {"\xff", "\\[uFFFD]"},               // invalid UTF-8
      {"\xe4\xb8", "\\[uFFFD]\\[uFFFD]"},  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(roff::escape(c.in), c.out) << c.in;
}

TEST(Roff, KeyListIsOneTaggedParagraphPerRow) {
  const roff::KeyRow rows[] = {{"q / Ctrl+C", "Quit"}, {".", "dot \\ slash"}};
  EXPECT_EQ(roff::key_list(rows), ".TP\n\\fBq / Ctrl+C\\fR\nQuit\n.TP\n\\fB\\&.\\fR\ndot \\e slash\n");
  EXPECT_EQ(roff::key_list({}), "");
}

TEST(Roff, FillReplacesEveryNamedValueAndRefusesUnknownNames) {
  const std::map<std::string, std::string> v = {{"VERSION", "1.2.3"}, {"KEYS", ".TP\nx\n"}};
  EXPECT_EQ(roff::fill("quor @VERSION@\n@KEYS@.SH END\n@VERSION@", v), "quor 1.2.3\n.TP\nx\n.SH END\n1.2.3");
  // At signs that open no name are text.
  EXPECT_EQ(roff::fill("mail a@b.c @ @@ @x@", v), "mail a@b.c @ @@ @x@");
  EXPECT_EQ(roff::fill("@VERSION", v), "@VERSION");
  EXPECT_EQ(roff::fill("@KEY@", v), std::nullopt);
  EXPECT_EQ(roff::fill("", v), "");
}

std::string read_page() {
  std::ifstream in(QUOR_MANPAGE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ManPage, ListsTheRowsOfTheHelpOverlayInItsKeysSection) {
  const std::vector<roff::KeyRow> rows = roff::help_rows();
  ASSERT_EQ(rows.size(), input::help_rows().size());
  EXPECT_EQ(rows.front().keys, "q / Ctrl+C");
  EXPECT_EQ(rows.front().description, "Quit");
  const std::string page = read_page();
  ASSERT_FALSE(page.empty()) << QUOR_MANPAGE;
  EXPECT_EQ(page.find('@'), std::string::npos) << "a value left unfilled";
  const std::size_t keys = page.find(".SH KEYS\n");
  const std::size_t list = page.find(roff::key_list(rows));
  ASSERT_NE(keys, std::string::npos);
  ASSERT_NE(list, std::string::npos);
  EXPECT_LT(keys, list);
  EXPECT_LT(list, page.find("\n.SH ENVIRONMENT\n"));
}

}  // namespace
}  // namespace quor
