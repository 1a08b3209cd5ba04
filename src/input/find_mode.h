// The in-view find's modal layer and its keys in command mode.
//
// While the prompt takes input, every key edits the query (the layer sits right under the
// palettes, so "v", "h", "q" and digits are typed, not obeyed) and a paste goes into the
// query. Once Enter has kept the matches, the prompt is closed and only n / N belong to the
// find: they are rows of the global action table (input/global_actions.cpp).
#pragma once

#include <string_view>

#include "app/app.h"
#include "input/modes.h"
#include "term/event.h"

namespace quor::input::find_mode {

bool active(const App& app);
Routed key(const term::KeyEvent& key, App& app);
Routed paste(std::string_view text, App& app);

}  // namespace quor::input::find_mode
