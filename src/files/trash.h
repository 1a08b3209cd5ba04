// Move to Trash, after the freedesktop.org Trash specification.
//
// An item goes to the Trash on its own file system, so that moving it is one rename and
// never a copy:
//   - the home trash, $XDG_DATA_HOME/Trash (default ~/.local/share/Trash), when the item is
//     on the same device;
//   - else the item's top directory (the root of its mount): $top/.Trash/$uid when $top/.Trash
//     is a real directory (not a link) with the sticky bit, otherwise $top/.Trash-$uid
//     (created 0700; it must be a real directory owned by the user).
// There is no fallback: when no trash can take the item, or the rename crosses file systems
// after all (a bind mount), the move fails and the item stays where it was. It is never
// copied and never deleted instead.
//
//   Trash/
//     info/report.2.pdf.trashinfo   <- created first, exclusively: reserves the name
//     files/report.2.pdf            <- then the item is renamed here (never replacing)
//
// The .trashinfo holds "[Trash Info]", "Path=" (percent-encoded bytes, absolute for the home
// trash, relative to $top for a top-directory trash) and "DeletionDate=" in local time. When
// the rename fails the info file is removed again, so the Trash never lists a missing item.
#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "files/fs_ops.h"

namespace quor::files {

struct TrashDir {
  std::filesystem::path root;     // holds files/ and info/
  std::filesystem::path top_dir;  // empty for the home trash; else Path= is relative to it
};

struct TrashedItem {
  std::filesystem::path trash_root;  // the TrashDir's root
  std::string name;                  // files/NAME and info/NAME.trashinfo
};

// Moves `path` (the entry itself, a link is not followed) into the trash of its file system.
// With `expected`, the entry found there must still be the one the user confirmed: a folder
// on the way swapped for a link leads to another entry, which is left alone.
Result<TrashedItem> move_to_trash(const std::filesystem::path& path,
                                  const std::optional<EntryIdentity>& expected = std::nullopt);

// The same into a chosen trash. `path` should be absolute with its folder part resolved;
// the trash's files/ and info/ are created 0700 when missing. `expected` is checked through
// the same folder descriptor the rename uses, right before it.
Result<TrashedItem> move_into_trash(const std::filesystem::path& path, const TrashDir& trash,
                                    const std::optional<EntryIdentity>& expected = std::nullopt);

// $XDG_DATA_HOME/Trash (a relative $XDG_DATA_HOME is ignored), else $HOME/.local/share/Trash.
Result<std::filesystem::path> home_trash_path();

// The trash of the mount whose top directory is `top`: $top/.Trash/$uid or $top/.Trash-$uid,
// created when missing; an error when neither is safe to use.
Result<TrashDir> top_dir_trash(const std::filesystem::path& top);

// Bytes with every one outside the unreserved set (A-Z a-z 0-9 - . _ ~) and "/" written as
// %XX (upper-case hex).
std::string trash_percent_encode(std::string_view bytes);

// The whole .trashinfo text for an already encoded path and a deletion time.
std::string trashinfo_text(std::string_view encoded_path, std::time_t deleted_at);

// The n-th name tried for `name` in a trash: n = 0 the name itself, then "stem.2.ext",
// "stem.3.ext", ... (as for copies, leading dots do not start an extension). The stem is
// shortened when needed so that NAME.trashinfo still fits in one directory entry.
std::string trash_name_candidate(std::string_view name, unsigned n);

}  // namespace quor::files
