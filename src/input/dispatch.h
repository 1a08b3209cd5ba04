// Routing of keys, mouse events and pastes to the mode or panel that owns them.
//
// Events meet the modal layers first (input/modes.h: palettes, the in-view find input, the
// inline editor, the context menu, a pending delete confirmation, place mode); then the
// global keys (the leader's table, then input/global_actions.h: Tab, Shift+Tab, Ctrl+C, the
// command-mode characters) and finally the active tab's table (ui/tabs.h). The help overlay
// lists what these tables bind (input/key_tables.h). The wheel goes to the panel the last
// frame drew under the pointer.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/app.h"
#include "term/event.h"
#include "ui/base/actions.h"
#include "ui/widgets/tab_keys.h"

namespace quor::input {

inline constexpr std::chrono::milliseconds kLeaderTimeout = ui::kLeaderTimeout;

enum class LeaderDecision { StartLeader, LeaderCommand, LeaderCancelled, NotLeaderKey };

// The leader (Space) state machine: pure, so that its timing is tested by passing instants.
LeaderDecision leader_decision(const term::KeyEvent& key, bool allowed, std::optional<Instant> leader_at, Instant now,
                               std::chrono::milliseconds timeout = kLeaderTimeout);

// The normal handling, after the modal layers (input/modes.h, whose `handle_event` is the one
// entry point): global keys then the active tab's table; the divider, the wheel, pointer
// moves and clicks. `width`: the terminal's width in columns, when it could be read.
void normal_key(const term::KeyEvent& key, App& app);
// The rows of the letters after the leader (Space): quick open, global search.
std::span<const ui::ActionInfo> leader_actions();
void normal_mouse(const term::MouseEvent& ev, App& app, std::optional<std::uint16_t> width);

void apply_horizontal_scroll(App& app, std::uint16_t column, std::uint16_t width, int delta);
// What a click on a registered region does.
void handle_action(App& app, const ClickAction& action);

}  // namespace quor::input
