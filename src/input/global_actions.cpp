// The keys that mean the same on every tab, as one action table read by the dispatch and by
// the help overlay: quit, the tab keys, the focus, help, the in-view find's keys.
//
// The table is tried before the active tab's; a row that cannot run now (q while the Search
// tab's query has the focus, n while the find has nothing to step) lets the key go on to the
// tab's table, where it may be typed or answer a prompt.
#include "input/global_actions.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "core/prefs.h"
#include "ui/chrome/chrome_texts.h"
#include "ui/tabs.h"

namespace quor::input {

namespace {

using ui::Action;
using ui::Invocation;
using ui::kUnavailable;
using ui::Where;
using ui::keymap::Binding;
namespace k = ui::keymap::keys;

inline constexpr ui::keymap::Chord kQ[] = {k::ch('q')};
inline constexpr ui::keymap::Chord kCtrlC[] = {k::ch('c', k::kCtrl)};

// Command mode: the keys are commands, not text (not so while the Search tab's query input has
// the focus).
bool command_mode(const App& app) {
  return !(app.active_tab == Tab::Search && !app.focus_main && app.global_search.input_focused);
}
const i18n::Text* needs_command_mode(const App& app) { return command_mode(app) ? nullptr : &kUnavailable; }

// A Git prompt that n answers ("no") takes n before the find does.
bool git_prompt_open(const App& app) {
  const GitStatusState& gs = app.git.status;
  return app.active_tab == Tab::Git && (gs.discard || gs.push_confirm || gs.force_push_confirm);
}

// The tab after `t` in tab-bar order, wrapping around.
Tab next_tab(Tab t) {
  const auto tabs = ui::tab_views();
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i].tab == t) return tabs[(i + 1) % tabs.size()].tab;
  return tabs[0].tab;
}

void quit(App& app, const Invocation&) { app.should_quit = true; }
void cycle_tab(App& app, const Invocation&) {
  app.set_active_tab(next_tab(app.active_tab));
  app.search.clear();
}
void switch_focus(App& app, const Invocation&) {
  app.focus_main = !app.focus_main;
  app.search.clear();
}
// The tab a digit names (1: the first), when there is one.
std::optional<Tab> tab_of_digit(const term::KeyEvent& key) {
  const auto tabs = ui::tab_views();
  const std::size_t n = static_cast<std::size_t>(key.ch - U'1');
  if (n < tabs.size()) return tabs[n].tab;
  return std::nullopt;
}
void jump_tab(App& app, const Invocation& how) {
  const std::optional<Tab> tab = how.key ? tab_of_digit(*how.key) : std::nullopt;
  if (tab && app.active_tab != *tab) {
    app.set_active_tab(*tab);
    app.search.clear();
  }
}
void show_help(App& app, const Invocation&) { app.show_help = true; }
// L: the other language, from the next frame on, and remembered as "ui.lang" (which decides
// before the locale at the next start).
void switch_language(App& app, const Invocation&) {
  const bool chinese = i18n::lang() != i18n::Lang::Chinese;
  i18n::set_lang(chinese ? i18n::Lang::Chinese : i18n::Lang::English);
  prefs::set("ui.lang", chinese ? "zh" : "en");
  app.push_toast(std::string(i18n::t(ui::chrome_text::kLanguageSwitched)), Toast::Kind::Info);
}

// "/" on the Search tab's list focuses its query (the tab's own row), elsewhere it finds.
const i18n::Text* no_find_here(const App& app) {
  if (!command_mode(app)) return &kUnavailable;
  return app.active_tab == Tab::Search && !app.focus_main ? &kUnavailable : nullptr;
}
void find_forward(App& app, const Invocation&) { app.search.begin(false); }
void find_backward(App& app, const Invocation&) { app.search.begin(true); }
const i18n::Text* nothing_to_step(const App& app) {
  if (!command_mode(app)) return &kUnavailable;
  return app.search.stepping() && !git_prompt_open(app) ? nullptr : &kUnavailable;
}
void find_step(App& app, const Invocation& how) {
  const bool reverse = how.key && (how.key->ch == U'N' || how.key->mods.has(term::Mods::Shift));
  app.search.step(reverse);
}

// One digit per tab, in the tab table's order.
std::span<const ui::keymap::Chord> jump_keys() {
  return std::span(k::kDigits).first(std::min(std::size(k::kDigits), ui::tab_views().size()));
}

// "Next tab: Files → Search → Git → Graph", from the tab table.
const i18n::Text& cycle_help() {
  static const std::array<std::string, 2> en_zh = [] {
    std::string out[2] = {std::string(ui::chrome_text::kNextTab.en), std::string(ui::chrome_text::kNextTab.zh)};
    for (const i18n::Lang lang : {i18n::Lang::English, i18n::Lang::Chinese}) {
      std::string& s = out[lang == i18n::Lang::Chinese ? 1 : 0];
      bool first = true;
      for (const ui::TabView& v : ui::tab_views()) {
        if (!first) s += " → ";
        s += ui::tab_name(v, lang);
        first = false;
      }
    }
    return std::to_array(out);
  }();
  static const i18n::Text kText{en_zh[0], en_zh[1]};
  return kText;
}

// Made on first use: the tab keys and the Tab key's help come from the tab table.
std::span<const Action<App>> actions() {
  static const Action<App> kActions[] = {
      {"app.nextTab", Binding::CycleTab, k::kCycle, Where::Both, nullptr, cycle_tab, &cycle_help()},
      {"app.switchFocus", Binding::SwitchFocus, k::kFocus, Where::Both, nullptr, switch_focus},
      {"app.interrupt", Binding::Quit, kCtrlC, Where::Both, nullptr, quit},
      {"app.findForward", Binding::FindForward, k::kFindForward, Where::Both, no_find_here, find_forward},
      {"app.findBackward", Binding::FindBackward, k::kFindBackward, Where::Both, needs_command_mode, find_backward},
      {"app.findStep", Binding::FindStep, k::kFindStep, Where::Both, nothing_to_step, find_step},
      {"app.jumpTab", Binding::JumpTab, jump_keys(), Where::Both, needs_command_mode, jump_tab},
      {"app.help", Binding::Help, k::kHelp, Where::Both, needs_command_mode, show_help, nullptr,
       &ui::chrome_text::kHintHelp},
      {"app.switchLanguage", Binding::Language, k::kLanguage, Where::Both, needs_command_mode, switch_language},
      {"app.quit", Binding::Quit, kQ, Where::Both, needs_command_mode, quit, nullptr, &ui::chrome_text::kHintQuit},
  };
  return kActions;
}

}  // namespace

ui::Ran run_global_key(App& app, const term::KeyEvent& key) {
  return ui::run_key<App>(actions(), app, key, app.focus_main ? ui::Side::Main : ui::Side::Sidebar,
                          [](const i18n::Text&) {});
}

std::span<const ui::ActionInfo> global_actions() {
  static const std::vector<ui::ActionInfo> kInfo = ui::describe<App>(actions());
  return kInfo;
}

void global_hints(App& app, ui::Side side, std::vector<ui::Hint>& out) {
  ui::add_hints<App>(out, actions(), app, side);
}

}  // namespace quor::input
