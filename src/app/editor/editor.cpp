#include "app/editor/editor.h"

#include <cstdlib>

#include "app/app.h"
#include "app/files/place_texts.h"
#include "core/i18n.h"
#include "term/clipboard.h"

namespace quor {

namespace {
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::optional<EditorCommand> parse_editor_command(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  if (words.empty()) return std::nullopt;
  EditorCommand c{std::move(words.front()), {}};
  c.args.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
  return c;
}

EditorCommand resolve_editor(const std::function<const char*(const char*)>& getenv) {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* v = getenv(name);
    if (!v) continue;
    if (auto c = parse_editor_command(v)) return std::move(*c);
  }
  return EditorCommand{"vi", {}};
}

EditorCommand resolve_editor() {
  return resolve_editor([](const char* n) -> const char* { return std::getenv(n); });
}

std::string editor_path_argument(const std::filesystem::path& path) {
  const std::string& s = path.native();
  if (!s.empty() && s.front() == '/') return s;
  return "./" + s;
}

void run_pending_editor(App& app, editor::Terminal& terminal) {
  if (!app.pending_editor_path) return;
  const std::filesystem::path path = std::move(*app.pending_editor_path);
  app.pending_editor_path.reset();
  if (auto r = editor::launch(terminal, resolve_editor(), path, !app.select_mode); !r)
    app.push_toast(i18n::edit_open_failed(r.error().message), Toast::Kind::Error);
  app.files.refresh_file_tree();
  app.files.load_preview();
}

void deliver_pending_clipboard(App& app, term::Output& out) {
  if (!app.pending_clipboard) return;
  const std::string text = std::move(*app.pending_clipboard);
  app.pending_clipboard.reset();
  if (text.size() > term::kClipboardMaxBytes) {
    app.push_toast(std::string(i18n::t(place_texts::kClipboardTooLarge)), Toast::Kind::Warning);
    return;
  }
  if (term::copy_to_clipboard(out, text)) app.push_toast(std::string(i18n::t(i18n::Msg::clipboard_ok)), Toast::Kind::Info);
  else app.push_toast(std::string(i18n::t(i18n::Msg::clipboard_failed)), Toast::Kind::Error);
}

}  // namespace quor
