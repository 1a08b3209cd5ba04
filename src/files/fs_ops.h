// File operations of the Files tab: create a file or a folder, rename, move to the Trash,
// delete permanently. Each is one worker body returning Result<void>; the error text names
// the operation and the entry ("rename \"a.txt\" → \"b.txt\": File exists").
//
// Nothing is ever overwritten. Files are created with O_CREAT|O_EXCL|O_NOFOLLOW, folders
// with a single mkdir (an existing folder is an error and missing parents are not made),
// renames never replace their target. "Something is there" is decided by lstat, so a
// dangling symbolic link counts.
//
// Permanent delete never follows a link: a link is unlinked; a real folder is emptied through
// descriptors opened relative to their parent with O_NOFOLLOW|O_DIRECTORY, so a link met
// inside it (or swapped in while it runs) is removed, never entered. What the user confirmed
// is pinned by an EntryIdentity taken with lstat when the prompt was shown; an entry whose
// type, device or inode differs by the time the worker runs is left alone. The Trash move is
// pinned the same way, so a folder on the way swapped for a link (which would lead to some
// other entry of the same name) moves nothing.
//
//   auto id = entry_identity(path);            // when the prompt opens
//   ...
//   run_hard_delete({{path, *id}});            // on the worker, after "y"
//
// Names are bytes: paths are std::filesystem::path (bytes on POSIX) and only the texts shown
// to the user are made valid UTF-8 (basename_str, quote_name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quor::files {

// Display name for messages: the last component (trailing slashes ignored) when there is one
// and it is valid UTF-8, else the whole path with invalid bytes replaced; then every
// character below U+0020 or in U+007F..U+009F becomes "?".
std::string basename_str(const std::filesystem::path& path);

// `text` in double quotes with backslash escapes for quotes, backslashes, control and format
// characters (\n, \r, \t, \0, else \u{1b}, \u{202e}); invalid UTF-8 is replaced first
// (quote::quoted).
std::string quote_name(std::string_view text);

// Where a name's extension starts: the last "." that is not one of its leading dots, or npos
// when there is none (".bashrc", "README"). "archive.tar.gz" -> the "." before "gz".
std::size_t extension_dot(std::string_view name);

// A name that can be one directory entry: not empty, not "." or "..", without "/" or NUL.
bool is_valid_entry_name(std::string_view name);

// True when `inner` is `outer` or lies below it, compared component by component ("/a/src2"
// is not inside "/a/src"). Lexical: empty and "." components are skipped and ".." removes
// the component before it; resolve links first where they matter.
bool path_is_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

// What an entry is, as lstat sees it: kept from the moment a confirmation is shown.
struct EntryIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t type = 0;  // the file-type bits of st_mode
  bool operator==(const EntryIdentity&) const = default;
};
Result<EntryIdentity> entry_identity(const std::filesystem::path& path);

// An entry to delete or to move to the Trash, pinned to what it was when the user was asked.
struct DeleteTarget {
  std::filesystem::path path;
  EntryIdentity identity;  // taken when the user was asked
};

// An empty file (0666 before the umask); fails when anything exists at `path`.
Result<void> run_create_file(const std::filesystem::path& path);
// One folder (0777 before the umask); fails when anything exists there or a parent is missing.
Result<void> run_create_folder(const std::filesystem::path& path);
// Renames without replacing anything at `to`.
Result<void> run_rename(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves each target to the Trash in turn (trash.h). A target whose identity changed is refused
// as for a permanent delete; the first failure stops and says how many were moved.
Result<void> run_trash(const std::vector<DeleteTarget>& targets);
// Deletes each target in turn: a folder with everything in it, anything else (links included)
// unlinked. A target whose identity changed is refused; the first failure stops and says how
// many were deleted.
Result<void> run_hard_delete(const std::vector<DeleteTarget>& targets);

}  // namespace quor::files
