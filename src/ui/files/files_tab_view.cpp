#include "ui/files/files_tab_view.h"

#include "app/app.h"

namespace quor::ui::files_tab_view {

void render(tui::Frame&, App&, const BodyAreas&) {}
bool handle_key(const term::KeyEvent&, App&) { return false; }
void scroll(App&, Side, int) {}
void hscroll(App&, Side, std::uint16_t, int) {}
std::span<const CommandEntry> commands() { return {}; }
bool status_line(tui::Buffer&, const App&, tui::Rect) { return false; }

}  // namespace quor::ui::files_tab_view
