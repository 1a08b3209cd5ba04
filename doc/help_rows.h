// The rows of the help overlay as the manual lists them, in English: the same list the overlay
// draws (input::help_rows(), what the key tables bind).
#pragma once

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/i18n.h"
#include "input/key_tables.h"
#include "roff.h"
#include "ui/base/keymap.h"

namespace quor::roff {

inline std::vector<KeyRow> help_rows() {
  constexpr auto en = i18n::Lang::English;
  std::vector<KeyRow> rows;
  for (const ui::keymap::Entry* row : input::help_rows()) {
    const ui::keymap::Entry& e = *row;
    std::string keys = std::visit(
        [&](const auto& k) {
          if constexpr (std::is_same_v<std::decay_t<decltype(k)>, i18n::Msg>) return std::string(i18n::text(k, en));
          else return std::string(k);
        },
        e.key);
    rows.push_back({std::move(keys), std::string(ui::keymap::description_text(e, en))});
  }
  return rows;
}

}  // namespace quor::roff
