// The modal layers of the interface, as one ordered list: each active layer in turn may
// consume an event, pass it on, or send it straight to the normal handling (the global keys
// and the active tab's table, the panels' mouse handling); an event that no layer consumes
// ends there too.
//
//   layer                 active when                       takes
//   suspend               always                            Ctrl+Z (a suspend request, from anywhere)
//   commit panel          open on the Git tab               every key but Tab, Shift+Tab, Ctrl+Z and an
//                                                           idle Ctrl+C (those go on to the normal
//                                                           handling), pasted text (into the message)
//   dropped paths         always                            a paste of existing paths (place mode)
//   palettes              a palette is open                 every key (the layers below never see it),
//                                                           the mouse, pasted text (into the query)
//   find prompt           the in-view find takes input      every key, pasted text
//   search input          the Search tab's query is focused pasted text (its keys: the tab's table)
//   select-mode toggle    no text input has the focus       plain v (the loop writes the mouse modes)
//   select mode           select mode is on                 every mouse event (ignored)
//   help                  the help overlay is shown         every key (it closes), every mouse
//                                                           event (a press closes it)
//   place mode            files wait for a drop target      every key and mouse event
//   inline editor         a tree name is being typed        every key; a button press cancels it
//   context menu          the Files tab is shown            right press opens it; while open every
//                                                           key and press
//   delete confirmation   a Trash / delete prompt waits     every key (y, n, c, Esc answer)
//
// `handle_event` is the one entry point for every event, from the loop and from the tests.
// Features with a mode of their own (the in-view find, the inline editor, the context menu,
// the delete confirmation, place mode) add their layer at its place in the list in modes.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "term/event.h"
#include "ui/base/actions.h"

namespace quor::input {

// What a layer did with an event.
enum class Routed : std::uint8_t {
  Pass,      // not for this layer: the next one sees it
  Consumed,  // done
  Normal,    // skip the remaining layers: the normal handling takes it
};

struct ModeLayer {
  std::string_view name;
  bool (*active)(const App& app);
  // Null: the layer passes that kind of event on.
  Routed (*key)(const term::KeyEvent& key, App& app);
  Routed (*mouse)(const term::MouseEvent& ev, App& app);
  Routed (*paste)(std::string_view text, App& app);
  // The rows of the layer's action table, for the help and the tests (null: its keys are a
  // line input's, or it has none).
  std::span<const ui::ActionInfo> (*actions)();
  // Whether the active layer answers the keys itself now (the panel or prompt names its own),
  // so the status line names none of the tab's or the global keys. Null: never.
  bool (*owns_keys)(const App& app) = nullptr;
};

// Top to bottom.
std::span<const ModeLayer> mode_layers();
// The status line's key hints: none while a layer that owns the keys is active, else the
// active tab's for the focused panel, then the global ones (quit, help) that work there.
void status_hints(App& app, ui::Side side, std::vector<ui::Hint>& out);

// True when a layer consumed the event; false: the normal handling takes it.
bool route_key_to_mode(const term::KeyEvent& key, App& app);
bool route_mouse_to_mode(const term::MouseEvent& ev, App& app);
bool route_paste_to_mode(std::string_view text, App& app);

// What the event loop knows that the routing needs.
struct EventContext {
  std::optional<std::uint16_t> width;  // the terminal's width, when it could be read
};

// One terminal event: key presses (repeats and releases are dropped), mouse events and pastes
// through the layers and the dispatch; resize and focus events change nothing. Keys and
// clicks that come after a paste in the same input batch are dropped (they may be the paste's
// own bytes, let through by the terminal). A paste that paused comes in parts (Paste::more):
// they are gathered and handed on whole when it ends, and while it is open no confirmation
// takes an answer (app/base/confirm.h).
void handle_event(const term::Event& ev, App& app, const EventContext& context = {});

// A batch of events handled between two frames: the Git diff is asked for once, after the
// batch, when the Git selection changed during it.
class EventBatch {
 public:
  explicit EventBatch(const App& app);
  void finish(App& app) const;

 private:
  std::optional<std::pair<std::string, bool>> before_;
};

}  // namespace quor::input
