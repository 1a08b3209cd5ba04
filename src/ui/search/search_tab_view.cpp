#include "ui/search/search_tab_view.h"

#include "app/app.h"

namespace quor::ui::search_tab_view {

void render(tui::Frame&, App&, const BodyAreas&) {}
bool handle_key(const term::KeyEvent&, App&) { return false; }
void scroll(App&, Side, int) {}
void hscroll(App&, Side, std::uint16_t, int) {}
std::span<const CommandEntry> commands() { return {}; }
void render_overlays(tui::Frame&, App&) {}

}  // namespace quor::ui::search_tab_view
