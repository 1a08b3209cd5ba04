/*
 * Turns one key event into a change of a single-line text and its byte cursor, then passes the
 * result to the owner's callbacks. `edit` clamps the cursor and handles the named keys first. It
 * then handles Ctrl and Alt chords on characters, and inserts a plain character only if it fits
 * the byte limit. `react` runs the reaction for the result and reports whether the key was
 * consumed, and `handle` chains the two.
 */
#include "ui/base/line_input.h"

#include "core/input_edit.h"
#include "core/utf8.h"

namespace quor::ui::line_input {

namespace {

using term::KeyCode;
using term::Mods;

// Catches C0 controls, DEL and the C1 range; these are never inserted as text.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

Outcome edit(std::string& text, std::size_t& cursor, const term::KeyEvent& k, std::size_t max_bytes) {
  // A cursor past the end, left there when the text shrank elsewhere, is pulled back to the end
  // before any edit uses it.
  if (cursor > text.size()) cursor = text.size();
  const std::size_t before = text.size();
  const bool word = k.mods.has(Mods::Control) || k.mods.has(Mods::Alt);
  // Edited only when the byte length changed: Backspace at cursor 0 leaves the size as it was and
  // reports Moved.
  auto edited = [&] { return text.size() != before ? Outcome::Edited : Outcome::Moved; };
  switch (k.code) {
    case KeyCode::Enter: return Outcome::Submit;
    case KeyCode::Esc: return Outcome::Cancel;
    case KeyCode::Backspace:
      if (word) input_edit::delete_word_backward(text, cursor);
      else input_edit::backspace(text, cursor);
      return edited();
    case KeyCode::Delete:
      if (word) input_edit::delete_word_forward(text, cursor);
      else input_edit::delete_char_forward(text, cursor);
      return edited();
    case KeyCode::Left:
      if (word) input_edit::move_cursor_word_backward(text, cursor);
      else input_edit::move_cursor(text, cursor, -1);
      return Outcome::Moved;
    case KeyCode::Right:
      if (word) input_edit::move_cursor_word_forward(text, cursor);
      else input_edit::move_cursor(text, cursor, 1);
      return Outcome::Moved;
    case KeyCode::Home: cursor = 0; return Outcome::Moved;
    case KeyCode::End: cursor = text.size(); return Outcome::Moved;
    // Only characters go on to the chord and insertion steps below; keys such as Up, Down or Tab
    // are the owner's.
    case KeyCode::Char: break;
    default: return Outcome::NotMine;
  }
  if (k.mods.has(Mods::Control)) {
    // Ctrl+Alt on a character is the owner's, unlike on Backspace, Delete and the arrows, where
    // either modifier means a word.
    if (k.mods.has(Mods::Alt)) return Outcome::NotMine;
    switch (k.ch) {
      case U'c': return Outcome::Interrupt;
      case U'a': cursor = 0; return Outcome::Moved;
      case U'e': cursor = text.size(); return Outcome::Moved;
      case U'w': input_edit::delete_word_backward(text, cursor); return edited();
      case U'u':
        text.clear();
        cursor = 0;
        return edited();
      default: return Outcome::NotMine;
    }
  }
  if (k.mods.has(Mods::Alt)) {
    switch (k.ch) {
      case U'b': input_edit::move_cursor_word_backward(text, cursor); return Outcome::Moved;
      case U'f': input_edit::move_cursor_word_forward(text, cursor); return Outcome::Moved;
      case U'd': input_edit::delete_word_forward(text, cursor); return edited();
      default: return Outcome::NotMine;
    }
  }
  // Shift alone passes, so a capital reported with Shift is inserted.
  if (k.mods.has(Mods::Super) || k.mods.has(Mods::Meta) || k.mods.has(Mods::Hyper) || is_control(k.ch))
    return Outcome::NotMine;
  // With max_bytes 10 and 9 bytes of text, "é" (2 bytes) would make 11, so it is refused; the key
  // still counts as consumed.
  if (text.size() + utf8::encode(k.ch).size() > max_bytes) return Outcome::Moved;
  input_edit::insert_char(text, cursor, k.ch);
  return Outcome::Edited;
}

bool react(Outcome o, const Reactions& on) {
  const auto run = [](const std::function<void()>& f) {
    if (f) f();
    return static_cast<bool>(f);
  };
  switch (o) {
    case Outcome::NotMine: return false;
    case Outcome::Moved: return true;
    case Outcome::Edited:
      if (on.edited) on.edited();
      return true;
    // `run` returns false when the reaction is empty, leaving Enter, Esc or Ctrl+C to the owner's
    // own keys.
    case Outcome::Submit: return run(on.submit);
    case Outcome::Cancel: return run(on.cancel);
    case Outcome::Interrupt: return run(on.interrupt);
  }
  // Reached only for a value outside the enumerators, which counts as not handled.
  return false;
}

bool handle(std::string& text, std::size_t& cursor, const term::KeyEvent& key, const Reactions& on,
            std::size_t max_bytes) {
  return react(edit(text, cursor, key, max_bytes), on);
}

}  // namespace quor::ui::line_input
