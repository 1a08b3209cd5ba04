#include "git/diff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "core/utf8.h"
#include "git/libgit.h"
#include "git/repo.h"

namespace quor::git {

namespace {

std::string_view trim(std::string_view s) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::uint32_t> line_number(int n) {
  if (n < 0) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

// Whole content of a regular file; absent for anything else (a FIFO or device would block
// or never end) or on a read error.
std::optional<std::string> read_regular_file(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

DiffContent untracked_diff(const std::string& path, std::string_view text) {
  DiffHunk hunk;
  std::uint32_t n = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    hunk.lines.push_back(DiffLine{std::string(line), std::nullopt, ++n, LineKind::Added});
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  hunk.header = "@@ -0,0 +1," + std::to_string(n) + " @@ (new file)";
  return DiffContent{path, {std::move(hunk)}};
}

// Default options, one literal path and the caller's context. Pattern matching is off so a
// path holding "*" or "?" selects only itself.
struct OnePathOptions {
  explicit OnePathOptions(const std::string& path, std::uint32_t context) : only(path) {
    git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
    opts.flags |= GIT_DIFF_DISABLE_PATHSPEC_MATCH;
    opts.pathspec = *only.get();
    opts.context_lines = context;
  }
  SinglePathspec only;
  git_diff_options opts;
};

}  // namespace

std::optional<DiffContent> GitRepo::get_diff(const std::string& path, bool staged,
                                             std::uint32_t context_lines) const {
  if (!repo_) return std::nullopt;
  refresh_index();

  git_diff* raw = nullptr;
  if (staged) {
    ObjectPtr tree;
    git_object* raw_tree = nullptr;
    if (git_revparse_single(&raw_tree, repo_, "HEAD^{tree}") == 0) tree.reset(raw_tree);
    git_error_clear();
    OnePathOptions o(path, context_lines);
    if (git_diff_tree_to_index(&raw, repo_, reinterpret_cast<git_tree*>(tree.get()), nullptr,
                               &o.opts) < 0) {
      git_error_clear();
      return std::nullopt;
    }
  } else {
    // Is it untracked? The library's default status options, limited to this one literal
    // path: the answer for this path is the same as from a full status, without walking
    // the whole working tree.
    git_status_options sopts;
    git_status_options_init(&sopts, GIT_STATUS_OPTIONS_VERSION);
    sopts.flags = GIT_STATUS_OPT_DEFAULTS | GIT_STATUS_OPT_DISABLE_PATHSPEC_MATCH;
    SinglePathspec only(path);
    sopts.pathspec = *only.get();
    git_status_list* raw_list = nullptr;
    if (git_status_list_new(&raw_list, repo_, &sopts) < 0) {
      git_error_clear();
      return std::nullopt;
    }
    StatusListPtr list(raw_list);
    bool untracked = false;
    for (size_t i = 0, n = git_status_list_entrycount(list.get()); i < n; ++i) {
      const git_status_entry* e = git_status_byindex(list.get(), i);
      const git_diff_delta* d = e->head_to_index ? e->head_to_index : e->index_to_workdir;
      if (d && d->old_file.path && path == d->old_file.path && (e->status & GIT_STATUS_WT_NEW)) {
        untracked = true;
        break;
      }
    }
    if (untracked) {
      const char* wd = git_repository_workdir(repo_);
      if (!wd) return std::nullopt;
      auto text = read_regular_file(std::string(wd) + path);
      if (!text || !utf8::is_valid(*text)) return std::nullopt;
      return untracked_diff(path, *text);
    }
    OnePathOptions o(path, context_lines);
    if (git_diff_index_to_workdir(&raw, repo_, nullptr, &o.opts) < 0) {
      git_error_clear();
      return std::nullopt;
    }
  }
  DiffPtr diff(raw);
  return parse_git2_diff(diff.get(), path);
}

std::optional<DiffContent> GitRepo::parse_git2_diff(git_diff* diff, const std::string& path) {
  if (!diff) return std::nullopt;
  struct State {
    const std::string* path;
    std::vector<DiffHunk> hunks;
    const git_diff_delta* delta = nullptr;  // the delta `wanted` was computed for
    bool wanted = false;
  } state{&path, {}};

  auto print_cb = [](const git_diff_delta* delta, const git_diff_hunk*, const git_diff_line* line,
                     void* payload) -> int {
    auto* s = static_cast<State*>(payload);
    if (delta != s->delta) {
      s->delta = delta;
      const char* p = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
      std::string_view file = p && utf8::is_valid(p) ? std::string_view(p) : std::string_view();
      s->wanted = file == *s->path;
    }
    if (!s->wanted) return 0;
    switch (line->origin) {
      case GIT_DIFF_LINE_FILE_HDR:
      case GIT_DIFF_LINE_BINARY:
      case GIT_DIFF_LINE_CONTEXT_EOFNL:
      case GIT_DIFF_LINE_ADD_EOFNL:
      case GIT_DIFF_LINE_DEL_EOFNL:
        return 0;
      default:
        break;
    }
    std::string_view raw(line->content, line->content_len);
    if (line->origin == GIT_DIFF_LINE_HUNK_HDR) {
      s->hunks.push_back(DiffHunk{std::string(trim(utf8::replace_invalid(raw))), {}});
      return 0;
    }
    if (s->hunks.empty()) return 0;
    LineKind kind = line->origin == GIT_DIFF_LINE_ADDITION   ? LineKind::Added
                    : line->origin == GIT_DIFF_LINE_DELETION ? LineKind::Deleted
                                                             : LineKind::Context;
    std::string text = utf8::replace_invalid(raw);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    s->hunks.back().lines.push_back(
        DiffLine{std::move(text), line_number(line->old_lineno), line_number(line->new_lineno), kind});
    return 0;
  };

  if (git_diff_print(diff, GIT_DIFF_FORMAT_PATCH, print_cb, &state) < 0) {
    git_error_clear();
    return std::nullopt;
  }
  if (state.hunks.empty()) return std::nullopt;
  return DiffContent{path, std::move(state.hunks)};
}

std::vector<FileEntry> collect_files_from_diff(git_diff* diff) {
  std::vector<FileEntry> out;
  if (!diff) return out;
  auto file_cb = [](const git_diff_delta* delta, float, void* payload) -> int {
    auto* list = static_cast<std::vector<FileEntry>*>(payload);
    const char* p = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
    auto path = utf8_text(p);
    if (!path) return 0;
    FileStatus st = FileStatus::Modified;
    switch (delta->status) {
      case GIT_DELTA_ADDED: st = FileStatus::Added; break;
      case GIT_DELTA_DELETED: st = FileStatus::Deleted; break;
      case GIT_DELTA_RENAMED:
      case GIT_DELTA_COPIED: st = FileStatus::Renamed; break;
      case GIT_DELTA_UNTRACKED: st = FileStatus::Untracked; break;
      default: st = FileStatus::Modified; break;
    }
    list->push_back(FileEntry{std::move(*path), 0, 0, st});
    return 0;
  };
  if (git_diff_foreach(diff, file_cb, nullptr, nullptr, nullptr, &out) < 0) git_error_clear();
  std::stable_sort(out.begin(), out.end(),
                   [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
  return out;
}

}  // namespace quor::git
