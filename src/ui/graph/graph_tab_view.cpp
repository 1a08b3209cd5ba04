#include "ui/graph/graph_tab_view.h"

#include "app/app.h"
#include "ui/chrome/body.h"

namespace quor::ui::graph_tab_view {

void render(tui::Frame& frame, App& app, const BodyAreas& areas) {
  bordered_sidebar(frame.buffer(), app.theme, areas.sidebar);
}

bool handle_key(const term::KeyEvent&, App&) { return false; }
void scroll(App&, Side, int) {}
void hscroll(App&, Side, std::uint16_t, int) {}
std::span<const CommandEntry> commands() { return {}; }
bool status_line(tui::Buffer&, const App&, tui::Rect) { return false; }

}  // namespace quor::ui::graph_tab_view
