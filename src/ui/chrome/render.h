// The frame: chrome (title bar, tab bar, status line, help) around the active tab's panels.
//
//   ┌ title bar ─────────────────────────────────────┐ 1 row
//   │ tab bar                                         │ 1 row
//   │ sidebar │ main panel                            │ the rest (at least 3 rows)
//   │ status line                                     │ 1 row
//
// Drawing keeps no state between frames: everything comes from the App and the tab rows it is
// handed (ui/screen.h hands it the tab table). The only App fields written are the click
// regions (rebuilt wholesale each frame) and the panels' scroll bookkeeping.
#pragma once

#include <cstdint>
#include <span>

#include "app/app.h"
#include "tui/rect.h"
#include "tui/terminal.h"
#include "ui/base/keymap.h"
#include "ui/base/panel.h"
#include "ui/base/tab_view.h"

namespace quor::ui {

// The frame with `tabs` in the tab bar (in order) and the active one's body, its panels drawn
// with `vc`; `help`: the help overlay's rows, top to bottom (input::help_rows(): what the key
// tables bind); `hints`: the status line's key hints (null: the active tab's own, from `tabs`).
void render_frame(tui::Frame& frame, App& app, std::span<const keymap::HelpLine> help, std::span<const TabView> tabs,
                  const ViewContext& vc, HintsFn hints = nullptr);

// The body's split into sidebar and main panel for a body of the given width: the sidebar is
// `percent` of it, at least 10 columns and at most width − 20.
struct BodySplit {
  std::uint16_t sidebar = 0, main = 0;
};
BodySplit split_body(std::uint16_t width, std::uint16_t percent);

}  // namespace quor::ui
