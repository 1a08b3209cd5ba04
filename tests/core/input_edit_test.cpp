/*
 * Table-driven tests for the UTF-8 line-editing helpers, where the cursor is a byte offset into
 * the string. Each Case starts from a text and cursor, runs its ops in order on one shared string
 * and cursor, and then compares both with the expected values. The Op wrappers give moves,
 * insertions and deletions one callable shape, so a single case can chain several of them. A
 * second test checks the word-character rule directly on single code points.
 */
#include "core/input_edit.h"

#include <gtest/gtest.h>

#include <functional>

namespace quor::input_edit {
namespace {

using Op = std::function<void(std::string&, std::size_t&)>;

const Op kLeft = [](std::string& s, std::size_t& c) { move_cursor(s, c, -1); };
const Op kRight = [](std::string& s, std::size_t& c) { move_cursor(s, c, 1); };
// The case that uses this shows a step of 0 behaving like +1: from byte 1 of "héllo" it lands on
// 3, past the two-byte é.
const Op kStay0 = [](std::string& s, std::size_t& c) { move_cursor(s, c, 0); };
const Op kWordLeft = [](std::string& s, std::size_t& c) { move_cursor_word_backward(s, c); };
const Op kWordRight = [](std::string& s, std::size_t& c) { move_cursor_word_forward(s, c); };
const Op kBackspace = [](std::string& s, std::size_t& c) { backspace(s, c); };
const Op kDelete = [](std::string& s, std::size_t& c) { delete_char_forward(s, c); };
const Op kDelWordLeft = [](std::string& s, std::size_t& c) { delete_word_backward(s, c); };
const Op kDelWordRight = [](std::string& s, std::size_t& c) { delete_word_forward(s, c); };
// Captures ch by value. After an insertion the cursor sits just past the inserted bytes, so
// inserting 😀 (4 bytes) at 1 in "ab" leaves it at 5.
Op insert(char32_t ch) {
  return [ch](std::string& s, std::size_t& c) { insert_char(s, c, ch); };
}

struct Case {
  const char* name;
  std::string text;
  // A byte offset, not a character count: the end of "日" is 3 and the end of "日本" is 6.
  std::size_t cursor;
  std::vector<Op> ops;
  std::string want_text;
  std::size_t want_cursor;
};

TEST(InputEdit, Operations) {
  // Each of 日, 本, 語, テ, ス and ト is 3 bytes, so the text is 9 + 1 + 9 = 19 bytes. One word-left
  // step from 19 stops at 10, the start of テスト, and a second step stops at 0.
  const std::string nihongo = "日本語 テスト";
  // More worked offsets: in "你好。世界" 世 starts at byte 9, so a word-left step from 15 stops at 9
  // because 。 separates words. In "x ١٢٣" each Arabic digit is 2 bytes, so the end is 8 and the
  // word starts at 2.
  const Case cases[] = {
      // Character steps count bytes of whole characters.
      {"right over ascii then é", "héllo", 0, {kRight}, "héllo", 1},
      {"right twice", "héllo", 0, {kRight, kRight}, "héllo", 3},
      {"left over é", "héllo", 3, {kLeft}, "héllo", 1},
      {"zero step moves forward", "héllo", 1, {kStay0}, "héllo", 3},
      {"left at start", "ab", 0, {kLeft}, "ab", 0},
      {"right at end", "ab", 2, {kRight}, "ab", 2},
      {"right over emoji", "😀x", 0, {kRight}, "😀x", 4},
      // Insertion.
      {"insert ascii", "ac", 1, {insert(U'b')}, "abc", 2},
      {"insert emoji", "ab", 1, {insert(U'😀')}, "a😀b", 5},
      {"insert at end", "日", 3, {insert(U'本')}, "日本", 6},
      {"surrogate becomes U+FFFD", "", 0, {insert(0xD800)}, "\xEF\xBF\xBD", 3},
      // Character deletion.
      {"backspace at 0", "abc", 0, {kBackspace}, "abc", 0},
      {"backspace multibyte", "日本", 6, {kBackspace}, "日", 3},
      {"delete at end", "abc", 3, {kDelete}, "abc", 3},
      {"delete multibyte", "é!", 0, {kDelete}, "!", 0},
      // Word moves.
      {"word right skips gap and word", "foo  bar", 3, {kWordRight}, "foo  bar", 8},
      {"underscore is a word char", "a_b-c", 0, {kWordRight}, "a_b-c", 3},
      {"word left lands on word start", "foo.bar", 7, {kWordLeft}, "foo.bar", 4},
      {"word left over CJK", nihongo, nihongo.size(), {kWordLeft}, nihongo, 10},
      {"word left twice", nihongo, nihongo.size(), {kWordLeft, kWordLeft}, nihongo, 0},
      {"CJK full stop separates", "你好。世界", 15, {kWordLeft}, "你好。世界", 9},
      {"other-script digits are word chars", "x ١٢٣", 8, {kWordLeft}, "x ١٢٣", 2},
      {"only separators left", "  ,", 3, {kWordLeft}, "  ,", 0},
      {"only separators right", "a ,.", 1, {kWordRight}, "a ,.", 4},
      {"word right at end", "abc", 3, {kWordRight}, "abc", 3},
      // Word deletion.
      {"delete word back", "foo bar", 7, {kDelWordLeft}, "foo ", 4},
      {"delete word back twice", "foo bar", 7, {kDelWordLeft, kDelWordLeft}, "", 0},
      {"delete word back at 0", "foo", 0, {kDelWordLeft}, "foo", 0},
      {"delete word back mid", "héllo wörld", 13, {kDelWordLeft}, "héllo ", 7},
      {"delete word forward", "foo, bar", 0, {kDelWordRight}, ", bar", 0},
      {"delete word forward from gap", "foo bar baz", 3, {kDelWordRight}, "foo baz", 3},
      {"delete word forward at end", "foo", 3, {kDelWordRight}, "foo", 3},
      // Hostile input: invalid bytes step as one character each, a stale cursor is clamped.
      {"invalid byte is one char",
       "a\xFF"
       "b",
       3,
       {kBackspace, kBackspace},
       "a",
       1},
      {"truncated sequence", "a\xE6\x97", 3, {kLeft}, "a\xE6\x97", 1},
      {"cursor past end", "ab", 9, {kBackspace}, "a", 1},
      {"insert past end", "ab", 9, {insert(U'c')}, "abc", 3},
  };
  // Each case copies its text and cursor so that the const table stays as written. The ops then
  // mutate the copies in sequence, and the name is streamed so that a failure shows which case
  // broke.
  for (const auto& c : cases) {
    std::string text = c.text;
    std::size_t cursor = c.cursor;
    for (const auto& op : c.ops) op(text, cursor);
    EXPECT_EQ(text, c.want_text) << c.name;
    EXPECT_EQ(cursor, c.want_cursor) << c.name;
  }
}

// Letters and digits of any script count as word characters, as do numeral forms such as Ⅻ and ²,
// and underscore. Punctuation, ASCII and ideographic spaces, emoji and the out-of-range value
// 0x110000 do not.
TEST(InputEdit, WordCharacters) {
  const std::pair<char32_t, bool> cases[] = {
      {U'a', true},  {U'Z', true},  {U'7', true},   {U'_', true},  {U'é', true},    {U'日', true},
      {U'ア', true}, {U'٣', true},  {U'Ⅻ', true},   {U'²', true},  {U' ', false},   {U'-', false},
      {U'.', false}, {U'/', false}, {U'。', false}, {U'😀', false}, {0x3000, false}, {0x110000, false},
  };
  // The cast makes a failure print the code point as a number.
  for (auto [ch, want] : cases) EXPECT_EQ(is_word_char(ch), want) << static_cast<unsigned>(ch);
}

}  // namespace
}  // namespace quor::input_edit
