#include "input/find_mode.h"

#include "ui/base/line_input.h"

namespace quor::input::find_mode {

bool active(const App& app) { return app.search.taking_input; }

Routed key(const term::KeyEvent& k, App& app) {
  InViewFind& s = app.search;
  if (!s.taking_input) return Routed::Consumed;
  if (s.cursor > s.query.size()) s.cursor = s.query.size();
  // Every key is the prompt's while it is open: one the line does not know is dropped rather
  // than obeyed, and Ctrl+C ends the find, not the program.
  (void)ui::line_input::handle(s.query, s.cursor, k,
                               {.edited = [&s] { s.edited(); },
                                .submit = [&s] { s.submit(); },
                                .cancel = [&s] { s.exit_cancel(); },
                                .interrupt = [&s] { s.exit_cancel(); }},
                               kMaxQueryBytes);
  return Routed::Consumed;
}

Routed paste(std::string_view text, App& app) {
  if (text.empty()) return Routed::Pass;
  app.search.paste(text);
  return Routed::Consumed;
}

}  // namespace quor::input::find_mode
