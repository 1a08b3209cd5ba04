#include "input/key_tables.h"

#include <algorithm>

#include "input/dispatch.h"
#include "input/global_actions.h"
#include "input/modes.h"
#include "ui/tabs.h"

namespace quor::input {

namespace {

using ui::keymap::Binding;

// What the mouse and the terminal do without a key: the help lists them beside the keys. Each
// is handled where its event lands (the wheel in the dispatch, a paste of paths by the
// dropped-paths layer, a right press by the context menu's, any key by the help's).
constexpr ui::ActionInfo kGestures[] = {
    {"app.shiftWheel", Binding::MouseHScroll, {}, ui::Where::Both},
    {"files.dropPaths", Binding::PlaceMode, {}, ui::Where::Sidebar},
    {"files.contextMenu", Binding::ContextMenu, {}, ui::Where::Sidebar},
    {"help.close", Binding::CloseHelp, {}, ui::Where::Both},
};

// " Files " → "Files".
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<KeyTable> key_tables() {
  std::vector<KeyTable> out;
  for (const ModeLayer& layer : mode_layers())
    if (layer.actions) out.push_back(KeyTable{layer.name, layer.actions(), std::nullopt, false});
  out.push_back(KeyTable{"global", global_actions(), std::nullopt, false});
  out.push_back(KeyTable{"leader", leader_actions(), std::nullopt, true});
  for (const ui::TabView& v : ui::tab_views())
    out.push_back(KeyTable{trimmed(v.plain_label.en), v.actions(), v.tab, false});
  out.push_back(KeyTable{"gestures", kGestures, std::nullopt, false});
  return out;
}

std::vector<const ui::keymap::Entry*> listed_entries(std::span<const KeyTable> tables) {
  auto named = [&](Binding b) {
    return std::any_of(tables.begin(), tables.end(), [&](const KeyTable& t) {
      return std::any_of(t.rows.begin(), t.rows.end(), [&](const ui::ActionInfo& a) { return a.help == b; });
    });
  };
  std::vector<const ui::keymap::Entry*> out;
  for (const ui::keymap::Entry& e : ui::keymap::entries())
    if (named(e.binding)) out.push_back(&e);
  return out;
}

std::span<const ui::keymap::Entry* const> help_rows() {
  static const std::vector<const ui::keymap::Entry*> kRows = [] {
    const std::vector<KeyTable> tables = key_tables();
    return listed_entries(tables);
  }();
  return kRows;
}

}  // namespace quor::input
