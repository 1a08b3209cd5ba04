// The preferences store: one small "key=value" text file, $HOME/.config/quor/prefs.
//
// There is no cache and no in-memory state: every read parses the file again and every write
// rewrites it whole, so two toggles never disagree about what is stored. Nothing here reports
// an error; a missing HOME, an unreadable file or a full disk simply mean "nothing stored".
//
//   diff.layout=side_by_side        <- keys sorted by bytes, one line each, LF-terminated
//   diff.mode=compact
//   quickopen.mru=src/a.cpp<TAB>README.md
//
// A rewrite goes through a temporary file in the same directory that is flushed to disk and
// then renamed over the old one, so a crash or a full disk leaves either the old or the new
// file, never a truncated one. A file that exists but cannot be read back (not valid UTF-8,
// a directory in its place, no permission) is never overwritten by `set`: replacing it with
// the single key being set would silently lose everything else in it.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quor::prefs {

using Map = std::map<std::string, std::string>;

// $HOME/.config/quor/prefs; creates $HOME/.config/quor (missing parents, 0777 before umask).
// nullopt when HOME is unset, empty, relative or not an existing directory, or when the
// directory cannot be created.
std::optional<std::filesystem::path> prefs_path();

// The whole file; empty when there is no file or it cannot be read as UTF-8 text.
Map read_all();
// Replaces the file with the serialised map. Entries that could not be read back as written
// (a key holding "=", a key or value holding a line break or invalid UTF-8) are left out.
void write_all(const Map& entries);

std::optional<std::string> get(std::string_view key);
// True exactly when the stored value is "true".
bool get_bool(std::string_view key);
// Inserts or replaces one entry, keeping the others. Does nothing when the existing file
// cannot be read, or when the entry could not be read back as written (see write_all).
void set(std::string_view key, std::string_view value);

// Folds the older formats into the current file: the keys "layout"/"mode" and the file
// "git.prefs" next to it. Current keys always win; writes only when something changed.
void migrate_legacy_prefs();

// The text format on its own, for the file and for the legacy file alike.
// parse: LF-separated lines, a CR before the LF dropped, lines without "=" skipped, split at
// the first "=", both sides trimmed of white space, the last occurrence of a key wins.
Map parse(std::string_view text);
// serialize: "key=value\n" per entry in ascending byte order of the keys.
std::string serialize(const Map& entries);
// Whether parse(serialize({key, value})) gives the same entry back (up to trimming).
bool storable(std::string_view key, std::string_view value);

}  // namespace quor::prefs
