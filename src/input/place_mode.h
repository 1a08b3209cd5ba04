// Place mode's modal layers (rows of kLayers in modes.cpp):
//   dropped paths  (first of all, pastes only)  a paste of existing paths enters place mode;
//                                               any other paste goes on to the palettes
//   place mode     (after the palettes)         Esc leaves (cancelling a running copy), q and
//                                               Ctrl+C quit, other keys do nothing; the mouse
//                                               picks the drop target
#pragma once

#include <span>
#include <string_view>

#include "app/app.h"
#include "input/modes.h"
#include "term/event.h"
#include "ui/base/actions.h"

namespace quor::input::place_layer {

Routed dropped_paths_paste(std::string_view text, App& app);
// Place mode with the existing paths of a drop (a warning names those left out): refused in
// select mode; closes the palettes, the find and the help, whose drawing would cover the
// drop targets. True when place mode is on.
bool enter(App& app, DroppedPaths drop);

bool active(const App& app);
Routed key(const term::KeyEvent& k, App& app);
Routed mouse(const term::MouseEvent& ev, App& app);
// The layer's key rows (Esc, q, Ctrl+C).
std::span<const ui::ActionInfo> actions();

}  // namespace quor::input::place_layer

namespace quor::input {
// Mouse handling while place mode is on: a left press on a drop region copies there (a press
// anywhere else leaves the mode), a right press leaves it, the wheel scrolls the tree.
void handle_mouse_place_mode(const term::MouseEvent& ev, App& app);
}  // namespace quor::input
