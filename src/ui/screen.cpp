#include "ui/screen.h"

#include "ui/chrome/render.h"
#include "ui/tabs.h"

namespace quor::ui {

// Draws one frame: the chrome and the active tab, from the tab table's views and the app's view
// context.
void render(tui::Frame& frame, App& app, std::span<const keymap::HelpLine> help, HintsFn hints) {
  render_frame(frame, app, help, tab_views(), view_context(app), hints);
}

}  // namespace quor::ui
