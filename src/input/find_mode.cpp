#include "input/find_mode.h"

#include "ui/base/keymap.h"

namespace quor::input::find_mode {

namespace {

using ui::keymap::Binding;

// A Git prompt that n answers ("no") takes n before the find does.
bool git_prompt_open(const App& app) {
  const GitStatusState& gs = app.git.status;
  return app.active_tab == Tab::Git && (gs.discard || gs.push_confirm || gs.force_push_confirm);
}

}  // namespace

bool active(const App& app) { return app.search.taking_input; }

Routed key(const term::KeyEvent& k, App& app) {
  find::handle_key_in_search_mode(app, k);
  return Routed::Consumed;
}

Routed paste(std::string_view text, App& app) {
  if (text.empty()) return Routed::Pass;
  find::paste(app, text);
  return Routed::Consumed;
}

bool command_key(const term::KeyEvent& k, App& app) {
  if (ui::keymap::is(Binding::FindForward, k)) {
    if (app.active_tab == Tab::Search && !app.focus_main) return false;
    find::begin(app, false);
    return true;
  }
  if (ui::keymap::is(Binding::FindBackward, k)) {
    find::begin(app, true);
    return true;
  }
  if (ui::keymap::is(Binding::FindStep, k)) {
    if (!app.search.stepping() || git_prompt_open(app)) return false;
    find::step(app, k.ch == U'N' || k.mods.has(term::Mods::Shift));
    return true;
  }
  return false;
}

}  // namespace quor::input::find_mode
