// The rows of the help overlay as the manual lists them, in English: the same list the overlay
// draws (input::help_rows(), what the key tables bind).
#pragma once

#include <string>
#include <vector>

#include "core/i18n.h"
#include "input/key_tables.h"
#include "roff.h"
#include "ui/base/keymap.h"

namespace quor::roff {

inline std::vector<KeyRow> help_rows() {
  constexpr auto en = i18n::Lang::English;
  std::vector<KeyRow> rows;
  for (const ui::keymap::HelpLine& row : input::help_rows())
    rows.push_back({std::string(ui::keymap::key_text(row, en)), std::string(ui::keymap::description_text(row, en))});
  return rows;
}

}  // namespace quor::roff
