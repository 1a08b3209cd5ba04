#include "files/file_tree.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>

#include "core/display_text.h"
#include "core/utf8.h"
#include "walk/dir_reader.h"

namespace quor::files {
namespace {

char32_t letter(git::FileStatus s) { return static_cast<unsigned char>(git::status_letter(s)[0]); }

// Unicode lower case, code point by code point (ASCII without decoding).
std::string lower(std::string_view s) {
  std::string out(s);
  bool ascii = true;
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) {
      ascii = false;
      break;
    }
    if (b >= 'A' && b <= 'Z') c = static_cast<char>(b + ('a' - 'A'));
  }
  if (ascii) return out;
  out.clear();
  utf8::for_each(s, [&](char32_t cp, std::size_t, std::size_t) {
    utf8::append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(cp))));
  });
  return out;
}

// Printable ASCII only: the name is its own display text.
bool plain(std::string_view s) {
  for (unsigned char b : s) {
    if (b < 0x20 || b >= 0x7F) return false;
  }
  return true;
}

bool has_upper_ascii(std::string_view s) {
  for (unsigned char b : s) {
    if (b >= 'A' && b <= 'Z') return true;
  }
  return false;
}

// One listed entry while its folder is sorted. The common name (plain, lower case) needs no
// copy: display and key are the listing's own bytes.
struct Record {
  std::string_view raw;
  bool is_dir = false;
  bool own_display = false;
  bool own_key = false;
  const char* c_name = nullptr;
  std::string display;  // set when the name is not plain
  std::string key;      // set when lower-casing changes the display text

  std::string_view display_text() const { return own_display ? std::string_view(display) : raw; }
  std::string_view sort_key() const { return own_key ? std::string_view(key) : display_text(); }
};

// The buffers of one depth, reused by every folder at that depth.
struct Level {
  walk::DirListing listing;
  std::vector<Record> recs;
  std::vector<std::uint32_t> order;
};

class Walker {
 public:
  Walker(const ExpandedSet& expanded, const StatusMap& statuses, std::vector<TreeEntry>& out)
      : expanded_(expanded), statuses_(statuses), out_(out) {}

  // `prefix` is the folder's relative path text followed by "/", or "" for the root.
  void walk(walk::DirHandle& dir, const std::string& prefix, std::size_t depth) {
    if (levels_.size() <= depth) levels_.resize(depth + 1);
    Level& l = levels_[depth];  // a deque: stays put while deeper levels are added
    dir.read(l.listing);
    l.recs.clear();
    for (const walk::DirListing::Item& e : l.listing.items) {
      const std::string_view name = l.listing.name(e);
      if (name == ".git") continue;
      Record& r = l.recs.emplace_back();
      r.raw = name;
      r.c_name = l.listing.c_name(e);
      r.is_dir = e.leads_to_dir;
      if (!plain(name)) {
        r.display = display_text::substitute_controls(name);
        r.own_display = true;
      }
      const std::string_view d = r.display_text();
      if (r.own_display || has_upper_ascii(d)) {
        r.key = lower(d);
        r.own_key = r.key != d;
      }
    }
    // Sorted through indices (cheap to swap); equal keys keep the listing order through the
    // index as the last criterion, which makes a plain sort stable without its buffer.
    l.order.resize(l.recs.size());
    for (std::uint32_t i = 0; i < l.order.size(); ++i) l.order[i] = i;
    std::sort(l.order.begin(), l.order.end(), [&](std::uint32_t x, std::uint32_t y) {
      const Record& a = l.recs[x];
      const Record& b = l.recs[y];
      if (a.is_dir != b.is_dir) return a.is_dir;
      const int c = a.sort_key().compare(b.sort_key());  // byte-wise; a prefix sorts first
      return c != 0 ? c < 0 : x < y;
    });
    for (std::uint32_t i : l.order) {
      Record& r = l.recs[i];
      TreeEntry e;
      e.path.reserve(prefix.size() + r.raw.size());
      e.path.append(prefix).append(r.raw);
      if (r.own_display) e.name = std::move(r.display);
      else e.name = r.raw;
      e.depth = depth;
      e.is_dir = r.is_dir;
      if (!statuses_.empty()) {
        if (auto it = statuses_.find(e.path); it != statuses_.end()) e.git_status = it->second;
      }
      e.is_expanded = e.is_dir && expanded_.count(e.path) != 0;
      const bool descend = e.is_expanded;
      std::string child_prefix = descend ? e.path + "/" : std::string();
      out_.push_back(std::move(e));
      if (descend) {
        if (auto child = dir.open_child(r.c_name)) walk(*child, child_prefix, depth + 1);
      }
    }
  }

 private:
  const ExpandedSet& expanded_;
  const StatusMap& statuses_;
  std::vector<TreeEntry>& out_;
  std::deque<Level> levels_;
};

// The key of `dir` relative to `root` when it lies under it component by component, else the
// key of `dir` itself.
std::string relative_key(const std::filesystem::path& root, const std::filesystem::path& dir) {
  const std::string r = path_key(root.native());
  std::string d = path_key(dir.native());
  if (r.empty()) return d;  // "." or ""
  if (d == r) return {};
  if (d.size() > r.size() && d.compare(0, r.size(), r) == 0 && d[r.size()] == '/') { return d.substr(r.size() + 1); }
  return d;
}

std::optional<std::size_t> find_row(const std::vector<TreeEntry>& rows, const std::string& key) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].path == key) return i;
  }
  return std::nullopt;
}

}  // namespace

std::string path_key(std::string_view rel) {
  std::string out;
  out.reserve(rel.size());
  std::size_t i = 0;
  while (i <= rel.size()) {
    std::size_t j = rel.find('/', i);
    if (j == std::string_view::npos) j = rel.size();
    const std::string_view part = rel.substr(i, j - i);
    if (!part.empty() && part != ".") {
      if (!out.empty()) out.push_back('/');
      out.append(part);
    }
    i = j + 1;
  }
  // An absolute path keeps its leading "/" so that it never equals a relative one.
  if (!rel.empty() && rel.front() == '/') out.insert(out.begin(), '/');
  return out;
}

StatusMap status_markers(const std::vector<git::FileEntry>& staged, const std::vector<git::FileEntry>& unstaged) {
  StatusMap map;
  map.reserve((staged.size() + unstaged.size()) * 2);
  for (const git::FileEntry& e : staged) map[path_key(e.path)] = letter(e.status);
  for (const git::FileEntry& e : unstaged) map.emplace(path_key(e.path), letter(e.status));
  std::vector<std::string> changed;
  changed.reserve(map.size());
  for (const auto& [k, v] : map) changed.push_back(k);
  for (const std::string& k : changed) {
    for (std::size_t pos = k.rfind('/'); pos != std::string::npos && pos != 0; pos = k.rfind('/', pos - 1)) {
      auto [it, inserted] = map.emplace(k.substr(0, pos), kFolderMarker);
      // A folder marked earlier had all its ancestors marked with it.
      if (!inserted && it->second == kFolderMarker) break;
    }
  }
  return map;
}

void walk_dir(const std::filesystem::path& root, const std::filesystem::path& dir, const ExpandedSet& expanded,
              const StatusMap& statuses, std::vector<TreeEntry>& out, std::size_t depth) {
  auto listing = walk::DirHandle::open(dir);
  if (!listing) return;
  std::string prefix = relative_key(root, dir);
  if (!prefix.empty()) prefix.push_back('/');
  Walker(expanded, statuses, out).walk(*listing, prefix, depth);
}

TreeBuild build_file_tree_payload(const TreeRequest& request) {
  TreeBuild b;
  walk_dir(request.root, request.root, request.expanded, request.statuses, b.rows, 0);
  b.selected_path_at_request = request.selected_path;
  const std::size_t n = b.rows.size();
  std::optional<std::size_t> hit;
  if (request.target) hit = find_row(b.rows, path_key(request.target->native()));
  if (hit) b.selected = *hit;
  else if (!request.selected_path) b.selected = n;  // nothing was selected: still nothing
  else b.selected = n == 0 ? 0 : std::min(request.selected, n - 1);
  return b;
}

FileTree::FileTree(std::filesystem::path root) : root_(std::move(root)) { rebuild(); }

void FileTree::rebuild() {
  entries_.clear();
  walk_dir(root_, root_, expanded_, git_statuses_, entries_, 0);
  selected_ = entries_.empty() ? 0 : std::min(selected_, entries_.size() - 1);
}

void FileTree::toggle_expand(std::size_t row) {
  if (row >= entries_.size() || !entries_[row].is_dir) return;
  std::string key = path_key(entries_[row].path);
  if (expanded_.erase(key) == 0) expanded_.insert(std::move(key));
}

void FileTree::reveal(const std::filesystem::path& rel) {
  const std::string key = path_key(rel.native());
  for (std::size_t pos = key.find('/'); pos != std::string::npos; pos = key.find('/', pos + 1)) {
    if (pos > 0) expanded_.insert(key.substr(0, pos));
  }
  if (auto i = find_row(entries_, key)) selected_ = *i;
}

std::optional<std::filesystem::path> FileTree::selected_path() const {
  if (selected_ >= entries_.size()) return std::nullopt;
  return entries_[selected_].path;
}

void FileTree::refresh_git_statuses(const std::vector<git::FileEntry>& staged,
                                    const std::vector<git::FileEntry>& unstaged) {
  git_statuses_ = status_markers(staged, unstaged);
  remark();
}

void FileTree::remark() {
  for (TreeEntry& e : entries_) {
    auto it = git_statuses_.find(e.path);
    if (it == git_statuses_.end()) e.git_status.reset();
    else e.git_status = it->second;
  }
}

void FileTree::move_selection(std::ptrdiff_t delta) {
  const std::size_t n = entries_.size();
  if (n == 0 || delta == 0) return;
  if (selected_ >= n) {
    selected_ = delta > 0 ? 0 : n - 1;
    return;
  }
  if (delta > 0) {
    const auto d = static_cast<std::size_t>(delta);
    selected_ = d >= n - 1 - selected_ ? n - 1 : selected_ + d;
  } else {
    // -(delta + 1) + 1 avoids negating the smallest value.
    const std::size_t d = static_cast<std::size_t>(-(delta + 1)) + 1;
    selected_ = d >= selected_ ? 0 : selected_ - d;
  }
}

void FileTree::collapse_all() {
  expanded_.clear();
  selected_ = 0;
}

TreeRequest FileTree::make_request(std::optional<std::filesystem::path> target) const {
  return TreeRequest{root_, expanded_, git_statuses_, std::move(target), selected_, selected_path()};
}

bool FileTree::install(TreeBuild&& build) {
  const std::optional<std::filesystem::path> before = selected_path();
  entries_ = std::move(build.rows);
  const std::size_t n = entries_.size();
  selected_ = std::min(build.selected, n);
  if (before != build.selected_path_at_request) {
    // The user moved while the walk ran: stay on their row wherever it went.
    if (!before) selected_ = n;
    else if (auto i = find_row(entries_, path_key(before->native()))) selected_ = *i;
  }
  remark();
  return selected_path() != before;
}

}  // namespace quor::files
