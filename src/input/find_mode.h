// The in-view find's modal layer and its keys in command mode.
//
// While the prompt takes input, every key edits the query (the layer sits right under the
// palettes, so "v", "h", "q" and digits are typed, not obeyed) and a paste goes into the
// query. Once Enter has kept the matches, the prompt is closed and only n / N belong to the
// find; they are looked up among the global command-mode keys, before the tab's own table.
#pragma once

#include <string_view>

#include "app/app.h"
#include "input/modes.h"
#include "term/event.h"

namespace quor::input::find_mode {

bool active(const App& app);
Routed key(const term::KeyEvent& key, App& app);
Routed paste(std::string_view text, App& app);

// "/", "?", n and N in command mode: true when the key started or stepped a find; false
// leaves it to the tab's table ("/" on the Search tab's list focuses its query; n answers a
// Git prompt while one is open).
bool command_key(const term::KeyEvent& key, App& app);

}  // namespace quor::input::find_mode
