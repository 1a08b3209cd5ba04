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
// table, or a table a new tab or layer brings, is listed without touching this file. Key
// texts the catalogue leaves to the chords (the tab digits) follow the tables' rows.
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

// The help lines of the entries the rows of `tables` name, each once, in the catalogue's
// order. An entry's key column made from chords lists those of every row naming it, in table
// order; a description the entry leaves to its rows is the first naming row's. Then the rows
// that carry their own help text instead of an entry, once per text, in table order, their
// key column made from their chords: a new action is listed by its row alone.
std::vector<ui::keymap::HelpLine> help_lines(std::span<const KeyTable> tables);
// The help overlay's rows: help_lines(key_tables()), made once.
std::span<const ui::keymap::HelpLine> help_rows();

}  // namespace quor::input
