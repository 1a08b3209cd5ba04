// Single-line text editing on a UTF-8 text and a byte cursor.
//
// Free functions over (text, cursor) so that every input (inline rename, quick open, search
// boxes, in-view find) keeps its own pair in its own state record. The cursor is a byte
// offset on a character boundary; converting it to a screen column is the renderer's job.
//
//   "foo bar|"  delete_word_backward  ->  "foo |"  ->  "|"
//   "a_b|-c"    a word is letters, digits (any script) and "_"; the rest separates words
//
// The operations stay safe on text that is not valid UTF-8 (pasted bytes): stepping treats
// each maximal invalid sequence as one character, and a cursor past the end is clamped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quor {

// A query longer than this (in bytes) takes no more characters: a huge paste cannot make
// every keystroke score megabytes of query against the whole index, or search every row for it.
inline constexpr std::size_t kMaxQueryBytes = 4096;

}  // namespace quor

namespace quor::input_edit {

// Inserts the character's UTF-8 encoding at the cursor and moves the cursor past it.
// A value that is no Unicode scalar value is inserted as U+FFFD.
void insert_char(std::string& text, std::size_t& cursor, char32_t ch);
// Removes the character before the cursor (nothing at 0).
void backspace(std::string& text, std::size_t& cursor);
// Removes the character at the cursor (nothing at the end); the cursor stays.
void delete_char_forward(std::string& text, std::size_t& cursor);
// Only the sign counts: negative steps back one character, zero or positive forward one.
void move_cursor(const std::string& text, std::size_t& cursor, int step);
// Skips separators, then word characters.
void move_cursor_word_backward(const std::string& text, std::size_t& cursor);
void move_cursor_word_forward(const std::string& text, std::size_t& cursor);
// Removes the text the matching word move would pass over.
void delete_word_backward(std::string& text, std::size_t& cursor);
void delete_word_forward(std::string& text, std::size_t& cursor);

// Letters and digits of any script (general categories L* and N*) and "_".
bool is_word_char(char32_t ch);

// Inserts pasted text at the cursor the way typing it would, character by character, without
// its line breaks (every input is one line), and no further once the text would pass
// `max_bytes`. False when nothing was inserted.
bool insert_text(std::string& text, std::size_t& cursor, std::string_view pasted, std::size_t max_bytes);

}  // namespace quor::input_edit
