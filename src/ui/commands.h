// Click commands as data: a panel declares a table of ids and the functions that run them.
// The click dispatch looks an id up in the tables of every tab (ui/tabs.h); a test checks that
// no id is declared twice.
//
//   constexpr CommandEntry kCommands[] = {{"git.stage", stage}, {"git.unstage", unstage}};
#pragma once

#include <span>
#include <string_view>

#include "core/value.h"

namespace quor {
class App;
}

namespace quor::ui {

struct CommandEntry {
  std::string_view id;
  void (*run)(App& app, const Value& args);
};

// Runs the entry with this id; false when the table has none.
inline bool run_command(std::span<const CommandEntry> table, App& app, std::string_view id, const Value& args) {
  for (const CommandEntry& e : table) {
    if (e.id == id) {
      e.run(app, args);
      return true;
    }
  }
  return false;
}

}  // namespace quor::ui
