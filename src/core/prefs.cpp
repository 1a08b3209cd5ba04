#include "core/prefs.h"

#include <cstdlib>
#include <system_error>

#include "core/prefs_io.h"
#include "core/utf8.h"
#include "core/whitespace.h"

namespace quor::prefs {

namespace {

namespace fs = std::filesystem;

struct Loaded {
  io::ReadStatus status = io::ReadStatus::Missing;
  Map entries;
};

Loaded load(const fs::path& path) {
  io::FileRead r = io::read_regular_file(path);
  if (r.status != io::ReadStatus::Ok) return {r.status, {}};
  if (!utf8::is_valid(r.bytes)) return {io::ReadStatus::Unreadable, {}};
  return {io::ReadStatus::Ok, parse(r.bytes)};
}

// Never replaces a file that exists but could not be read: its content would be lost for the
// sake of whatever the caller is about to store.
bool store(const fs::path& path, const Map& entries) {
  if (load(path).status == io::ReadStatus::Unreadable) return false;
  return io::replace_file(path, serialize(entries));
}

bool has_line_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

std::optional<fs::path> prefs_path() {
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  fs::path h(home);
  std::error_code ec;
  // A relative HOME would scatter files relative to the current directory, and a HOME that
  // does not exist should not be conjured up by a program that only wants to store a toggle.
  if (!h.is_absolute() || !fs::is_directory(h, ec)) return std::nullopt;
  fs::path dir = h / ".config" / "quor";
  fs::create_directories(dir, ec);  // 0777 before the umask
  if (ec || !fs::is_directory(dir, ec)) return std::nullopt;
  return dir / "prefs";
}

Map parse(std::string_view text) {
  Map out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    out.insert_or_assign(std::string(whitespace::trim(line.substr(0, eq))),
                         std::string(whitespace::trim(line.substr(eq + 1))));
  }
  return out;
}

bool storable(std::string_view key, std::string_view value) {
  return key.find('=') == std::string_view::npos && !has_line_break(key) &&
         !has_line_break(value) && utf8::is_valid(key) && utf8::is_valid(value);
}

std::string serialize(const Map& entries) {
  std::string out;
  for (const auto& [k, v] : entries) {
    if (!storable(k, v)) continue;
    out.append(k).append("=").append(v).append("\n");
  }
  return out;
}

Map read_all() {
  auto path = prefs_path();
  if (!path) return {};
  return load(*path).entries;
}

void write_all(const Map& entries) {
  if (auto path = prefs_path()) store(*path, entries);
}

std::optional<std::string> get(std::string_view key) {
  Map m = read_all();
  auto it = m.find(std::string(key));
  if (it == m.end()) return std::nullopt;
  return std::move(it->second);
}

bool get_bool(std::string_view key) { return get(key) == "true"; }

void set(std::string_view key, std::string_view value) {
  if (!storable(key, value)) return;
  auto path = prefs_path();
  if (!path) return;
  Loaded cur = load(*path);
  if (cur.status == io::ReadStatus::Unreadable) return;
  cur.entries.insert_or_assign(std::string(key), std::string(value));
  io::replace_file(*path, serialize(cur.entries));
}

void migrate_legacy_prefs() {
  auto path = prefs_path();
  if (!path) return;  // nowhere to write: leave any legacy file for a later start
  Loaded cur = load(*path);
  if (cur.status == io::ReadStatus::Unreadable) return;
  Map& m = cur.entries;
  bool changed = false;

  for (auto [legacy, current] : {std::pair{"layout", "diff.layout"}, std::pair{"mode", "diff.mode"}}) {
    auto it = m.find(legacy);
    if (it == m.end()) continue;
    std::string value = std::move(it->second);
    m.erase(it);
    m.try_emplace(current, std::move(value));
    changed = true;
  }

  const fs::path legacy_file = path->parent_path() / "git.prefs";
  io::FileRead legacy = io::read_regular_file(legacy_file);
  if (legacy.status == io::ReadStatus::Ok && utf8::is_valid(legacy.bytes)) {
    static constexpr std::pair<std::string_view, std::string_view> kRenames[] = {
        {"tree_mode", "status.tree_mode"},
        {"commit_diff_mode", "commit.diff_mode"},
        {"commit_diff_layout", "commit.diff_layout"},
        {"commit_files_tree_mode", "commit.files_tree_mode"},
    };
    for (const auto& [k, v] : parse(legacy.bytes))
      for (const auto& [old_key, new_key] : kRenames)
        if (k == old_key) m.try_emplace(std::string(new_key), v);
    // The legacy file goes only once its content is safely in the current one.
    if (io::replace_file(*path, serialize(m))) io::remove_file(legacy_file);
    return;
  }
  if (changed) io::replace_file(*path, serialize(m));
}

}  // namespace quor::prefs
