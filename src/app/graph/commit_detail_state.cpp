// The commit detail's state on its own: what its requests are keyed by, which error belongs
// to what is shown, and the changed files as a tree.
//
// The tree is flattened into the rows the detail panel draws, once per file list, not once
// per frame. Folders and files are kept apart at every level, so a commit that replaced a file
// "docs" by a folder "docs/" shows both: the folder with its files, and the file.
#include <algorithm>
#include <map>
#include <memory>

#include "app/graph/graph_tab.h"
#include "git/path_tree.h"

namespace quor {

namespace {

struct Folder {
  std::string path;
  std::map<std::string, std::unique_ptr<Folder>, std::less<>> folders;
  std::vector<std::pair<std::string_view, std::size_t>> files;  // name, index in the list
};

// Display order of one group: names in lower case, ties in byte order (the order the names
// arrive in when `stable_sort` keeps it).
template <class T, class Name>
void sort_by_lower_name(std::vector<T>& items, Name name_of) {
  std::vector<std::pair<std::string, T>> keyed;
  keyed.reserve(items.size());
  for (auto& item : items) keyed.emplace_back(git::tree::lower_name(name_of(item)), std::move(item));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  items.clear();
  for (auto& [key, item] : keyed) items.push_back(std::move(item));
}

void flatten(const Folder& folder, std::uint32_t depth, std::vector<CommitFileTreeRow>& out) {
  std::vector<const std::pair<const std::string, std::unique_ptr<Folder>>*> folders;
  folders.reserve(folder.folders.size());
  for (const auto& entry : folder.folders) folders.push_back(&entry);
  sort_by_lower_name(folders, [](const auto* e) -> std::string_view { return e->first; });
  for (const auto* e : folders) {
    out.push_back(CommitFileTreeRow{e->first, e->second->path, depth, true, 0});
    flatten(*e->second, depth + 1, out);
  }
  auto files = folder.files;
  std::sort(files.begin(), files.end());  // byte order first, so ties stay in byte order
  sort_by_lower_name(files, [](const auto& f) { return f.first; });
  for (const auto& [name, index] : files) out.push_back(CommitFileTreeRow{std::string(name), {}, depth, false, index});
}

}  // namespace

std::vector<CommitFileTreeRow> commit_file_tree(const std::vector<git::FileEntry>& files) {
  Folder root;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string_view path = files[i].path;
    Folder* at = &root;
    // Empty components ("a//b", a trailing "/") add no level.
    std::size_t start = 0;
    while (true) {
      const std::size_t slash = path.find('/', start);
      if (slash == std::string_view::npos) break;
      const std::string_view part = path.substr(start, slash - start);
      start = slash + 1;
      if (part.empty()) continue;
      auto it = at->folders.find(part);
      if (it == at->folders.end()) {
        auto child = std::make_unique<Folder>();
        child->path = at->path.empty() ? std::string(part) : at->path + "/" + std::string(part);
        it = at->folders.emplace(std::string(part), std::move(child)).first;
      }
      at = it->second.get();
    }
    const std::string_view name = path.substr(start);
    if (!name.empty()) at->files.emplace_back(name, i);
  }
  std::vector<CommitFileTreeRow> out;
  out.reserve(files.size());
  flatten(root, 1, out);
  for (CommitFileTreeRow& row : out)
    if (!row.is_dir) row.path = files[row.entry].path;
  return out;
}

std::string commit_request_key(std::string_view oid) { return "c:" + std::string(oid); }

std::string range_request_key(std::string_view oldest, std::string_view newest) {
  std::string key = "r:";
  key += oldest;
  key += "..";
  key += newest;
  return key;
}

std::optional<std::string_view> CommitDetailState::shown_error(const std::optional<std::string>& oid) const {
  if (!error) return std::nullopt;
  if (range) {
    if (error_for == range_request_key(range->oldest_oid, range->newest_oid)) return *error;
    return std::nullopt;
  }
  if (oid && error_for == commit_request_key(*oid)) return *error;
  return std::nullopt;
}

const std::vector<git::FileEntry>* CommitDetailState::shown_files() const {
  if (range) return &range->files;
  if (detail) return &detail->files;
  return nullptr;
}

const std::vector<CommitFileTreeRow>& CommitDetailState::file_tree_rows(
    const std::vector<git::FileEntry>& files) const {
  if (!tree_cache_.built || tree_cache_.files != files) {
    tree_cache_.files = files;
    tree_cache_.rows = commit_file_tree(files);
    tree_cache_.built = true;
  }
  return tree_cache_.rows;
}

const std::vector<std::string_view>& CommitDetailState::message_lines() const {
  static const std::vector<std::string_view> kNone;
  if (!detail) return kNone;
  const std::string& message = detail->message;
  MessageCache& c = message_cache_;
  // The same commit's message, where it was: its lines are those already split.
  if (c.id == detail->info.id && c.data == message.data() && c.size == message.size()) return c.lines;
  c.id = detail->info.id;
  c.data = message.data();
  c.size = message.size();
  c.lines.clear();
  std::string_view rest = message;
  if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
  if (message.empty()) return c.lines;
  for (;;) {
    const std::size_t end = rest.find('\n');
    c.lines.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  c.lines.shrink_to_fit();
  return c.lines;
}

}  // namespace quor
