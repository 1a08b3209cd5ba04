/*
 * Turns $VISUAL or $EDITOR into a program with arguments, and hands the event loop's pending
 * editor and clipboard requests to the terminal after an event batch. Each hand-off function moves
 * its request out of the pending slot and clears it before acting. A failed launch or copy is
 * therefore reported once by toast and not retried on the next batch.
 */
#include "app/editor/editor.h"

#include <cstdlib>

#include "app/editor/clipboard_texts.h"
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
    // Runs of white space collapse and quotes get no special meaning. For example "  code -w  "
    // gives program "code" with args {"-w"}, and a quoted path containing spaces is split apart.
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
    // A variable that is set but blank, such as "   ", parses to nothing and falls through to the
    // next name instead of ending the search.
    if (auto c = parse_editor_command(v)) return std::move(*c);
  }
  return EditorCommand{"vi", {}};
}

EditorCommand resolve_editor() {
  return resolve_editor([](const char* n) -> const char* { return std::getenv(n); });
}

std::string editor_path_argument(const std::filesystem::path& path) {
  const std::string& s = path.native();
  // For example "notes/-x.txt" becomes "./notes/-x.txt", so a name beginning with '-' never
  // reaches the editor as an option; an empty path gives "./".
  if (!s.empty() && s.front() == '/') return s;
  return "./" + s;
}

bool run_pending_editor(std::optional<std::filesystem::path>& pending, bool mouse_capture, editor::Terminal& terminal,
                        const ToastSink& toast) {
  if (!pending) return false;
  const std::filesystem::path path = std::move(*pending);
  pending.reset();
  if (auto r = editor::launch(terminal, resolve_editor(), path, mouse_capture); !r)
    toast(i18n::edit_open_failed(r.error().message), Toast::Kind::Error);
  return true;
}

void deliver_pending_clipboard(std::optional<std::string>& pending, term::Output& out, const ToastSink& toast) {
  if (!pending) return;
  const std::string text = std::move(*pending);
  pending.reset();
  if (text.size() > term::kClipboardMaxBytes) {
    toast(std::string(i18n::t(i18n::Msg::clipboard_too_large)), Toast::Kind::Warning);
    return;
  }
  // A true result only means the sequence went out: whether the terminal accepted it is unknown,
  // which is why the Info toast hedges.
  if (term::copy_to_clipboard(out, text)) toast(std::string(i18n::t(clipboard_text::kSent)), Toast::Kind::Info);
  else toast(std::string(i18n::t(i18n::Msg::clipboard_failed)), Toast::Kind::Error);
}

}  // namespace quor
