// Place mode: files dropped on the terminal (they arrive as a bracketed paste of their paths)
// wait for a click on a folder of the tree, and are then copied there.
//
//   paste "'/home/me/a b.txt' '/home/me/c'"  --parse_dropped_paths-->  [/home/me/a b.txt, /home/me/c]
//   enter_place_mode --> banner " 📋 Placing a b.txt +1 more ", the tree as drop targets
//   hover a folder 600 ms --> it opens;  click --> request_file_copy --> COPYING --> toast, off
//
// Which pastes are drops, and what they name, is decided in files/dropped_paths.h.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/clock.h"
#include "core/i18n.h"
#include "files/dropped_paths.h"

namespace quor {

inline constexpr std::size_t kMaxDroppedPaths = files::kMaxDroppedPaths;
inline constexpr std::size_t kMaxDroppedBytes = files::kMaxDroppedBytes;
inline constexpr auto kPlaceHoverDelay = std::chrono::milliseconds(600);
// Shown when a drop or a paste of paths arrives while a copy still runs.
inline constexpr i18n::Text kCopyInProgress{"A copy is still in progress — please wait", "复制仍在进行中 — 请稍候"};

struct PlaceModeState {
  std::vector<std::filesystem::path> sources;  // absolute, in pasted order
  bool active = false;
  std::optional<std::size_t> hover_target;  // the folder row the pointer designates
  std::optional<Instant> hover_since;       // when hover_target last changed; cleared once it fired

  // The first source's last component with control characters as "?"; "?" when there is
  // none or it is not valid UTF-8.
  std::string primary_name() const;
};

using files::DroppedPaths;

// What a paste of paths names over the file system (files::parse_dropped_paths); both lists
// empty when it is not one.
DroppedPaths parse_dropped_paths(std::string_view text);

}  // namespace quor
