// Place mode on the UI thread: parsing a paste of paths, entering and leaving the mode, and
// the hover timer that opens folders.
#include "app/files/place_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <limits.h>

#include "app/app.h"
#include "app/files/place_texts.h"
#include "core/quote.h"
#include "core/utf8.h"
#include "tui/width.h"

namespace quor {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Any C0 or C1 control character, or DEL, in UTF-8 text (invalid bytes are not controls).
bool has_control(std::string_view s) {
  bool found = false;
  utf8::for_each(s, [&](char32_t cp, std::size_t, std::size_t) { found = found || tui::is_control(cp); });
  return found;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const std::string& local_host_name() {
  static const std::string name = [] {
    char buf[HOST_NAME_MAX + 1] = {};
    return ::gethostname(buf, sizeof buf - 1) == 0 ? std::string(buf) : std::string();
  }();
  return name;
}

// A file:// URI as a path: the local-host authority ("", "localhost" or this host's name)
// dropped, %-escapes decoded. Nothing for another host or an escape of a control character.
std::optional<std::string> uri_path(std::string_view uri) {
  uri.remove_prefix(7);  // "file://"
  const std::size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost" && host != local_host_name()) return std::nullopt;
  uri.remove_prefix(slash);
  std::string out;
  out.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && hex_value(uri[i + 1]) >= 0 && hex_value(uri[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2]));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

// One word of a paste as an absolute path, normalised: "." and ".." resolved lexically and
// trailing slashes dropped, so that the name it is copied under is the one shown. Nothing
// for a relative path, a control character (also %-escaped), or a path with no name.
std::optional<std::filesystem::path> word_path(std::string_view word) {
  std::string text;
  if (word.starts_with("file://")) {
    auto p = uri_path(word);
    if (!p) return std::nullopt;
    text = std::move(*p);
  } else {
    text = std::string(word);
  }
  if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos || has_control(text))
    return std::nullopt;
  std::filesystem::path p = std::filesystem::path(text).lexically_normal();
  std::string s = p.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (s == "/") return std::nullopt;
  return std::filesystem::path(std::move(s));
}

bool path_exists(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The line split into shell words: quotes ('...' literal, "..." with \ before " \ $ ` and
// newline), a backslash outside quotes keeps the next character. Nothing when a quote is
// left open.
std::optional<std::vector<std::string>> shell_words(std::string_view line) {
  std::vector<std::string> words;
  std::string cur;
  bool in_word = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (is_space(c)) {
      if (in_word) words.push_back(std::move(cur));
      cur.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\') {
      if (i + 1 < line.size()) cur += line[++i];
      else cur += c;
    } else if (c == '\'') {
      const std::size_t end = line.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      cur.append(line.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '"') {
      std::size_t j = i + 1;
      for (; j < line.size() && line[j] != '"'; ++j) {
        if (line[j] == '\\' && j + 1 < line.size() && std::string_view("\"\\$`").find(line[j + 1]) != std::string_view::npos)
          ++j;
        cur += line[j];
      }
      if (j >= line.size()) return std::nullopt;
      i = j;
    } else {
      cur += c;
    }
  }
  if (in_word) words.push_back(std::move(cur));
  return words;
}

// The whole line as one path, for terminals that paste a name with spaces unquoted: one pair
// of matching quotes removed, backslash escapes undone.
std::string line_as_one(std::string_view line) {
  if (line.size() >= 2 && (line.front() == '\'' || line.front() == '"') && line.back() == line.front())
    line = line.substr(1, line.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) out += line[++i];
    else out += line[i];
  }
  return out;
}

// Appends the paths of one line, existing or not; false when the line is not made of paths.
bool line_paths(std::string_view line, DroppedPaths& out) {
  std::vector<std::filesystem::path> found, lost;
  auto keep = [&] {
    if (out.paths.size() + out.missing.size() + found.size() + lost.size() > kMaxDroppedPaths) return false;
    for (auto& p : found) out.paths.push_back(std::move(p));
    for (auto& p : lost) out.missing.push_back(std::move(p));
    return true;
  };
  auto words = shell_words(line);
  bool all_paths = words && !words->empty();
  if (all_paths) {
    for (const std::string& w : *words) {
      auto p = word_path(w);
      if (!p) {
        all_paths = false;
        break;
      }
      (path_exists(*p) ? found : lost).push_back(std::move(*p));
    }
    if (all_paths && lost.empty()) return keep();
  }
  // A name with spaces pasted unquoted splits into words that are no paths, or paths of
  // nothing: the whole line may be the one path.
  auto one = word_path(line_as_one(line));
  if (one && path_exists(*one)) {
    found.assign(1, std::move(*one));
    lost.clear();
    return keep();
  }
  if (all_paths) return keep();
  if (!one) return false;
  found.clear();
  lost.assign(1, std::move(*one));
  return keep();
}

}  // namespace

DroppedPaths parse_dropped_paths(std::string_view text) {
  // A paste too large to examine whole is not a drop: its tail could not be checked.
  if (text.size() > kMaxDroppedBytes) return {};
  while (!text.empty() && (text.front() == '\n' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  DroppedPaths out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = trim(text.substr(0, nl));
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty()) continue;
    if (!line_paths(line, out)) return {};
  }
  // Nothing there at all: as likely text that looks like paths as a drop.
  if (out.paths.empty()) return {};
  return out;
}

std::string PlaceModeState::primary_name() const {
  if (sources.empty()) return "?";
  std::string name = sources.front().filename().native();
  if (name.empty() || !utf8::is_valid(name)) return "?";
  std::string out;
  utf8::for_each(name, [&](char32_t cp, std::size_t, std::size_t) { utf8::append(out, tui::is_control(cp) ? U'?' : cp); });
  return out;
}

void App::enter_place_mode(std::vector<std::filesystem::path> sources) {
  if (select_mode) {
    push_toast(std::string(i18n::t(place_texts::kDropBlockedBySelectMode)), Toast::Kind::Warning);
    return;
  }
  if (files.copy_slot.in_flight) {
    push_toast(std::string(i18n::t(place_texts::kCopyInProgress)), Toast::Kind::Warning);
    return;
  }
  if (sources.empty()) return;
  quick_open::close(*this);
  global_search::close_palette(*this);
  search.clear();
  show_help = false;
  cancel_tree_edit();
  close_tree_context_menu();
  files.tree_delete_pending.reset();
  set_active_tab(Tab::Files);
  place_mode = PlaceModeState{std::move(sources), true, std::nullopt, std::nullopt};
}

void place_mode::enter(App& app, DroppedPaths drop) {
  app.enter_place_mode(std::move(drop.paths));
  if (!app.place_mode.active || drop.missing.empty()) return;
  std::vector<std::string> names;
  for (const auto& p : drop.missing) names.push_back(quote::quoted(p.native()));
  app.push_toast(i18n::drop_left_out_toast(names), Toast::Kind::Warning);
}

void App::exit_place_mode() {
  place_mode.active = false;
  place_mode.sources.clear();
  place_mode.hover_target.reset();
  place_mode.hover_since.reset();
}

namespace place_mode {

std::optional<std::size_t> target_of_row(const App& app, std::size_t row) {
  const auto& rows = app.files.tree.entries();
  if (row >= rows.size()) return std::nullopt;
  if (rows[row].is_dir) return row;
  if (rows[row].depth == 0) return std::nullopt;
  for (std::size_t i = row; i-- > 0;) {
    if (rows[i].depth + 1 == rows[row].depth && rows[i].is_dir) return i;
    if (rows[i].depth < rows[row].depth) break;
  }
  return std::nullopt;
}

void set_hover(App& app, std::optional<std::size_t> target) {
  PlaceModeState& pm = app.place_mode;
  if (!target) {
    pm.hover_target.reset();
    pm.hover_since.reset();
    return;
  }
  if (pm.hover_target != target) {
    pm.hover_target = target;
    pm.hover_since = app.now();
  }
}

void tick(App& app, Instant now) {
  PlaceModeState& pm = app.place_mode;
  if (!pm.active || app.files.file_tree_slot.in_flight) return;
  if (!pm.hover_target || !pm.hover_since || now - *pm.hover_since < kPlaceHoverDelay) return;
  pm.hover_since.reset();
  const auto& rows = app.files.tree.entries();
  const std::size_t row = *pm.hover_target;
  if (row < rows.size() && rows[row].is_dir && !rows[row].is_expanded) {
    app.files.tree.toggle_expand(row);
    app.refresh_file_tree_with_target(app.files.tree.selected_path());
  }
}

}  // namespace place_mode

}  // namespace quor
