// File operations started from the tree: the inline editor that names a new file or folder
// (or a new name), the one-key confirmation of a move to the Trash or a permanent delete,
// and the right-click menu that offers both.
//
//   ▾ src                    anchor row (a folder: the editor goes among its children)
//       notes.md█            edit row, buffer "notes.md", cursor at the end
//     ✖ `notes.md` already exists   error line, until the next key
//     main.cpp
//
// Rows move under the editor and the menu at any time (the watcher reloads the tree), so
// both keep what they act on by path, not by row index alone: the editor's anchor index is
// re-found from its path whenever a listing is installed, and the menu's target is a path
// and a kind, looked up again when an item runs (an entry that vanished is acted on never).
//
// A successful operation changes the disk before the rows: until the listing asked for then
// is installed, the rows still show the old name (or a removed entry). F2 and the delete keys
// pressed in that gap are held and run on the selected row once the listing lands (a few
// milliseconds; the listing selects the renamed or created entry), so they act on what the
// user renamed rather than prompting for a name that is gone. While the operation itself
// runs they are refused with the "still running" warning, as the editor is. Whatever the
// rows say, nothing is offered for an entry that is not on disk any more.
//
// A confirmation must be answered on purpose: the "y" counts only when it arrives in a later
// input batch than the key that opened the prompt and at least kConfirmDelay after the prompt
// appeared, so a key typed ahead (or a pasted "dy") never deletes anything.
//
// Names are the file system's bytes: the editor's buffer is text, the paths built from it and
// the rename source are std::filesystem::path, and nothing is converted back and forth.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/base/clock.h"
#include "app/base/confirm.h"
#include "core/i18n.h"
#include "files/fs_ops.h"

namespace quor {

enum class TreeEditMode : std::uint8_t { None, NewFile, NewFolder, Rename };

// Why a typed name was refused. `name` is set for AlreadyExists.
struct TreeEditError {
  i18n::EditError kind = i18n::EditError::EmptyOrDot;
  std::string name;
  friend bool operator==(const TreeEditError&, const TreeEditError&) = default;
};

struct TreeEditState {
  std::optional<std::size_t> anchor;       // row the editor is drawn at; none: at the root
  std::optional<std::string> anchor_path;  // that row's path, to find it again after a reload
  std::string buffer;
  std::optional<std::filesystem::path> parent_dir;     // full path of the containing folder
  std::optional<std::filesystem::path> rename_source;  // full path (rename only)
  std::optional<TreeEditError> error;
  std::size_t cursor = 0;  // byte offset in buffer
  bool active = false;
  TreeEditMode mode = TreeEditMode::None;

  void clear() { *this = TreeEditState{}; }
};

// A Trash or delete waiting for its "y".
struct TreeDeletePending {
  std::filesystem::path path;  // full path
  std::string name;            // display name: the real path when that lies outside the root
  bool is_dir = false;
  bool permanent = false;
  // What the entry was when the user was asked; a permanent delete leaves a changed entry alone.
  std::optional<files::EntryIdentity> identity;
  ConfirmStamp shown;  // when and in which input batch the prompt appeared
};

// F2 and the delete keys, held while the rows are behind a finished file operation.
enum class HeldTreeKey : std::uint8_t { Rename, Trash, Delete };
struct HeldTreeAction {
  HeldTreeKey key = HeldTreeKey::Rename;
  std::optional<std::filesystem::path> selected;  // the selection when the key came
  std::uint64_t batch = 0;                        // the input batch it came in
};

// The trimmed name, or why it cannot be one directory entry: empty, "." or ".." after
// trimming; "/", "\", NUL or a control character (C0, DEL, C1) anywhere.
std::variant<std::string, TreeEditError> validate_basename(std::string_view text);

// The context menu's entries, by identifier.
enum class ContextMenuItem : std::uint8_t { NewFile = 0, NewFolder = 1, Rename = 2, Delete = 3, Reveal = 4 };

// What a right-click landed on: a row's path (relative to the root) and kind.
struct ContextMenuTarget {
  std::string path;
  bool is_dir = false;
  friend bool operator==(const ContextMenuTarget&, const ContextMenuTarget&) = default;
};

struct ContextMenuState {
  std::optional<ContextMenuTarget> target;  // none: the tree's empty space
  std::vector<ContextMenuItem> items;
  std::size_t selected_item = 0;
  std::uint16_t x = 0, y = 0;  // the cell that was right-clicked
  bool is_open = false;

  // Opens at (x, y): every item for a row, New File, New Folder and Reveal for empty space.
  void open(std::uint16_t x_in, std::uint16_t y_in, std::optional<ContextMenuTarget> target_in);
  // Moves the keyboard position by `delta`, wrapping both ways.
  void navigate(int delta);
  void close() { *this = ContextMenuState{}; }
};

}  // namespace quor
