// Ignore files: the lines of one ".gitignore"-style file, and a matcher over a few of them.
//
// A line is parsed the way git documents it: blank lines and "#" comments are skipped ("\#"
// starts a pattern with "#"), trailing spaces are dropped unless escaped, "!" negates ("\!"
// starts a pattern with "!"), a trailing "/" restricts the line to folders, and a "/" at the
// start or in the middle anchors it to the file's folder; a line without such a slash matches
// the last component at any depth. Within one file the last matching line wins.
//
//   base "src", line "/gen/"  ->  matches the folder src/gen only
//   base "src", line "*.o"    ->  matches src/a.o, src/x/b.o, never lib/c.o
//
// Paths given to `match` are relative to the file's base folder, "/"-separated, without a
// leading or trailing "/", as bytes (not necessarily UTF-8). Matching is case-sensitive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "walk/glob.h"

namespace quor::walk {

// Whitelist: the last matching line was a "!" line, which re-includes the path.
enum class Match : std::uint8_t { None, Ignore, Whitelist };

class IgnoreFile {
 public:
  IgnoreFile() = default;
  // Parses the bytes of an ignore file (a UTF-8 byte-order mark and CR before LF are skipped).
  static IgnoreFile parse(std::string_view content);
  // Reads and parses `file`; an error when it cannot be read (missing included).
  static Result<IgnoreFile> load(const std::filesystem::path& file);

  Match match(std::string_view rel, bool is_dir) const;

  bool empty() const { return lines_.empty(); }
  // Some line is anchored (has a "/" other than a trailing one), so matching needs the whole
  // relative path rather than only the last component.
  bool needs_full_path() const { return anchored_; }

 private:
  struct Line {
    Glob glob;
    bool negated = false;
    bool dir_only = false;
    bool anchored = false;
  };
  std::vector<Line> lines_;
  bool anchored_ = false;
};

// The standalone matcher of the file-system watcher: a few ignore files sharing one base
// folder, earlier files taking precedence over later ones (give ".gitignore" before
// ".git/info/exclude", as git ranks them).
//
//   auto m = IgnoreMatcher::from_files(root, {".gitignore", ".git/info/exclude"});
//   m.is_ignored("build/out.o", false);          // relative to root
//   m.is_ignored(root_str + "/build/out.o", false);  // or absolute, below root
class IgnoreMatcher {
 public:
  IgnoreMatcher() = default;  // ignores nothing
  // `files` are read from `base` when relative. Files that are missing or unreadable are
  // skipped.
  static IgnoreMatcher from_files(const std::filesystem::path& base, const std::vector<std::filesystem::path>& files);

  // Decides `path` as git would: when one of its parent folders is ignored the path is
  // ignored too, whatever a later "!" line says, because git never looks inside an ignored
  // folder. Parents are checked as folders, the path itself as `is_dir` says. `path` is
  // relative to the base (a leading "./" and a trailing "/" are tolerated) or absolute; an
  // absolute path outside the base, and the base itself, are never ignored.
  Match match(std::string_view path, bool is_dir) const;
  bool is_ignored(std::string_view path, bool is_dir) const { return match(path, is_dir) == Match::Ignore; }

 private:
  Match match_one(std::string_view rel, bool is_dir) const;
  std::string base_;
  std::vector<IgnoreFile> files_;
};

}  // namespace quor::walk
