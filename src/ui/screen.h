// The whole screen: the chrome (ui/chrome/render.h) around the active tab, with the tabs of
// the tab table (ui/tabs.h).
#pragma once

#include <span>

#include "app/app.h"
#include "tui/terminal.h"
#include "ui/base/keymap.h"
#include "ui/base/tab_view.h"

namespace quor::ui {

// `help`: the help overlay's rows, top to bottom (input::help_rows(): what the key tables bind);
// `hints`: the status line's key hints (input::status_hints: what the key routing runs); null:
// the active tab's own.
void render(tui::Frame& frame, App& app, std::span<const keymap::HelpLine> help, HintsFn hints = nullptr);

}  // namespace quor::ui
