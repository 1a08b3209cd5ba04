/*
 * Holds the help overlay's entries (binding, key text and description) and the functions that name
 * chords. chord_names lists every way a chord can be written, names() tests whether an entry's key
 * text mentions a chord, and chords_text writes a chord list for a help line. matches() is the
 * test a key event must pass to trigger a chord. Texts are chosen by language: Chinese, otherwise
 * English.
 */
#include "ui/base/keymap.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/utf8.h"

namespace quor::ui::keymap {

namespace {

using i18n::Msg;
using term::KeyCode;
using term::Mods;

constexpr i18n::Text kHelpDiffEnds{"First / last line of the diff (Git tab)", "差异的第一行 / 最后一行（Git 标签页）"};
constexpr i18n::Text kHelpOpenEditor{"Open the file in your editor", "在编辑器中打开文件"};
constexpr i18n::Text kHelpFindForward{"Find in the focused view", "在当前视图中查找"};
constexpr i18n::Text kHelpFindBackward{"Find backwards in the focused view", "在当前视图中向上查找"};
constexpr i18n::Text kHelpFindStep{"Next / previous match of the find", "查找的下一个 / 上一个匹配"};
constexpr i18n::Text kHelpConfirm{"Yes to the open prompt (discard, push)", "确认当前提示（丢弃、推送）"};
constexpr i18n::Text kHelpCancel{"No: close the open prompt", "否：关闭当前提示"};
constexpr i18n::Text kHelpCommitRun{"Commit (commit panel)", "提交（提交面板）"};
constexpr i18n::Text kHelpCommitAmend{"Amend the last commit instead (commit panel)", "改为修订上一次提交（提交面板）"};
constexpr i18n::Text kHelpLanguage{"Switch the language (English / Chinese)", "切换界面语言（English / 中文）"};

// An entry's key is either a fixed string, a translated message, or FromChords, for which key_text
// returns an empty view. A description given as {} makes description_text return an empty view.
const Entry kEntries[] = {
    {Binding::Quit, std::string_view("q / Ctrl+C"), Msg::help_quit},
    // Its description names the tabs: the tab table's row says it.
    {Binding::CycleTab, std::string_view("Tab"), {}},
    {Binding::SwitchFocus, std::string_view("Shift+Tab"), Msg::help_switch_panel},
    {Binding::JumpTab, FromChords{}, Msg::help_jump_tab},
    {Binding::Up, std::string_view("↑ / k / Ctrl+P"), Msg::help_up},
    {Binding::Down, std::string_view("↓ / j / Ctrl+N"), Msg::help_down},
    {Binding::PageUp, std::string_view("PageUp"), Msg::help_page_up},
    {Binding::PageDown, std::string_view("PageDown"), Msg::help_page_down},
    {Binding::HScroll, std::string_view("← / →"), Msg::help_hscroll},
    {Binding::HScrollFast, std::string_view("Shift+← / Shift+→"), Msg::help_hscroll_fast},
    {Binding::VisualMode, std::string_view("V"), Msg::help_visual_mode},
    {Binding::RangeBy1, std::string_view("↑ / ↓ (visual)"), Msg::help_range_by_1},
    {Binding::RangeBy10, std::string_view("PgUp / PgDn (visual)"), Msg::help_range_by_10},
    {Binding::VisualClick, std::string_view("Click (visual)"), Msg::help_visual_click},
    {Binding::ExitVisual, std::string_view("Esc"), Msg::help_exit_visual},
    {Binding::ShiftExtend, std::string_view("Shift+↑ / Shift+↓"), Msg::help_shift_extend},
    {Binding::ShiftClick, std::string_view("Shift+Click"), Msg::help_shift_click},
    {Binding::LineEnds, std::string_view("Home / End"), Msg::help_line_ends},
    {Binding::ListEnds, std::string_view("Home / End / g / G"), Msg::help_list_ends},
    {Binding::LoadAll, std::string_view("A"), Msg::help_load_all},
    {Binding::HistorySearch, std::string_view("s"), Msg::help_history_search},
    {Binding::MouseHScroll, Msg::key_shift_wheel, Msg::help_mouse_hscroll},
    {Binding::StageUnstage, std::string_view("s / u"), Msg::help_stage},
    {Binding::Discard, std::string_view("d → y"), Msg::help_discard},
    {Binding::HunkStep, std::string_view("] / ["), Msg::help_hunk_step},
    {Binding::DiffEnds, std::string_view("g / G"), kHelpDiffEnds},
    {Binding::Commit, std::string_view("c"), Msg::help_commit},
    {Binding::CommitInEditor, std::string_view("C"), Msg::help_commit_editor},
    {Binding::ToggleLayout, std::string_view("m"), Msg::help_toggle_layout},
    {Binding::ToggleMode, std::string_view("f"), Msg::help_toggle_mode},
    {Binding::ToggleTree, std::string_view("t"), Msg::help_toggle_tree},
    {Binding::CommitRun, std::string_view("Ctrl+S / Ctrl+Enter"), kHelpCommitRun},
    {Binding::CommitAmend, std::string_view("Alt+A"), kHelpCommitAmend},
    {Binding::Confirm, std::string_view("y"), kHelpConfirm},
    {Binding::Cancel, std::string_view("Esc / n"), kHelpCancel},
    {Binding::Refresh, std::string_view("r"), Msg::help_refresh},
    {Binding::OpenEditor, std::string_view("Enter / e"), kHelpOpenEditor},
    {Binding::FindForward, std::string_view("/"), kHelpFindForward},
    {Binding::FindBackward, std::string_view("?"), kHelpFindBackward},
    {Binding::FindStep, std::string_view("n / N"), kHelpFindStep},
    {Binding::SelectMode, std::string_view("v"), Msg::help_select_mode},
    {Binding::Help, std::string_view("h"), Msg::help_help},
    {Binding::QuickOpen, std::string_view("Space p"), Msg::help_quick_open},
    {Binding::GlobalSearch, std::string_view("Space f"), Msg::help_global_search},
    {Binding::PlaceMode, Msg::key_drag_file, Msg::help_place_mode},
    {Binding::Rename, std::string_view("F2"), Msg::help_rename},
    {Binding::Trash, std::string_view("d / Del / ⌫"), Msg::help_trash},
    {Binding::Delete, std::string_view("Shift+D / Shift+Del / Shift+⌫"), Msg::help_delete},
    {Binding::ContextMenu, Msg::key_right_click, Msg::help_context_menu},
    {Binding::Suspend, std::string_view("Ctrl+Z"), Msg::help_suspend},
    {Binding::Language, std::string_view("L"), kHelpLanguage},
    {Binding::CloseHelp, Msg::key_any_key, Msg::help_close},
};
// Breaks the build when an entry is added or removed without updating this count.
static_assert(std::size(kEntries) == 52);

// Lowers ASCII letters only, so multibyte UTF-8 such as the arrows passes through unchanged and
// names() ignores case for letters alone.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "1 … 4": the digits from the first to the last.
bool in_digit_range(std::string_view text, const Chord& c) {
  // Accepts exactly two digits around kDots with the lower one first. For example, "1 … 4" matches
  // plain 3 but not Ctrl+3 or 5, and "4 … 1" matches nothing.
  constexpr std::string_view kDots = " … ";
  if (text.size() != 2 + kDots.size() || text.substr(1, kDots.size()) != kDots) return false;
  const char first = text.front(), last = text.back();
  if (first < '0' || first > '9' || last < first || last > '9') return false;
  return c.code == KeyCode::Char && c.mods.plain() && c.ch >= static_cast<char32_t>(first) &&
         c.ch <= static_cast<char32_t>(last);
}

}  // namespace

std::span<const Entry> entries() { return kEntries; }

// This is a linear search that returns null for a binding with no entry, such as None.
const Entry* entry(Binding b) {
  for (const auto& e : kEntries)
    if (e.binding == b) return &e;
  return nullptr;
}

// Returns an empty view for a FromChords key, which has no text of its own.
std::string_view key_text(const Entry& e, i18n::Lang lang) {
  if (const auto* m = std::get_if<i18n::Msg>(&e.key)) return i18n::text(*m, lang);
  if (const auto* fixed = std::get_if<std::string_view>(&e.key)) return *fixed;
  return {};
}

std::string_view description_text(const Entry& e, i18n::Lang lang) {
  // A fixed Text takes precedence over a message, and an entry with neither has an empty
  // description.
  if (e.description.text) return lang == i18n::Lang::Chinese ? e.description.text->zh : e.description.text->en;
  if (e.description.msg) return i18n::text(*e.description.msg, lang);
  return {};
}

// Index 1 holds the Chinese text and index 0 the English, which every other language receives.
std::string_view key_text(const HelpLine& l, i18n::Lang lang) { return l.keys[lang == i18n::Lang::Chinese ? 1 : 0]; }
std::string_view key_text(const HelpLine& l) { return key_text(l, i18n::lang()); }
std::string_view description_text(const HelpLine& l, i18n::Lang lang) {
  return l.description[lang == i18n::Lang::Chinese ? 1 : 0];
}
std::string_view description_text(const HelpLine& l) { return description_text(l, i18n::lang()); }

// The code and the modifiers must both be equal. The character is compared only for Char chords
// and the function number only for F chords; other codes ignore both fields.
bool matches(const Chord& c, const term::KeyEvent& k) {
  if (k.code != c.code || !(k.mods == c.mods)) return false;
  if (c.code == KeyCode::Char) return k.ch == c.ch;
  if (c.code == KeyCode::F) return k.fn == c.fn;
  return true;
}

std::vector<std::string> chord_names(const Chord& c) {
  std::vector<std::string> names;
  // Modifiers are written in the order Ctrl, Alt, Shift, and every name made through add() carries
  // this prefix.
  std::string prefix;
  if (c.mods.has(Mods::Control)) prefix += "Ctrl+";
  if (c.mods.has(Mods::Alt)) prefix += "Alt+";
  // An upper-case letter names itself; Shift is how it was typed.
  bool upper_letter = c.code == KeyCode::Char && c.ch >= 'A' && c.ch <= 'Z';
  // BackTab's own name already says Shift, so it gets no Shift+ prefix.
  if (c.mods.has(Mods::Shift) && c.code != KeyCode::BackTab && !upper_letter) prefix += "Shift+";
  auto add = [&](const std::string& base) { names.push_back(prefix + base); };
  auto upper = [](char32_t x) { return std::string(1, static_cast<char>(x - 'a' + 'A')); };
  switch (c.code) {
    case KeyCode::Char:
      // Shift+d gives "Shift+D" and "D", and Ctrl+p gives "Ctrl+P". Shift+? gives "Shift+?" and
      // "?", while Shift+A gives only "A".
      if (c.ch == ' ') add("Space");
      else if (!c.mods.plain() && c.ch >= 'a' && c.ch <= 'z') add(upper(c.ch));
      else add(utf8::encode(c.ch));
      // A small letter with Shift alone is the capital, as the help writes it ("D", "P").
      if (c.mods.only(Mods::Shift) && c.ch >= 'a' && c.ch <= 'z') names.push_back(upper(c.ch));
      // Any other character typed with Shift alone ("?", ":") is written as itself.
      else if (c.mods.only(Mods::Shift) && !(c.ch >= 'A' && c.ch <= 'Z') && c.ch > ' ')
        names.push_back(utf8::encode(c.ch));
      break;
    case KeyCode::Up: add("↑"); break;
    case KeyCode::Down: add("↓"); break;
    case KeyCode::Left: add("←"); break;
    case KeyCode::Right: add("→"); break;
    case KeyCode::PageUp:
      // Both spellings are listed so that names() finds either form, as in "PgUp / PgDn (visual)".
      add("PageUp");
      add("PgUp");
      break;
    case KeyCode::PageDown:
      add("PageDown");
      add("PgDn");
      break;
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

// The digit-range form is tried first. After that, any name of the chord that appears as a
// case-insensitive substring of the key text counts as a match.
bool names(std::string_view key_text, const Chord& c) {
  if (in_digit_range(key_text, c)) return true;
  const std::string haystack = lower(key_text);
  for (const std::string& n : chord_names(c))
    if (haystack.find(lower(n)) != std::string::npos) return true;
  return false;
}

std::string chords_text(std::span<const Chord> chords) {
  // shown holds one text per chord or digit run. seen collects every name already written, so a
  // chord that shares a name with an earlier one is dropped.
  std::vector<std::string> shown;
  std::vector<std::string> seen;  // every name of the chords shown
  auto plain_digit = [](const Chord& c) {
    return c.code == KeyCode::Char && c.mods.plain() && c.ch >= '0' && c.ch <= '9';
  };
  for (std::size_t i = 0; i < chords.size(); ++i) {
    // A run of three or more consecutive digits: "1 … 5".
    std::size_t run = i;
    // The run grows only while chords[i] is a plain digit and each next chord is a plain digit one
    // higher. For example, 1,2,3,4 gives "1 … 4", while 1,2 stays "1 / 2" because a run needs
    // three.
    while (run + 1 < chords.size() && plain_digit(chords[i]) && plain_digit(chords[run + 1]) &&
           chords[run + 1].ch == chords[run].ch + 1)
      ++run;
    if (run - i >= 2) {
      shown.push_back(utf8::encode(chords[i].ch) + " … " + utf8::encode(chords[run].ch));
      i = run;
      continue;
    }
    // Only the first name is written, but all of them go to seen. For example, Shift+d writes
    // "Shift+D" and records "D", so a later plain D is skipped.
    const std::vector<std::string> names = chord_names(chords[i]);
    const bool named = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return std::find(seen.begin(), seen.end(), n) != seen.end();
    });
    if (named) continue;
    shown.push_back(names.front());
    seen.insert(seen.end(), names.begin(), names.end());
  }
  std::string out;
  for (const std::string& s : shown) {
    // Joined with " / ", the same separator the fixed key texts of kEntries use.
    if (!out.empty()) out += " / ";
    out += s;
  }
  return out;
}

}  // namespace quor::ui::keymap
