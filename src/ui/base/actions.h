// Actions as data: one table per tab (and per modal layer), each row an id, its keys, the help
// row that lists them, whether it can run now (and why not), and what it runs.
//
// Keys, clicks and the help overlay all read the same rows: a key runs the first row whose
// chords it matches (for the focused panel); a click region names a row by its id (with
// arguments); the help overlay lists the help entries the rows name (input/key_tables.h). So a
// key the help shows always reaches an action, and a key and a click on the same thing run the
// same code.
//
//   constexpr Action<GitEnv> kActions[] = {
//       {"git.stage", Binding::StageUnstage, keys::kS, Where::Both, nullptr, stage},
//       {"git.diff.down", Binding::Down, keys::kDown, Where::Main, nullptr, diff_down},
//   };
//
// `Env` is what the table's actions work on: a feature, or a small struct of the features a
// tab shows. Rows with no keys are run by clicks only; rows with no help entry work without a
// help line of their own (Enter / e, the prompts' n and Esc).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n.h"
#include "core/value.h"
#include "term/event.h"
#include "ui/base/keymap.h"

namespace quor::ui {

// The panel with the keyboard focus (and, for the mouse, the panel under the pointer).
enum class Side : std::uint8_t { Sidebar, Main };

// Where an action's keys work.
enum class Where : std::uint8_t { Both, Sidebar, Main };

inline bool works_in(Where w, Side s) { return w == Where::Both || (w == Where::Sidebar) == (s == Side::Sidebar); }

// What ran an action: a click (with its arguments) or a key.
struct Invocation {
  const Value& args;
  const term::KeyEvent* key = nullptr;
  Side side = Side::Sidebar;
};

inline const Value& no_args() {
  static const Value kNull;
  return kNull;
}

template <class Env>
struct Action {
  std::string_view id;
  keymap::Binding help = keymap::Binding::None;
  std::span<const keymap::Chord> keys = {};
  Where where = Where::Both;
  // Why the action cannot run now (null: it can). A key or click of a blocked action does
  // nothing else; a reason with a text is shown as a warning.
  const i18n::Text* (*blocked)(const Env& env) = nullptr;
  void (*run)(Env& env, const Invocation& how) = nullptr;
  // The help's description, when the row says it rather than its help entry (a text made
  // from the tab table), or the row's own help line when it names no entry (`help` None):
  // this text beside the names of its chords.
  const i18n::Text* help_text = nullptr;
  // The row's label on the status line ("stage"), when its key is one of the few the status
  // line names for its panel; null: not named there.
  const i18n::Text* hint = nullptr;
};

// What looking a key or an id up in a table found.
enum class Ran : std::uint8_t {
  No,       // no row matches: the key means nothing here
  Done,     // the row ran
  Blocked,  // the row matches but cannot run now
};

// A row without its function: what the help overlay and the tests read of a table.
struct ActionInfo {
  std::string_view id;
  keymap::Binding help = keymap::Binding::None;
  std::span<const keymap::Chord> keys;
  Where where = Where::Both;
  const i18n::Text* help_text = nullptr;
};

// The id of the row a key or click last ran on this thread (empty before any). A test that
// sends a key through the whole routing reads it to tell which row answered.
inline thread_local std::string_view last_ran;

template <class Env>
bool key_matches(const Action<Env>& a, const term::KeyEvent& key, Side side) {
  if (!works_in(a.where, side)) return false;
  for (const keymap::Chord& c : a.keys)
    if (keymap::matches(c, key)) return true;
  return false;
}

// Runs `a` unless it is blocked; a blocked row's reason goes to `warn` (when it has a text).
template <class Env, class Warn>
Ran run_action(const Action<Env>& a, Env& env, const Invocation& how, Warn&& warn) {
  if (a.blocked) {
    if (const i18n::Text* why = a.blocked(env)) {
      if (!why->en.empty()) warn(*why);
      return Ran::Blocked;
    }
  }
  last_ran = a.id;
  a.run(env, how);
  return Ran::Done;
}

// A key: the first row for the focused side whose chords it matches and that can run. Rows
// sharing a key (y answers whichever prompt is open) are tried in order; when none can run
// the key is Blocked (the first reason with a text is shown).
template <class Env, class Warn>
Ran run_key(std::span<const Action<Env>> table, Env& env, const term::KeyEvent& key, Side side, Warn&& warn) {
  const i18n::Text* reason = nullptr;
  bool matched = false;
  for (const Action<Env>& a : table) {
    if (!key_matches(a, key, side)) continue;
    matched = true;
    const i18n::Text* why = a.blocked ? a.blocked(env) : nullptr;
    if (!why) {
      last_ran = a.id;
      a.run(env, Invocation{no_args(), &key, side});
      return Ran::Done;
    }
    if (!reason && !why->en.empty()) reason = why;
  }
  if (!matched) return Ran::No;
  if (reason) warn(*reason);
  return Ran::Blocked;
}

// A click command: the row with this id.
template <class Env, class Warn>
Ran run_command(std::span<const Action<Env>> table, Env& env, std::string_view id, const Value& args, Side side,
                Warn&& warn) {
  for (const Action<Env>& a : table)
    if (a.id == id) return run_action(a, env, Invocation{args, nullptr, side}, warn);
  return Ran::No;
}

template <class Env>
std::vector<ActionInfo> describe(std::span<const Action<Env>> table) {
  std::vector<ActionInfo> out;
  out.reserve(table.size());
  for (const Action<Env>& a : table) out.push_back(ActionInfo{a.id, a.help, a.keys, a.where, a.help_text});
  return out;
}

// A key the status line names: the row it runs and the row's short label.
struct Hint {
  std::string_view id;
  keymap::Chord key;
  const i18n::Text* label = nullptr;
};

// Adds the hints of `table` for the focused `side`, in table order: each row with a label
// whose first key works there now and runs that row (no earlier row of the table takes the
// key). A label already added (the diff's s and the list's s) is named once.
template <class Env>
void add_hints(std::vector<Hint>& out, std::span<const Action<Env>> table, const Env& env, Side side) {
  auto runs = [&](const Action<Env>& a) { return works_in(a.where, side) && !(a.blocked && a.blocked(env)); };
  for (std::size_t i = 0; i < table.size(); ++i) {
    const Action<Env>& a = table[i];
    if (!a.hint || a.keys.empty() || !runs(a)) continue;
    if (std::any_of(out.begin(), out.end(), [&](const Hint& h) { return h.label == a.hint; })) continue;
    const keymap::Chord& key = a.keys.front();
    const auto takes_key = [&](const Action<Env>& b) {
      return std::any_of(b.keys.begin(), b.keys.end(), [&](const keymap::Chord& c) {
        return c.code == key.code && c.ch == key.ch && c.mods == key.mods && c.fn == key.fn;
      });
    };
    if (std::any_of(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(i),
                    [&](const Action<Env>& b) { return runs(b) && takes_key(b); }))
      continue;
    out.push_back(Hint{a.id, key, a.hint});
  }
}

// " s:stage u:unstage": each hint as its key's name and its label in `lang`.
inline std::string hints_text(std::span<const Hint> hints, i18n::Lang lang) {
  std::string out;
  for (const Hint& h : hints) {
    const std::vector<std::string> names = keymap::chord_names(h.key);
    if (names.empty()) continue;
    out += ' ';
    out += names.front();
    out += ':';
    out += lang == i18n::Lang::Chinese ? h.label->zh : h.label->en;
  }
  return out;
}

// A reason that is shown nowhere: the action is simply not available (nothing selected).
inline constexpr i18n::Text kUnavailable{"", ""};

}  // namespace quor::ui
