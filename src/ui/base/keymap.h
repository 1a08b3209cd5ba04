// The help catalogue: for each help row (Binding) the key text and the description, in the
// order the help overlay reads, and the named chord sets (`keys::k…`) the action tables bind.
// The catalogue binds nothing itself: the help overlay lists the rows whose Binding some
// action table names (input/key_tables.h), so it shows only keys that reach an action, and a
// test checks that every chord a row binds is named by its help row's key text.
//
//   Binding::Up   key text "↑ / k / Ctrl+P"   bound by rows with keys::kUp (Up, k, Ctrl+P)
//
// Rows whose keys are gestures (a click, the wheel, a drop) have no chords anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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
  None,  // no help row: an action run by clicks, or by keys the help does not list
  Quit,
  CycleTab,
  SwitchFocus,
  JumpTab,
  Up,
  Down,
  PageUp,
  PageDown,
  HScroll,
  HScrollFast,
  VisualMode,
  RangeBy1,
  RangeBy10,
  VisualClick,
  ExitVisual,
  ShiftExtend,
  ShiftClick,
  LineEnds,
  MouseHScroll,
  StageUnstage,
  Discard,
  ToggleLayout,
  ToggleMode,
  ToggleTree,
  Refresh,
  SelectMode,
  Help,
  QuickOpen,
  GlobalSearch,
  PlaceMode,
  Rename,
  Trash,
  Delete,
  ContextMenu,
  Suspend,
  CloseHelp,
  // The Git tab's commit keys (the open panel lists its own keys in its hint line).
  Commit,
  CommitInEditor,
  HunkStep,
  DiffEnds,
  // The Graph tab's history beyond the first page.
  ListEnds,
  LoadAll,
  HistorySearch,
  // Prompts, the editor, the in-view find, the commit panel, the language.
  OpenEditor,
  FindForward,
  FindBackward,
  FindStep,
  Confirm,
  Cancel,
  CommitRun,
  CommitAmend,
  Language,
};

// The chords of the key table, by name, for the action tables to bind.
namespace keys {
inline constexpr Chord ch(char32_t c, term::Mods m = {}) { return Chord{term::KeyCode::Char, c, m}; }
inline constexpr Chord key(term::KeyCode k, term::Mods m = {}) { return Chord{k, 0, m}; }
inline constexpr term::Mods kCtrl = term::Mods::Control;
inline constexpr term::Mods kShift = term::Mods::Shift;

inline constexpr Chord kQuit[] = {ch('q'), ch('c', kCtrl)};
inline constexpr Chord kCycle[] = {key(term::KeyCode::Tab)};
inline constexpr Chord kFocus[] = {key(term::KeyCode::BackTab), key(term::KeyCode::BackTab, kShift)};
// The digits the tab keys take from, one per tab of the tab table in order (its first nine).
inline constexpr Chord kDigits[] = {ch('1'), ch('2'), ch('3'), ch('4'), ch('5'), ch('6'), ch('7'), ch('8'), ch('9')};
inline constexpr Chord kUp[] = {key(term::KeyCode::Up), ch('k'), ch('p', kCtrl)};
inline constexpr Chord kDown[] = {key(term::KeyCode::Down), ch('j'), ch('n', kCtrl)};
inline constexpr Chord kPageUp[] = {key(term::KeyCode::PageUp)};
inline constexpr Chord kPageDown[] = {key(term::KeyCode::PageDown)};
inline constexpr Chord kHScroll[] = {key(term::KeyCode::Left), key(term::KeyCode::Right)};
inline constexpr Chord kHScrollFast[] = {key(term::KeyCode::Left, kShift), key(term::KeyCode::Right, kShift)};
inline constexpr Chord kVisual[] = {ch('V'), ch('V', kShift)};
inline constexpr Chord kRange1[] = {key(term::KeyCode::Up), key(term::KeyCode::Down)};
inline constexpr Chord kRange10[] = {key(term::KeyCode::PageUp), key(term::KeyCode::PageDown)};
inline constexpr Chord kEsc[] = {key(term::KeyCode::Esc)};
inline constexpr Chord kShiftExtend[] = {key(term::KeyCode::Up, kShift), key(term::KeyCode::Down, kShift)};
inline constexpr Chord kLineEnds[] = {key(term::KeyCode::Home), key(term::KeyCode::End)};
inline constexpr Chord kStage[] = {ch('s'), ch('u')};
inline constexpr Chord kDiscard[] = {ch('d'), ch('y')};
inline constexpr Chord kLayout[] = {ch('m')};
inline constexpr Chord kMode[] = {ch('f')};
inline constexpr Chord kTree[] = {ch('t')};
inline constexpr Chord kRefresh[] = {ch('r')};
inline constexpr Chord kSelect[] = {ch('v')};
inline constexpr Chord kHelp[] = {ch('h')};
// The leader (Space), and the letters after it (a Shift reported with the small letter too).
inline constexpr Chord kLeader[] = {ch(' ')};
inline constexpr Chord kQuickOpen[] = {ch('p'), ch('P'), ch('P', kShift), ch('p', kShift)};
inline constexpr Chord kGlobalSearch[] = {ch('f'), ch('F'), ch('F', kShift), ch('f', kShift)};
inline constexpr Chord kRename[] = {Chord{term::KeyCode::F, 0, {}, 2}};
inline constexpr Chord kTrash[] = {ch('d'), key(term::KeyCode::Delete), key(term::KeyCode::Backspace)};
inline constexpr Chord kDelete[] = {ch('D'), ch('D', kShift), ch('d', kShift), key(term::KeyCode::Delete, kShift),
                                    key(term::KeyCode::Backspace, kShift)};
inline constexpr Chord kSuspend[] = {ch('z', kCtrl)};
inline constexpr Chord kLanguage[] = {ch('L'), ch('L', kShift), ch('l', kShift)};

// Single keys of shared rows, for actions that take only one of a row's keys.
inline constexpr Chord kS[] = {ch('s')};
inline constexpr Chord kU[] = {ch('u')};
inline constexpr Chord kD[] = {ch('d')};
inline constexpr Chord kY[] = {ch('y')};
inline constexpr Chord kN[] = {ch('n')};
inline constexpr Chord kEscOrN[] = {key(term::KeyCode::Esc), ch('n')};

inline constexpr Chord kOpenEditor[] = {key(term::KeyCode::Enter), ch('e')};
inline constexpr Chord kCancel[] = {key(term::KeyCode::Esc), ch('n')};
inline constexpr Chord kFindForward[] = {ch('/')};
inline constexpr Chord kFindBackward[] = {ch('?'), ch('?', kShift)};
inline constexpr Chord kFindStep[] = {ch('n'), ch('N'), ch('N', kShift), ch('n', kShift)};

inline constexpr Chord kListEnds[] = {key(term::KeyCode::Home), key(term::KeyCode::End), ch('g'), ch('G'),
                                      ch('G', kShift)};
inline constexpr Chord kDiffEnds[] = {ch('g'), ch('G'), ch('G', kShift)};
inline constexpr Chord kLoadAll[] = {ch('A'), ch('A', kShift)};
inline constexpr Chord kHistorySearch[] = {ch('s')};

inline constexpr Chord kCommit[] = {ch('c')};
inline constexpr Chord kCommitInEditor[] = {ch('C'), ch('C', kShift)};
inline constexpr Chord kCommitRun[] = {ch('s', kCtrl), key(term::KeyCode::Enter, kCtrl)};
inline constexpr Chord kCommitAmend[] = {ch('a', term::Mods::Alt), ch('A', term::Mods::Alt)};

}  // namespace keys

// A help row's description: an entry of the message table, a text of the catalogue's own, or
// (none given) the text of the first action row that names the entry (a text made from the tab
// table, say).
struct Description {
  constexpr Description() = default;
  constexpr Description(i18n::Msg m) : msg(m) {}            // NOLINT(google-explicit-constructor)
  constexpr Description(const i18n::Text& t) : text(&t) {}  // NOLINT(google-explicit-constructor)
  std::optional<i18n::Msg> msg;
  const i18n::Text* text = nullptr;
};

// The key column made from the chords of the rows that name the entry (chords_text).
struct FromChords {};

struct Entry {
  Binding binding;
  // The key column of the help: made from the chords, a fixed text, or a message when the key
  // name is translated.
  std::variant<FromChords, std::string_view, i18n::Msg> key;
  Description description;
};

// One line of the help overlay: an entry with its key column and description settled, in
// both languages.
struct HelpLine {
  Binding binding = Binding::None;
  std::string keys[2];  // English, Chinese
  std::string description[2];
};

// The catalogue, in the help's reading order (the overlay shows those some table uses).
std::span<const Entry> entries();
// The catalogue's entry of a binding; null for Binding::None.
const Entry* entry(Binding b);
// The key column text of an entry in `lang` (empty when made from chords).
std::string_view key_text(const Entry& e, i18n::Lang lang);
// The description of an entry in `lang` (empty when an action row gives it).
std::string_view description_text(const Entry& e, i18n::Lang lang);
// A help line's columns in `lang`, or in the current language.
std::string_view key_text(const HelpLine& l, i18n::Lang lang);
std::string_view key_text(const HelpLine& l);
std::string_view description_text(const HelpLine& l, i18n::Lang lang);
std::string_view description_text(const HelpLine& l);

// The key column for chords, in their order: each chord by its first name, a chord another
// already names left out, and a run of three or more digits as its ends.
//   {q, Ctrl+C} → "q / Ctrl+C"   {n, N, Shift+N} → "n / N"   {1, 2, 3, 4, 5} → "1 … 5"
std::string chords_text(std::span<const Chord> chords);

bool matches(const Chord& c, const term::KeyEvent& key);
// The names a chord goes by in help texts ("Ctrl+P", "↑", "PgUp", "Del", ...).
std::vector<std::string> chord_names(const Chord& c);
// Whether a key text names the chord (in English, any case; "1 … 4" names the digits of its
// range).
bool names(std::string_view key_text, const Chord& c);

}  // namespace quor::ui::keymap
