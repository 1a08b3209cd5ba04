#include "ui/base/keymap.h"

#include <string>
#include <vector>

#include "core/utf8.h"

namespace quor::ui::keymap {

namespace {

using term::KeyCode;
using term::Mods;
using i18n::Msg;

using namespace keys;

template <std::size_t N>
constexpr std::span<const Chord> s(const Chord (&a)[N]) {
  return {a, N};
}

const Entry kEntries[] = {
    {Binding::Quit, std::string_view("q / Ctrl+C"), Msg::help_quit, s(kQuit)},
    {Binding::CycleTab, std::string_view("Tab"), Msg::help_cycle_tabs, s(kCycle)},
    {Binding::SwitchFocus, std::string_view("Shift+Tab"), Msg::help_switch_panel, s(kFocus)},
    {Binding::JumpTab, std::string_view("1 … 9"), Msg::help_jump_tab, s(kJump)},
    {Binding::Up, std::string_view("↑ / k / Ctrl+P"), Msg::help_up, s(kUp)},
    {Binding::Down, std::string_view("↓ / j / Ctrl+N"), Msg::help_down, s(kDown)},
    {Binding::PageUp, std::string_view("PageUp"), Msg::help_page_up, s(kPageUp)},
    {Binding::PageDown, std::string_view("PageDown"), Msg::help_page_down, s(kPageDown)},
    {Binding::HScroll, std::string_view("← / →"), Msg::help_hscroll, s(kHScroll)},
    {Binding::HScrollFast, std::string_view("Shift+← / Shift+→"), Msg::help_hscroll_fast, s(kHScrollFast)},
    {Binding::VisualMode, std::string_view("V"), Msg::help_visual_mode, s(kVisual)},
    {Binding::RangeBy1, std::string_view("↑ / ↓ (visual)"), Msg::help_range_by_1, s(kRange1)},
    {Binding::RangeBy10, std::string_view("PgUp / PgDn (visual)"), Msg::help_range_by_10, s(kRange10)},
    {Binding::VisualClick, std::string_view("Click (visual)"), Msg::help_visual_click, {}},
    {Binding::ExitVisual, std::string_view("Esc"), Msg::help_exit_visual, s(kEsc)},
    {Binding::ShiftExtend, std::string_view("Shift+↑ / Shift+↓"), Msg::help_shift_extend, s(kShiftExtend)},
    {Binding::ShiftClick, std::string_view("Shift+Click"), Msg::help_shift_click, {}},
    {Binding::LineEnds, std::string_view("Home / End"), Msg::help_line_ends, s(kLineEnds)},
    {Binding::MouseHScroll, Msg::key_shift_wheel, Msg::help_mouse_hscroll, {}},
    {Binding::StageUnstage, std::string_view("s / u"), Msg::help_stage, s(kStage)},
    {Binding::Discard, std::string_view("d → y"), Msg::help_discard, s(kDiscard)},
    {Binding::ToggleLayout, std::string_view("m"), Msg::help_toggle_layout, s(kLayout)},
    {Binding::ToggleMode, std::string_view("f"), Msg::help_toggle_mode, s(kMode)},
    {Binding::ToggleTree, std::string_view("t"), Msg::help_toggle_tree, s(kTree)},
    {Binding::Refresh, std::string_view("r"), Msg::help_refresh, s(kRefresh)},
    {Binding::SelectMode, std::string_view("v"), Msg::help_select_mode, s(kSelect)},
    {Binding::Help, std::string_view("h"), Msg::help_help, s(kHelp)},
    {Binding::QuickOpen, std::string_view("Space p"), Msg::help_quick_open, s(kQuickOpen)},
    {Binding::GlobalSearch, std::string_view("Space f"), Msg::help_global_search, s(kGlobalSearch)},
    {Binding::PlaceMode, Msg::key_drag_file, Msg::help_place_mode, {}},
    {Binding::Rename, std::string_view("F2"), Msg::help_rename, s(kRename)},
    {Binding::Trash, std::string_view("d / Del / ⌫"), Msg::help_trash, s(kTrash)},
    {Binding::Delete, std::string_view("Shift+D / Shift+Del / Shift+⌫"), Msg::help_delete, s(kDelete)},
    {Binding::ContextMenu, Msg::key_right_click, Msg::help_context_menu, {}},
    {Binding::Suspend, std::string_view("Ctrl+Z"), Msg::help_suspend, s(kSuspend)},
    {Binding::CloseHelp, Msg::key_any_key, Msg::help_close, {}},
};
static_assert(std::size(kEntries) == 36);

const Unlisted kUnlisted[] = {
    {Binding::OpenEditor, s(kOpenEditor)},
    {Binding::Cancel, s(kCancel)},
    {Binding::FindForward, s(kFindForward)},
    {Binding::FindBackward, s(kFindBackward)},
    {Binding::FindStep, s(kFindStep)},
};

}  // namespace

std::span<const Entry> entries() { return kEntries; }
std::span<const Unlisted> unlisted() { return kUnlisted; }

const Entry& entry(Binding b) {
  for (const auto& e : kEntries)
    if (e.binding == b) return e;
  return kEntries[0];
}

std::span<const Chord> chords(Binding b) {
  for (const auto& e : kEntries)
    if (e.binding == b) return e.chords;
  for (const auto& u : kUnlisted)
    if (u.binding == b) return u.chords;
  return {};
}

std::string_view key_text(const Entry& e) {
  if (const auto* m = std::get_if<i18n::Msg>(&e.key)) return i18n::t(*m);
  return std::get<std::string_view>(e.key);
}

bool matches(const Chord& c, const term::KeyEvent& k) {
  if (k.code != c.code || !(k.mods == c.mods)) return false;
  if (c.code == KeyCode::Char) return k.ch == c.ch;
  if (c.code == KeyCode::F) return k.fn == c.fn;
  return true;
}

bool is(Binding b, const term::KeyEvent& key) {
  for (const auto& c : chords(b))
    if (matches(c, key)) return true;
  return false;
}

std::vector<std::string> chord_names(const Chord& c) {
  std::vector<std::string> names;
  std::string prefix;
  if (c.mods.has(Mods::Control)) prefix += "Ctrl+";
  // An upper-case letter names itself; Shift is how it was typed.
  bool upper_letter = c.code == KeyCode::Char && c.ch >= 'A' && c.ch <= 'Z';
  if (c.mods.has(Mods::Shift) && c.code != KeyCode::BackTab && !upper_letter) prefix += "Shift+";
  auto add = [&](std::string base) { names.push_back(prefix + base); };
  auto upper = [](char32_t x) { return std::string(1, static_cast<char>(x - 'a' + 'A')); };
  switch (c.code) {
    case KeyCode::Char:
      if (c.ch == ' ') add("Space");
      else if (!c.mods.plain() && c.ch >= 'a' && c.ch <= 'z') add(upper(c.ch));
      else add(utf8::encode(c.ch));
      break;
    case KeyCode::Up: add("↑"); break;
    case KeyCode::Down: add("↓"); break;
    case KeyCode::Left: add("←"); break;
    case KeyCode::Right: add("→"); break;
    case KeyCode::PageUp: add("PageUp"); add("PgUp"); break;
    case KeyCode::PageDown: add("PageDown"); add("PgDn"); break;
    case KeyCode::Home: add("Home"); break;
    case KeyCode::End: add("End"); break;
    case KeyCode::Tab: add("Tab"); break;
    case KeyCode::BackTab: add("Shift+Tab"); break;
    case KeyCode::Delete: add("Del"); break;
    case KeyCode::Backspace: add("⌫"); break;
    case KeyCode::Esc: add("Esc"); break;
    case KeyCode::Enter: add("Enter"); break;
    case KeyCode::F: add("F" + std::to_string(c.fn)); break;
    default: add("?"); break;
  }
  return names;
}

}  // namespace quor::ui::keymap
