// The preview's text selection on the mouse's side: left presses, drags and releases over the
// preview (Files and Search tabs) become the selection's steps (FilesTab::preview_press,
// preview_drag, preview_release). The dispatch offers it every mouse event first.
#pragma once

#include "app/app.h"
#include "term/event.h"

namespace quor::input {

// True when the event was the selection's.
bool handle_preview_selection(App& app, const term::MouseEvent& ev);

}  // namespace quor::input
