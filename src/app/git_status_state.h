// View state of the Git tab's sidebar, kept in App between frames.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>

namespace quor {

namespace discard {
struct File { std::string path; };                     // one unstaged file
struct Folder { std::string path; bool staged = false; };  // every file under a folder of one section
struct All { bool staged = false; };                   // every file of one section
}  // namespace discard
using DiscardTarget = std::variant<discard::File, discard::Folder, discard::All>;

struct GitStatusState {
  std::optional<std::pair<std::size_t, std::size_t>> ahead_behind;
  std::optional<std::string> push_error;
  std::optional<DiscardTarget> discard;
  // Folders collapsed in tree view: "s:" + path (staged section) or "u:" + path.
  std::set<std::string> collapsed_dirs;
  std::size_t scroll = 0;
  bool tree_mode = false;
  bool push_confirm = false;
  bool force_push_confirm = false;
  bool staged_collapsed = false;
  bool unstaged_collapsed = false;
};

}  // namespace quor
