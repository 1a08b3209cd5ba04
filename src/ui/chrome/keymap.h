// The key bindings, as data. The help overlay draws this table and the key dispatch asks it
// what a key means (`keymap::is(Binding::Stage, key)`), so the keys a user reads in the help
// are the keys that work. A test checks that every chord of a binding is named in its help
// text.
//
//   Binding::Up   help "↑ / k / Ctrl+P"   chords Up, k, Ctrl+p
//
// Rows without chords describe mouse gestures or modes the dispatch handles by itself.
// The quit keys, the page keys, the digits and the per-tab keys are all looked up here.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <variant>

#include "core/i18n.h"
#include "term/event.h"

namespace quor::ui::keymap {

// One key with exactly these modifiers (for characters: the character as decoded).
struct Chord {
  term::KeyCode code;
  char32_t ch = 0;
  term::Mods mods;
  std::uint8_t fn = 0;
};

enum class Binding : std::uint8_t {
  Quit, CycleTab, SwitchFocus, JumpTab, Up, Down, PageUp, PageDown, HScroll, HScrollFast,
  VisualMode, RangeBy1, RangeBy10, VisualClick, ExitVisual, ShiftExtend, ShiftClick, LineEnds,
  MouseHScroll, StageUnstage, Discard, ToggleLayout, ToggleMode, ToggleTree, Refresh, SelectMode,
  Help, QuickOpen, GlobalSearch, PlaceMode, Rename, Trash, Delete, ContextMenu, CloseHelp,
  // Bound keys the help table does not list as rows of their own.
  OpenEditor, Cancel, FindForward, FindBackward, FindStep,
};

struct Entry {
  Binding binding;
  // The key column of the help: a fixed text, or a message when the key name is translated.
  std::variant<std::string_view, i18n::Msg> key;
  i18n::Msg description;
  std::span<const Chord> chords;
};

// The help rows, top to bottom.
std::span<const Entry> entries();
// Bindings that work without a help row of their own: Enter / e open the editor, n and Esc
// cancel a prompt, "/" "?" "n" "N" drive the in-view find.
struct Unlisted {
  Binding binding;
  std::span<const Chord> chords;
};
std::span<const Unlisted> unlisted();
// Every chord of a binding, listed or not.
std::span<const Chord> chords(Binding b);
const Entry& entry(Binding b);
// The key column text of an entry in the current language.
std::string_view key_text(const Entry& e);

bool matches(const Chord& c, const term::KeyEvent& key);
// Whether the key is one of the binding's chords.
bool is(Binding b, const term::KeyEvent& key);
// The names a chord goes by in help texts ("Ctrl+P", "↑", "PgUp", "Del", ...).
std::vector<std::string> chord_names(const Chord& c);

}  // namespace quor::ui::keymap
