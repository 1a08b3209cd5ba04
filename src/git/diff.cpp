#include "git/diff.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/utf8.h"
#include "git/libgit.h"
#include "git/repo.h"
#include "git/worktree_fs.h"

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

DiffContent untracked_diff(const std::string& path, std::string_view text, std::size_t max_lines) {
  DiffHunk hunk;
  DiffContent out{path, {}};
  std::uint32_t n = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++n;
    if (hunk.lines.size() < max_lines)
      hunk.lines.push_back(DiffLine{std::string(line), std::nullopt, n, LineKind::Added});
    else ++out.hidden_lines;
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  hunk.header = "@@ -0,0 +1," + std::to_string(n) + " @@ (new file)";
  out.hunks.push_back(std::move(hunk));
  return out;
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

// One file's printed patch lines as hunks, keeping only the lines of `path`.
struct PrintState {
  const std::string* path;
  std::vector<DiffHunk> hunks;
  const git_diff_delta* delta = nullptr;  // the delta `wanted` was computed for
  bool wanted = false;
  // Lines kept, and those counted but not kept beyond `max_lines` (then no further hunk is
  // started either: a hunk with no lines kept would only mislead).
  std::size_t max_lines = kAllLines;
  std::size_t kept = 0;
  std::uint64_t hidden = 0;
};

int print_line(const git_diff_delta* delta, const git_diff_hunk*, const git_diff_line* line, void* payload) {
  auto* s = static_cast<PrintState*>(payload);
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
    case GIT_DIFF_LINE_DEL_EOFNL: return 0;
    default: break;
  }
  std::string_view raw(line->content, line->content_len);
  if (line->origin == GIT_DIFF_LINE_HUNK_HDR) {
    if (s->kept < s->max_lines) s->hunks.push_back(DiffHunk{std::string(trim(utf8::replace_invalid(raw))), {}});
    return 0;
  }
  if (s->hunks.empty()) return 0;
  if (s->kept >= s->max_lines) {
    ++s->hidden;
    return 0;
  }
  ++s->kept;
  LineKind kind = line->origin == GIT_DIFF_LINE_ADDITION   ? LineKind::Added
                  : line->origin == GIT_DIFF_LINE_DELETION ? LineKind::Deleted
                                                           : LineKind::Context;
  const bool no_newline = raw.empty() || raw.back() != '\n';
  std::string text = utf8::replace_invalid(raw);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  s->hunks.back().lines.push_back(
      DiffLine{std::move(text), line_number(line->old_lineno), line_number(line->new_lineno), kind, no_newline});
  return 0;
}

// What git says of a delta beside its lines: the mode change, the rename.
void describe_delta(const git_diff_delta* d, DiffContent& out) {
  if (!d) return;
  if (d->old_file.mode != 0 && d->new_file.mode != 0 && d->old_file.mode != d->new_file.mode) {
    out.old_mode = d->old_file.mode;
    out.new_mode = d->new_file.mode;
  }
  if (d->status == GIT_DELTA_RENAMED && d->old_file.path) {
    out.old_path = d->old_file.path;
    out.similarity = d->similarity;
  }
}

// What one file's patch shows: its hunks, that it is binary, that only its mode changed, or
// nothing.
Result<std::optional<DiffContent>> from_patch(git_patch* patch, const std::string& path, std::size_t max_lines) {
  if (!patch) return std::optional<DiffContent>();
  const git_diff_delta* d = git_patch_get_delta(patch);
  DiffContent out{path, {}};
  describe_delta(d, out);
  if (d && (d->flags & GIT_DIFF_FLAG_BINARY)) {
    if (d->status == GIT_DELTA_UNMODIFIED) return std::optional<DiffContent>();
    out.binary = true;
    return std::optional<DiffContent>(std::move(out));
  }
  PrintState state{&path, {}};
  state.max_lines = max_lines;
  if (int rc = git_patch_print(patch, print_line, &state); rc < 0) return last_error(rc);
  if (state.hunks.empty() && out.old_mode == out.new_mode && out.old_path.empty()) {
    return std::optional<DiffContent>();
  }
  out.hunks = std::move(state.hunks);
  out.hidden_lines = state.hidden;
  return std::optional<DiffContent>(std::move(out));
}

DiffContent too_large(const std::string& path) {
  DiffContent out{path, {}};
  out.too_large = true;
  return out;
}

// Whether the object `id` is larger than the limit (or cannot be looked at).
bool object_too_large(git_repository* repo, const git_oid& id) {
  if (git_oid_is_zero(&id)) return false;
  git_odb* raw = nullptr;
  if (git_repository_odb(&raw, repo) < 0) {
    git_error_clear();
    return false;
  }
  size_t size = 0;
  git_object_t type = GIT_OBJECT_INVALID;
  int rc = git_odb_read_header(&size, &type, raw, &id);
  git_odb_free(raw);
  git_error_clear();
  return rc == 0 && size > kMaxDiffBytes;
}

// The patch of delta `k` of `diff`, unless a side is too large to read.
Result<std::optional<DiffContent>> patch_of_delta(git_repository* repo, git_diff* diff, const std::string& path,
                                                  std::size_t max_lines) {
  for (size_t k = 0, n = git_diff_num_deltas(diff); k < n; ++k) {
    const git_diff_delta* d = git_diff_get_delta(diff, k);
    const char* p = d->new_file.path ? d->new_file.path : d->old_file.path;
    if (!p || path != p) continue;
    if (d->old_file.size > kMaxDiffBytes || d->new_file.size > kMaxDiffBytes ||
        object_too_large(repo, d->old_file.id) ||
        ((d->new_file.flags & GIT_DIFF_FLAG_VALID_ID) && object_too_large(repo, d->new_file.id))) {
      return std::optional<DiffContent>(too_large(path));
    }
    git_patch* raw = nullptr;
    if (int rc = git_patch_from_diff(&raw, diff, k); rc < 0) return last_error(rc);
    PatchPtr patch(raw);
    return from_patch(patch.get(), path, max_lines);
  }
  return std::optional<DiffContent>();
}

// The bytes of a blob, or nothing when it cannot be read.
std::string blob_bytes(git_repository* repo, const git_oid& id) {
  git_blob* raw = nullptr;
  if (git_blob_lookup(&raw, repo, &id) < 0) {
    git_error_clear();
    return {};
  }
  BlobPtr blob(raw);
  return std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                     static_cast<std::size_t>(git_blob_rawsize(blob.get())));
}

// The staged diff of `path` as a rename, when rename detection (as the status does it) finds
// that HEAD had its content under another name; absent when it finds none.
Result<std::optional<DiffContent>> staged_rename(git_repository* repo, git_tree* head, git_index* index,
                                                 const std::string& path, std::uint32_t context_lines,
                                                 std::size_t max_lines) {
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.context_lines = context_lines;
  git_diff* raw = nullptr;
  if (int rc = git_diff_tree_to_index(&raw, repo, head, index, &opts); rc < 0) return last_error(rc);
  DiffPtr diff(raw);
  git_diff_find_options find;
  git_diff_find_options_init(&find, GIT_DIFF_FIND_OPTIONS_VERSION);
  find.flags = GIT_DIFF_FIND_RENAMES;
  if (int rc = git_diff_find_similar(diff.get(), &find); rc < 0) return last_error(rc);
  for (std::size_t k = 0, n = git_diff_num_deltas(diff.get()); k < n; ++k) {
    const git_diff_delta* d = git_diff_get_delta(diff.get(), k);
    if (d->status != GIT_DELTA_RENAMED || !d->new_file.path || path != d->new_file.path) continue;
    if (d->old_file.size > kMaxDiffBytes || d->new_file.size > kMaxDiffBytes ||
        object_too_large(repo, d->old_file.id) || object_too_large(repo, d->new_file.id)) {
      DiffContent out = too_large(path);
      describe_delta(d, out);
      return std::optional<DiffContent>(std::move(out));
    }
    git_patch* raw_patch = nullptr;
    if (int rc = git_patch_from_diff(&raw_patch, diff.get(), k); rc < 0) return last_error(rc);
    PatchPtr patch(raw_patch);
    auto out = from_patch(patch.get(), path, max_lines);
    // libgit2 measures similarity its own way; the figure shown is git's.
    if (out && *out) {
      (**out).similarity = similarity_index(blob_bytes(repo, d->old_file.id), blob_bytes(repo, d->new_file.id));
    }
    return out;
  }
  return std::optional<DiffContent>();
}

}  // namespace

Result<std::optional<DiffContent>> GitRepo::read_diff(const std::string& path, bool staged, std::uint32_t context_lines,
                                                      std::size_t max_lines) const {
  if (!repo_) return Error{"no repository"};
  refresh_index();
  git_index* raw_index = nullptr;
  if (int rc = git_repository_index(&raw_index, repo_); rc < 0) return last_error(rc);
  IndexPtr index(raw_index);

  git_diff* raw = nullptr;
  if (staged) {
    ObjectPtr tree;
    git_object* raw_tree = nullptr;
    if (git_revparse_single(&raw_tree, repo_, "HEAD^{tree}") == 0) tree.reset(raw_tree);
    git_error_clear();
    OnePathOptions o(path, context_lines);
    if (int rc = git_diff_tree_to_index(&raw, repo_, reinterpret_cast<git_tree*>(tree.get()), index.get(), &o.opts);
        rc < 0) {
      return last_error(rc);
    }
    DiffPtr diff(raw);
    // A file new to the index may be one HEAD has under another name: git's staged diff shows
    // it as that rename, its lines against the old file's.
    if (tree && git_diff_num_deltas(diff.get()) == 1 && git_diff_get_delta(diff.get(), 0)->status == GIT_DELTA_ADDED) {
      auto renamed =
          staged_rename(repo_, reinterpret_cast<git_tree*>(tree.get()), index.get(), path, context_lines, max_lines);
      if (!renamed) return renamed.error();
      if (*renamed) return renamed;
    }
    return patch_of_delta(repo_, diff.get(), path, max_lines);
  }

  const char* wd = git_repository_workdir(repo_);
  if (!wd) return Error{"no workdir"};
  const bool tracked = git_index_get_bypath(index.get(), path.c_str(), 0) != nullptr;
  const git_index_entry *ancestor = nullptr, *ours = nullptr, *theirs = nullptr;
  const bool conflicted = !tracked && git_index_conflict_get(&ancestor, &ours, &theirs, index.get(), path.c_str()) == 0;
  git_error_clear();

  if (!tracked) {
    // Untracked, or conflicted: the working file against nothing, or against "ours" (stage 2)
    // so the conflict markers show as the lines the merge added.
    if (conflicted && ours && object_too_large(repo_, ours->id)) { return std::optional<DiffContent>(too_large(path)); }
    auto file = worktree::read_capped(wd, path, kMaxDiffBytes, /*follow_leaf=*/!conflicted);
    if (!file) return file.error();
    // Only a regular file (or a link to one) has lines to show; a folder (a nested repository)
    // or a FIFO has none.
    if (file->kind != worktree::Kind::File && !conflicted) return std::optional<DiffContent>();
    if (file->too_large) return std::optional<DiffContent>(too_large(path));
    if (!conflicted) {
      if (std::find(file->data.begin(), file->data.end(), '\0') != file->data.end()) {
        DiffContent out{path, {}};
        out.binary = true;
        return std::optional<DiffContent>(std::move(out));
      }
      if (!utf8::is_valid(file->data)) return std::optional<DiffContent>();
      return std::optional<DiffContent>(untracked_diff(path, file->data, max_lines));
    }
    BlobPtr base;
    if (ours) {
      git_blob* raw_blob = nullptr;
      if (int rc = git_blob_lookup(&raw_blob, repo_, &ours->id); rc < 0) return last_error(rc);
      base.reset(raw_blob);
    }
    OnePathOptions o(path, context_lines);
    git_patch* raw_patch = nullptr;
    if (int rc = git_patch_from_blob_and_buffer(&raw_patch, base.get(), path.c_str(), file->data.data(),
                                                file->data.size(), path.c_str(), &o.opts);
        rc < 0) {
      return last_error(rc);
    }
    PatchPtr patch(raw_patch);
    return from_patch(patch.get(), path, max_lines);
  }

  // Tracked: the index against the working file; a file we may not read is an error.
  auto probe = worktree::probe(wd, path);
  if (probe.kind == worktree::Kind::Unreadable) {
    return Error{"unable to stat '" + path + "': " + worktree::error_text(probe.error)};
  }
  OnePathOptions o(path, context_lines);
  if (int rc = git_diff_index_to_workdir(&raw, repo_, index.get(), &o.opts); rc < 0) { return last_error(rc); }
  DiffPtr diff(raw);
  return patch_of_delta(repo_, diff.get(), path, max_lines);
}

std::optional<DiffContent> GitRepo::get_diff(const std::string& path, bool staged, std::uint32_t context_lines) const {
  auto d = read_diff(path, staged, context_lines);
  if (!d) {
    git_error_clear();
    return std::nullopt;
  }
  return std::move(*d);
}

std::optional<DiffContent> GitRepo::parse_git2_diff(git_diff* diff, const std::string& path) {
  if (!diff) return std::nullopt;
  PrintState state{&path, {}};
  if (git_diff_print(diff, GIT_DIFF_FORMAT_PATCH, print_line, &state) < 0) {
    git_error_clear();
    return std::nullopt;
  }
  if (state.hunks.empty()) return std::nullopt;
  return DiffContent{path, std::move(state.hunks)};
}

std::uint16_t similarity_index(std::string_view src, std::string_view dst) {
  if (src == dst) return 100;
  const std::size_t max_size = std::max(src.size(), dst.size());
  if (max_size == 0 || dst.empty()) return 0;
  // Bytes per chunk hash, sorted by hash.
  auto spans = [](std::string_view data) {
    const bool text = data.substr(0, 8000).find('\0') == std::string_view::npos;
    constexpr std::uint32_t kHashBase = 107927;
    std::unordered_map<std::uint32_t, std::uint64_t> counts;
    std::uint32_t accum1 = 0, accum2 = 0, n = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
      const auto c = static_cast<unsigned char>(data[i]);
      if (text && c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
      const std::uint32_t old1 = accum1;
      accum1 = (accum1 << 7) ^ (accum2 >> 25);
      accum2 = (accum2 << 7) ^ (old1 >> 25);
      accum1 += c;
      if (++n < 64 && c != '\n') continue;
      counts[(accum1 + accum2 * 0x61) % kHashBase] += n;
      n = accum1 = accum2 = 0;
    }
    if (n > 0) counts[(accum1 + accum2 * 0x61) % kHashBase] += n;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> out(counts.begin(), counts.end());
    std::sort(out.begin(), out.end());
    return out;
  };
  const auto s = spans(src), d = spans(dst);
  std::uint64_t copied = 0;
  for (std::size_t i = 0, j = 0; i < s.size(); ++i) {
    while (j < d.size() && d[j].first < s[i].first) ++j;
    if (j < d.size() && d[j].first == s[i].first) copied += std::min(s[i].second, d[j++].second);
  }
  // git's score runs to 60000; the index shown is score * 100 / 60000, rounded down.
  const std::uint64_t score = copied * 60000 / max_size;
  return static_cast<std::uint16_t>(score * 100 / 60000);
}

// Read from the deltas alone: git_diff_foreach would build every file's patch (both blobs
// read and diffed) even for a file callback alone, and on a merge touching thousands of files
// that is seconds of work for a list of names.
std::vector<FileEntry> collect_files_from_diff(git_diff* diff) {
  std::vector<FileEntry> out;
  if (!diff) return out;
  const std::size_t n = git_diff_num_deltas(diff);
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff, i);
    const char* p = delta->new_file.path ? delta->new_file.path : delta->old_file.path;
    auto path = utf8_text(p);
    if (!path) continue;
    FileStatus st = FileStatus::Modified;
    switch (delta->status) {
      case GIT_DELTA_ADDED: st = FileStatus::Added; break;
      case GIT_DELTA_DELETED: st = FileStatus::Deleted; break;
      case GIT_DELTA_RENAMED:
      case GIT_DELTA_COPIED: st = FileStatus::Renamed; break;
      case GIT_DELTA_UNTRACKED: st = FileStatus::Untracked; break;
      default: st = FileStatus::Modified; break;
    }
    out.push_back(FileEntry{std::move(*path), 0, 0, st});
  }
  std::stable_sort(out.begin(), out.end(), [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
  return out;
}

}  // namespace quor::git
