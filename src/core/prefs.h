// The preferences store: one small "key=value" text file, $HOME/.config/quor/prefs.
//
//   # my settings                   <- lines the program does not own are kept as they are
//   diff.layout=side_by_side
//   quickopen.mru=src/a.cpp<TAB>README.md
//
// Storing a key changes only the line of that key (or appends one); comments, blank lines,
// unknown keys and the order of the lines stay as the user left them.
//
// The file is read once and kept in memory; a read checks the file's stamp (one stat, no
// read) and reads it again only when it changed, so an edit from outside is seen by the next
// read. Writes leave the caller at once: `set` changes the copy in memory and a background
// writer stores it. The writer reads the file again right before it writes and applies only
// the keys set since its last write, so keys changed from outside meanwhile are kept. `flush`
// waits for it (the program calls it before it ends).
//
// A rewrite goes through a temporary file in the same directory that is flushed to disk and
// then renamed over the old one, so a crash or a full disk leaves either the old or the new
// file, never a truncated one. A link in the file's place is replaced, never written
// through. A file that exists but cannot be read back (not valid UTF-8, over 1 MiB, a
// directory in its place, no permission) is never overwritten: replacing it would silently
// lose everything in it. Nothing here reports an error to the caller; the only sign is the
// warning `take_too_large_warning` hands out once for an oversized file.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n.h"

namespace quor::prefs {

using Map = std::map<std::string, std::string>;

// $HOME/.config/quor/prefs; creates $HOME/.config/quor (missing parents, 0777 before umask).
// nullopt when HOME is unset, empty, relative or not an existing directory, or when the
// directory cannot be created.
std::optional<std::filesystem::path> prefs_path();
// Where the history walk keeps what it learned: $XDG_CACHE_HOME/quor/history, or
// $HOME/.cache/quor/history when XDG_CACHE_HOME is unset, empty or relative; none when neither
// names an absolute directory. Nothing is created here.
std::optional<std::filesystem::path> history_cache_dir();

// The whole file; empty when there is no file or it cannot be read as UTF-8 text.
Map read_all();
// Replaces the file with the serialised map, at once. Entries that could not be read back as
// written (a key holding "=", a key or value holding a line break or invalid UTF-8) are left
// out.
void write_all(const Map& entries);

std::optional<std::string> get(std::string_view key);
// True exactly when the stored value is "true".
bool get_bool(std::string_view key);
// Inserts or replaces one entry, keeping everything else in the file; stored in the
// background. Does nothing when the existing file cannot be read, or when the entry could not
// be read back as written (see write_all).
void set(std::string_view key, std::string_view value);

// Waits until every `set` so far has been stored (or found impossible to store). False when
// `timeout` passed first.
bool flush(std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Folds the older formats into the current file: the keys "layout"/"mode" and the file
// "git.prefs" next to it. Current keys always win; writes only when something changed.
void migrate_legacy_prefs();

// True once after a read found the file over 1 MiB, which is then treated as unreadable.
bool take_too_large_warning();
inline constexpr i18n::Text kTooLargeWarning{
    "Preferences file is over 1 MiB: ignored, and settings are not saved this time",
    "偏好设置文件超过 1 MiB：已忽略，本次设置不会保存"};

// The text format on its own, for the file and for the legacy file alike.
// parse: LF-separated lines, a CR before the LF dropped, lines without "=" skipped, split at
// the first "=", both sides trimmed of white space, the last occurrence of a key wins.
Map parse(std::string_view text);
// serialize: "key=value\n" per entry in ascending byte order of the keys.
std::string serialize(const Map& entries);
// Whether parse(serialize({key, value})) gives the same entry back (up to trimming).
bool storable(std::string_view key, std::string_view value);

// A preferences file as the lines it holds, so that an edit touches only its key's line.
//
//   " # colours\r\n" "a = 1\r\n" "b=2"   set("a", "3")  ->  " # colours\r\n" "a=3\r\n" "b=2"
//                                         set("c", "4")  ->  ... "b=2\r\n" "c=4\r\n"
class Document {
 public:
  Document() = default;
  explicit Document(std::string_view text);

  // What the lines mean, as parse() reads them.
  const Map& entries() const { return entries_; }
  // Rewrites the last line holding the key (the one that counts; earlier ones are shadowed
  // and left alone), keeping its line ending, else appends "key=value". False when nothing
  // changed: the value was already stored, or the entry is not storable.
  bool set(std::string_view key, std::string_view value);
  // Removes every line holding the key. False when there was none.
  bool erase(std::string_view key);
  // The last line of `from` becomes a line of `to` with the same value, in the same place;
  // other lines of `from` and `to` go. False when there was no `from`.
  bool rename_key(std::string_view from, std::string_view to);
  std::string text() const;

 private:
  struct Line {
    std::string text;  // without its "\n"; a "\r" before it stays here
    bool newline = false;
    std::optional<std::string> key;  // nullopt: no "=" (a comment, a blank line)
  };
  // The last line holding `key`, or npos.
  std::size_t find_last(std::string_view key) const;

  std::vector<Line> lines_;
  Map entries_;
};

}  // namespace quor::prefs
