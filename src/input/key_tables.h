// Every key table of the program, in the order a key meets them, and the help rows they make.
//
//   table                 keys work while
//   suspend, …            a modal layer (input/modes.h) with a table of its own is active
//   global                no layer above took the key (input/global_actions.h)
//   leader                right after Space (the letters of the palettes)
//   Files, Search, …      the tab is shown (ui/tabs.h), for the focused panel
//   gestures              — (clicks, the wheel, drops: rows without chords)
//
// The help overlay and the manual page list the catalogue's entries (ui/base/keymap.h) that
// some row of these tables names, once each, in the catalogue's order: a row added to any
// table, or a table a new tab or layer brings, is listed without touching this file.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/base/hit_test.h"
#include "ui/base/actions.h"
#include "ui/base/keymap.h"

namespace quor::input {

struct KeyTable {
  // The modal layer's name, "global", "leader", "gestures", or the tab's.
  std::string_view name;
  std::span<const ui::ActionInfo> rows = {};
  // A tab's table: its keys work while the tab is shown.
  std::optional<Tab> tab = std::nullopt;
  // The rows answer the key typed after the leader (Space).
  bool after_leader = false;
};

std::vector<KeyTable> key_tables();

// The help entries the rows of `tables` name, each once, in the catalogue's order.
std::vector<const ui::keymap::Entry*> listed_entries(std::span<const KeyTable> tables);
// The help overlay's rows: listed_entries(key_tables()), made once.
std::span<const ui::keymap::Entry* const> help_rows();

}  // namespace quor::input
