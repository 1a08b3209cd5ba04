/*
 * Edits a one-line UTF-8 input buffer in place through a byte cursor. Every function first clamps
 * the cursor to the text's length, then moves it by whole code points with utf8::prev and
 * utf8::next. Word motions and deletions share two scanners that skip separators and then a run of
 * word characters, as judged by is_word_char. insert_text feeds pasted text through insert_char
 * one code point at a time under a byte cap.
 */
#include "core/input_edit.h"

#include <utf8proc.h>

#include "core/utf8.h"

namespace quor::input_edit {

namespace {

// Callers keep the cursor on a boundary; clamping makes a stale cursor (text replaced under
// it) harmless instead of an out-of-range erase.
std::size_t clamp(const std::string& text, std::size_t cursor) { return cursor > text.size() ? text.size() : cursor; }

// An invalid sequence never counts as a word character, so it acts as a separator.
bool word_at(const std::string& text, std::size_t i) {
  utf8::Decoded d = utf8::decode(text, i);
  return d.valid && is_word_char(d.cp);
}

// Skips separators leftwards, then the word before them. In "foo bar" from 7 this reaches 4; from
// 4 (just after the space) it reaches 0.
std::size_t word_start_before(const std::string& text, std::size_t pos) {
  while (pos > 0 && !word_at(text, utf8::prev(text, pos))) pos = utf8::prev(text, pos);
  while (pos > 0 && word_at(text, utf8::prev(text, pos))) pos = utf8::prev(text, pos);
  return pos;
}

// Mirrors word_start_before to the right: in "foo bar" from 0 it stops at 3, and from 3 it stops
// at 7.
std::size_t word_end_after(const std::string& text, std::size_t pos) {
  while (pos < text.size() && !word_at(text, pos)) pos = utf8::next(text, pos);
  while (pos < text.size() && word_at(text, pos)) pos = utf8::next(text, pos);
  return pos;
}

}  // namespace

// Letters and numbers of every script count as word characters, plus '_'. Values above U+10FFFF
// are rejected before utf8proc is asked.
bool is_word_char(char32_t ch) {
  if (ch == U'_') return true;
  if (ch > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(ch))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    default: return false;
  }
}

void insert_char(std::string& text, std::size_t& cursor, char32_t ch) {
  cursor = clamp(text, cursor);
  std::string enc = utf8::encode(ch);
  text.insert(cursor, enc);
  cursor += enc.size();
}

void backspace(std::string& text, std::size_t& cursor) {
  cursor = clamp(text, cursor);
  if (cursor == 0) return;
  std::size_t p = utf8::prev(text, cursor);
  text.erase(p, cursor - p);
  cursor = p;
}

void delete_char_forward(std::string& text, std::size_t& cursor) {
  cursor = clamp(text, cursor);
  if (cursor >= text.size()) return;
  text.erase(cursor, utf8::next(text, cursor) - cursor);
}

void move_cursor(const std::string& text, std::size_t& cursor, int step) {
  cursor = clamp(text, cursor);
  // Any step of zero or more moves one code point forward; only a negative step moves back.
  cursor = step < 0 ? utf8::prev(text, cursor) : utf8::next(text, cursor);
}

void move_cursor_word_backward(const std::string& text, std::size_t& cursor) {
  cursor = word_start_before(text, clamp(text, cursor));
}

void move_cursor_word_forward(const std::string& text, std::size_t& cursor) {
  cursor = word_end_after(text, clamp(text, cursor));
}

void delete_word_backward(std::string& text, std::size_t& cursor) {
  cursor = clamp(text, cursor);
  std::size_t start = word_start_before(text, cursor);
  text.erase(start, cursor - start);
  cursor = start;
}

void delete_word_forward(std::string& text, std::size_t& cursor) {
  cursor = clamp(text, cursor);
  std::size_t end = word_end_after(text, cursor);
  text.erase(cursor, end - cursor);
}

// CR and LF are dropped, so a paste stays on one line. It stops at the first character that might
// overflow: with max_bytes 10 and 7 bytes present, even a one-byte character is refused. It
// returns whether anything was inserted.
bool insert_text(std::string& text, std::size_t& cursor, std::string_view pasted, std::size_t max_bytes) {
  bool inserted = false;
  for (std::size_t i = 0; i < pasted.size();) {
    const utf8::Decoded d = utf8::decode(pasted, i);
    i += d.len;
    if (d.cp == U'\n' || d.cp == U'\r') continue;
    // Room for the longest encoding (4 bytes) is asked, so the text never passes the cap.
    if (text.size() + 4 > max_bytes) break;
    insert_char(text, cursor, d.cp);
    inserted = true;
  }
  return inserted;
}

}  // namespace quor::input_edit
