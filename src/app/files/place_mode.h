// Place mode: files dropped on the terminal (they arrive as a bracketed paste of their paths)
// wait for a click on a folder of the tree, and are then copied there.
//
//   paste "'/home/me/a b.txt' '/home/me/c'"  --parse_dropped_paths-->  [/home/me/a b.txt, /home/me/c]
//   enter_place_mode --> banner " 📋 Placing a b.txt +1 more ", the tree as drop targets
//   hover a folder 600 ms --> it opens;  click --> request_file_copy --> COPYING --> toast, off
//
// Parsing is strict on purpose: an ordinary paste (code, a sentence) must never start a copy,
// so place mode starts only when every non-empty line holds nothing but absolute paths or
// file:// URIs, and at least one of them exists. Paths that do not exist (a file moved away
// since it was dragged) are left out, and the user is told which. Terminals put several
// dropped files on one line, quoted and space separated, so a line is split into shell words.
// Control characters (also as %-escapes) refuse the whole paste; "." and ".." are resolved
// lexically and trailing slashes dropped, so the name the copy takes is the one the user
// sees. Only the first 64 KiB and 1,000 paths are examined: a huge paste costs a bounded
// amount of stat calls.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/clock.h"

namespace quor {

class App;

inline constexpr std::size_t kMaxDroppedPaths = 1000;
inline constexpr std::size_t kMaxDroppedBytes = 64 * 1024;
inline constexpr auto kPlaceHoverDelay = std::chrono::milliseconds(600);

struct PlaceModeState {
  std::vector<std::filesystem::path> sources;  // absolute, in pasted order
  bool active = false;
  std::optional<std::size_t> hover_target;  // the folder row the pointer designates
  std::optional<Instant> hover_since;       // when hover_target last changed; cleared once it fired

  // The first source's last component with control characters as "?"; "?" when there is
  // none or it is not valid UTF-8.
  std::string primary_name() const;
};

struct DroppedPaths {
  std::vector<std::filesystem::path> paths;    // existing, in pasted order
  std::vector<std::filesystem::path> missing;  // named but not there: left out
};

// What a paste of paths names; both lists empty when it is not one (no existing path in it).
DroppedPaths parse_dropped_paths(std::string_view text);

namespace place_mode {
// Place mode with the existing paths of a drop, and a warning naming those left out.
void enter(App& app, DroppedPaths drop);
// Every tick: a folder hovered for kPlaceHoverDelay opens (once per hover).
void tick(App& app, Instant now);
// The drop target's row designated by a tree row: a folder itself, a file below the top its
// parent folder; a top-level file designates the root (nullopt).
std::optional<std::size_t> target_of_row(const App& app, std::size_t row);
// The pointer now designates `target` (nullopt: the root): restarts the hover timer on a change.
void set_hover(App& app, std::optional<std::size_t> target);
}  // namespace place_mode

}  // namespace quor
