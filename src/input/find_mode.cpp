#include "input/find_mode.h"

namespace quor::input::find_mode {

bool active(const App& app) { return app.search.taking_input; }

Routed key(const term::KeyEvent& k, App& app) {
  find::handle_key_in_search_mode(app, k);
  return Routed::Consumed;
}

Routed paste(std::string_view text, App& app) {
  if (text.empty()) return Routed::Pass;
  find::paste(app, text);
  return Routed::Consumed;
}

}  // namespace quor::input::find_mode
