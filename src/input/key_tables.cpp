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

}  // namespace

std::vector<KeyTable> key_tables() {
  std::vector<KeyTable> out;
  for (const ModeLayer& layer : mode_layers())
    if (layer.actions) out.push_back(KeyTable{layer.name, layer.actions(), std::nullopt, false});
  out.push_back(KeyTable{"global", global_actions(), std::nullopt, false});
  out.push_back(KeyTable{"leader", leader_actions(), std::nullopt, true});
  for (const ui::TabView& v : ui::tab_views())
    out.push_back(KeyTable{ui::tab_name(v, i18n::Lang::English), v.actions(), v.tab, false});
  out.push_back(KeyTable{"gestures", kGestures, std::nullopt, false});
  return out;
}

std::vector<ui::keymap::HelpLine> help_lines(std::span<const KeyTable> tables) {
  using ui::keymap::HelpLine;
  std::vector<HelpLine> out;
  for (const ui::keymap::Entry& e : ui::keymap::entries()) {
    std::vector<ui::keymap::Chord> chords;
    const i18n::Text* row_text = nullptr;
    bool named = false;
    for (const KeyTable& t : tables) {
      for (const ui::ActionInfo& a : t.rows) {
        if (a.help != e.binding) continue;
        named = true;
        chords.insert(chords.end(), a.keys.begin(), a.keys.end());
        if (!row_text) row_text = a.help_text;
      }
    }
    if (!named) continue;
    HelpLine line{e.binding, {}, {}};
    const bool from_chords = std::holds_alternative<ui::keymap::FromChords>(e.key);
    for (const i18n::Lang lang : {i18n::Lang::English, i18n::Lang::Chinese}) {
      const std::size_t i = lang == i18n::Lang::Chinese ? 1 : 0;
      line.keys[i] = from_chords ? ui::keymap::chords_text(chords) : std::string(ui::keymap::key_text(e, lang));
      line.description[i] = std::string(ui::keymap::description_text(e, lang));
      if (line.description[i].empty() && row_text) line.description[i] = i ? row_text->zh : row_text->en;
    }
    out.push_back(std::move(line));
  }
  // Rows that carry their own help (no catalogue entry) follow, in table order: one line per
  // text, its keys those of every row giving that text (after the leader for its letters).
  std::vector<const i18n::Text*> own;
  for (const KeyTable& t : tables)
    for (const ui::ActionInfo& a : t.rows)
      if (a.help == Binding::None && a.help_text && !a.keys.empty() &&
          std::find(own.begin(), own.end(), a.help_text) == own.end())
        own.push_back(a.help_text);
  for (const i18n::Text* text : own) {
    std::string keys;
    for (const KeyTable& t : tables) {
      for (const ui::ActionInfo& a : t.rows) {
        if (a.help != Binding::None || a.help_text != text || a.keys.empty()) continue;
        std::string more = ui::keymap::chords_text(a.keys);
        if (t.after_leader) more = ui::keymap::chords_text(ui::keymap::keys::kLeader) + " " + more;
        keys += (keys.empty() ? "" : " / ") + more;
      }
    }
    out.push_back(HelpLine{Binding::None, {keys, keys}, {std::string(text->en), std::string(text->zh)}});
  }
  return out;
}

std::span<const ui::keymap::HelpLine> help_rows() {
  static const std::vector<ui::keymap::HelpLine> kRows = [] {
    const std::vector<KeyTable> tables = key_tables();
    return help_lines(tables);
  }();
  return kRows;
}

}  // namespace quor::input
