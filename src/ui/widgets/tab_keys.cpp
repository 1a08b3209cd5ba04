/*
 * Reduces a key event to the columns a sideways key moves, the offset a line-end key picks, or
 * whether it is a leader letter.
 */
#include "ui/widgets/tab_keys.h"

#include <limits>

namespace quor::ui {

int sideways_columns(const term::KeyEvent& key) {
  const int n = key.mods.has(term::Mods::Shift) ? 10 : 1;
  return key.code == term::KeyCode::Left ? -n : n;
}

std::size_t line_end_offset(const term::KeyEvent& key) {
  // End's largest value is left for the panel to clamp.
  return key.code == term::KeyCode::Home ? 0 : std::numeric_limits<std::size_t>::max();
}

bool is_leader_letter(const term::KeyEvent& key) {
  return key.code == term::KeyCode::Char && (key.mods.plain() || key.mods.only(term::Mods::Shift)) &&
         (key.ch == U'f' || key.ch == U'F' || key.ch == U'p' || key.ch == U'P');
}

}  // namespace quor::ui
