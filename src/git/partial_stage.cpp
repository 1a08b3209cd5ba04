#include "git/partial_stage.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "core/utf8.h"
#include "git/libgit.h"
#include "git/repo.h"
#include "git/status_cache.h"
#include "git/worktree_fs.h"

namespace quor::git {

namespace {

// One side of the file as it is now: its bytes and mode, or nothing.
struct Side {
  bool exists = false;
  std::string bytes;
  std::uint32_t mode = 0;                    // git's file mode (0100644, 0100755, 0120000, 0160000)
  std::optional<worktree::FileStamp> stamp;  // the working file's, as it was read
};

// Why a side cannot take part, checked before anything else is looked at.
std::optional<PartialOutcome> unsuitable(const Side& s) {
  if (!s.exists) return std::nullopt;
  if (s.mode == GIT_FILEMODE_LINK || s.mode == GIT_FILEMODE_COMMIT) return PartialOutcome::WholeFileOnly;
  if (s.bytes.size() > kMaxCountedBytes) return PartialOutcome::TooLarge;
  // git's own test: a NUL among the first 8000 bytes makes a file binary.
  const auto head = s.bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(s.bytes.size(), 8000));
  if (std::find(s.bytes.begin(), head, '\0') != head) return PartialOutcome::Binary;
  return std::nullopt;
}

std::string hex(const git_oid& id) {
  char buf[GIT_OID_HEXSZ + 1];
  git_oid_tostr(buf, sizeof buf, &id);
  return buf;
}

std::string blob_id(const Side& s) {
  if (!s.exists) return {};
  git_oid id;
  if (git_odb_hash(&id, s.bytes.data(), s.bytes.size(), GIT_OBJECT_BLOB) < 0) {
    git_error_clear();
    return {};
  }
  return hex(id);
}

Result<std::string> read_blob(git_repository* repo, const git_oid& id) {
  git_blob* raw = nullptr;
  if (int rc = git_blob_lookup(&raw, repo, &id); rc < 0) return last_error(rc);
  BlobPtr blob(raw);
  const auto size = static_cast<std::size_t>(git_blob_rawsize(blob.get()));
  if (size > kMaxCountedBytes) return std::string(kMaxCountedBytes + 1, ' ');  // only the size matters
  return std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())), size);
}

Result<IndexPtr> current_index(git_repository* repo) {
  git_index* raw = nullptr;
  if (int rc = git_repository_index(&raw, repo); rc < 0) return last_error(rc);
  IndexPtr index(raw);
  if (int rc = git_index_read(index.get(), /*force=*/1); rc < 0) return last_error(rc);
  return index;
}

struct Sides {
  Side head, index, work;
  bool conflicted = false;
};

std::optional<std::uint32_t> work_mode(const std::string& wd, const std::string& path) {
  auto st = worktree::stamp_at(wd, path, /*follow_leaf=*/false);
  if (!st) return std::nullopt;
  if (S_ISLNK(st->mode)) return std::uint32_t{GIT_FILEMODE_LINK};
  return std::uint32_t{(st->mode & S_IXUSR) ? GIT_FILEMODE_BLOB_EXECUTABLE : GIT_FILEMODE_BLOB};
}

// The sides an action needs: HEAD and index for a staged diff, index and working file else.
Result<Sides> read_sides(git_repository* repo, git_index* index, const std::string& path, bool staged) {
  Sides s;
  if (const git_index_entry* e = git_index_get_bypath(index, path.c_str(), 0)) {
    s.index.exists = true;
    s.index.mode = e->mode;
    if (e->mode != GIT_FILEMODE_COMMIT) {
      auto bytes = read_blob(repo, e->id);
      if (!bytes) return bytes.error();
      s.index.bytes = std::move(*bytes);
    }
  } else {
    const git_index_entry *a = nullptr, *o = nullptr, *t = nullptr;
    s.conflicted = git_index_conflict_get(&a, &o, &t, index, path.c_str()) == 0;
  }
  git_error_clear();
  if (staged) {
    git_object* raw_tree = nullptr;
    if (git_revparse_single(&raw_tree, repo, "HEAD^{tree}") == 0) {
      ObjectPtr tree(raw_tree);
      git_tree_entry* raw_entry = nullptr;
      if (git_tree_entry_bypath(&raw_entry, reinterpret_cast<git_tree*>(tree.get()), path.c_str()) == 0) {
        TreeEntryPtr entry(raw_entry);
        s.head.exists = true;
        s.head.mode = git_tree_entry_filemode(entry.get());
        if (s.head.mode != GIT_FILEMODE_COMMIT) {
          auto bytes = read_blob(repo, *git_tree_entry_id(entry.get()));
          if (!bytes) return bytes.error();
          s.head.bytes = std::move(*bytes);
        }
      }
    }
    git_error_clear();
    return s;
  }
  const char* wd = git_repository_workdir(repo);
  if (!wd) return Error{"no workdir"};
  auto file = worktree::read_capped(wd, path, kMaxCountedBytes, /*follow_leaf=*/false);
  if (!file) return file.error();
  switch (file->kind) {
    case worktree::Kind::Missing: break;
    case worktree::Kind::BeyondLink: return Error{"'" + utf8::replace_invalid(path) + "' is beyond a symbolic link"};
    case worktree::Kind::Unreadable: return Error{"unable to stat '" + utf8::replace_invalid(path) + "'"};
    case worktree::Kind::File:
    case worktree::Kind::Symlink: {
      s.work.exists = true;
      s.work.stamp = file->stamp;
      s.work.mode = file->kind == worktree::Kind::Symlink
                        ? std::uint32_t{GIT_FILEMODE_LINK}
                        : work_mode(wd, path).value_or(std::uint32_t{GIT_FILEMODE_BLOB});
      if (file->too_large) {
        s.work.bytes.assign(kMaxCountedBytes + 1, ' ');
      } else {
        s.work.bytes = std::move(file->data);
      }
      break;
    }
    default:  // a folder (nested repository) or a special file: nothing line-based
      s.work.exists = true;
      s.work.mode = GIT_FILEMODE_COMMIT;
      break;
  }
  return s;
}

// "@@ -a,b +c,d @@": where the hunk starts on each side. A missing count means 1, as in git.
struct HunkRange {
  std::uint32_t old_start = 0, old_count = 1, new_start = 0, new_count = 1;
};

std::optional<HunkRange> parse_header(std::string_view h) {
  HunkRange r;
  auto number = [&](std::uint32_t& out) {
    auto [p, ec] = std::from_chars(h.data(), h.data() + h.size(), out);
    if (ec != std::errc()) return false;
    h.remove_prefix(static_cast<std::size_t>(p - h.data()));
    return true;
  };
  auto take = [&](std::string_view lit) {
    if (h.substr(0, lit.size()) != lit) return false;
    h.remove_prefix(lit.size());
    return true;
  };
  if (!take("@@ -") || !number(r.old_start)) return std::nullopt;
  if (take(",") && !number(r.old_count)) return std::nullopt;
  if (!take(" +") || !number(r.new_start)) return std::nullopt;
  if (take(",") && !number(r.new_count)) return std::nullopt;
  return r;
}

// The file as lines, each with its ending; the last may have none.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    out.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

// Whether the raw line is the one the diff showed (the model drops the "\n", replaces invalid
// UTF-8, and an untracked file's diff drops a "\r" before the "\n" as well).
bool same_line(std::string_view raw, const std::string& shown) {
  std::string_view body = raw;
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  if (utf8::is_valid(body) ? body == shown : utf8::replace_invalid(body) == shown) return true;
  if (!body.empty() && body.back() == '\r') {
    body.remove_suffix(1);
    return utf8::replace_invalid(body) == shown;
  }
  return false;
}

bool has_ending(std::string_view line) { return !line.empty() && line.back() == '\n'; }

// Appends `line`, first giving the previous line an ending when it has none.
void push_line(std::string& out, std::string_view line, std::string_view& last_ending) {
  if (!out.empty() && out.back() != '\n') out += last_ending;
  out += line;
  if (has_ending(line)) {
    last_ending = line.size() >= 2 && line[line.size() - 2] == '\r' ? std::string_view("\r\n") : std::string_view("\n");
  }
}

}  // namespace

std::vector<LineRef> hunk_lines(const DiffContent& diff, std::uint32_t h) {
  std::vector<LineRef> out;
  if (h >= diff.hunks.size()) return out;
  const auto n = static_cast<std::uint32_t>(diff.hunks[h].lines.size());
  out.reserve(n);
  for (std::uint32_t i = 0; i < n; ++i) out.push_back(LineRef{h, i});
  return out;
}

std::optional<std::string> splice_picked(const std::string& base, const std::string& other, const DiffContent& shown,
                                         const std::vector<LineRef>& lines, bool reverse) {
  const auto base_lines = split_lines(base);
  const auto other_lines = split_lines(other);
  std::vector<LineRef> picked = lines;
  std::sort(picked.begin(), picked.end());
  auto is_picked = [&](std::uint32_t h, std::uint32_t l) {
    return std::binary_search(picked.begin(), picked.end(), LineRef{h, l});
  };
  // Seen from the base: its own lines are context or "removed"; the other side's are "added".
  const LineKind own = reverse ? LineKind::Added : LineKind::Deleted;
  const LineKind foreign = reverse ? LineKind::Deleted : LineKind::Added;
  auto base_no = [&](const DiffLine& l) { return reverse ? l.new_lineno : l.old_lineno; };
  auto other_no = [&](const DiffLine& l) { return reverse ? l.old_lineno : l.new_lineno; };

  std::string out;
  out.reserve(base.size() + 64);
  std::string_view ending = "\n";
  std::size_t cursor = 0;  // base lines copied so far
  for (std::uint32_t h = 0; h < shown.hunks.size(); ++h) {
    const DiffHunk& hunk = shown.hunks[h];
    auto range = parse_header(hunk.header);
    if (!range) return std::nullopt;
    const std::uint32_t start = reverse ? range->new_start : range->old_start;
    const std::uint32_t count = reverse ? range->new_count : range->old_count;
    // A hunk with no base lines is inserted after line `start`; otherwise it begins at it.
    const std::size_t begin = count == 0 ? start : (start == 0 ? 0 : start - 1);
    if (begin < cursor || begin > base_lines.size()) return std::nullopt;
    while (cursor < begin) push_line(out, base_lines[cursor++], ending);
    for (std::uint32_t i = 0; i < hunk.lines.size(); ++i) {
      const DiffLine& l = hunk.lines[i];
      if (l.kind == LineKind::Context || l.kind == own) {
        auto no = base_no(l);
        if (!no || *no != cursor + 1 || cursor >= base_lines.size()) return std::nullopt;
        std::string_view raw = base_lines[cursor++];
        if (!same_line(raw, l.content)) return std::nullopt;
        // A picked removal leaves the line out; anything else keeps it.
        if (l.kind == own && is_picked(h, i)) continue;
        push_line(out, raw, ending);
      } else if (l.kind == foreign) {
        auto no = other_no(l);
        if (!no || *no == 0 || *no > other_lines.size()) return std::nullopt;
        std::string_view raw = other_lines[*no - 1];
        if (!same_line(raw, l.content)) return std::nullopt;
        if (is_picked(h, i)) push_line(out, raw, ending);
      }
    }
  }
  while (cursor < base_lines.size()) push_line(out, base_lines[cursor++], ending);
  return out;
}

Result<DiffBasis> read_diff_basis(const GitRepo& repo, const std::string& path, bool staged) {
  git_repository* r = repo.handle();
  auto index = current_index(r);
  if (!index) return index.error();
  auto sides = read_sides(r, index->get(), path, staged);
  if (!sides) return sides.error();
  return staged ? DiffBasis{blob_id(sides->head), blob_id(sides->index)}
                : DiffBasis{blob_id(sides->index), blob_id(sides->work)};
}

namespace {

Result<void> write_index_entry(git_index* index, const std::string& path, std::uint32_t mode,
                               const std::string& bytes) {
  git_index_entry entry{};
  entry.mode = mode;
  entry.path = path.c_str();
  if (int rc = git_index_add_from_buffer(index, &entry, bytes.data(), bytes.size()); rc < 0) { return last_error(rc); }
  return {};
}

Result<void> write_index(git_repository* repo, git_index* index) {
  if (int rc = git_index_write(index); rc < 0) {
    if (rc == GIT_ELOCKED) {
      git_error_clear();
      return Error{"Unable to create '" + std::string(git_repository_path(repo)) + "index.lock': File exists."};
    }
    return last_error(rc);
  }
  return {};
}

bool any_change_picked(const PartialRequest& req) {
  for (const LineRef& r : req.lines) {
    if (r.hunk < req.shown.hunks.size() && r.line < req.shown.hunks[r.hunk].lines.size() &&
        req.shown.hunks[r.hunk].lines[r.line].kind != LineKind::Context) {
      return true;
    }
  }
  return false;
}

}  // namespace

Result<PartialOutcome> apply_partial(GitRepo& repo, const PartialRequest& req) {
  if (req.shown.binary) return PartialOutcome::Binary;
  if (req.shown.too_large) return PartialOutcome::TooLarge;
  if (!any_change_picked(req)) return PartialOutcome::NothingPicked;
  git_repository* r = repo.handle();
  const bool staged = req.action == PartialAction::Unstage;
  auto index = current_index(r);
  if (!index) return index.error();
  auto sides = read_sides(r, index->get(), req.path, staged);
  if (!sides) return sides.error();
  if (sides->conflicted) return PartialOutcome::WholeFileOnly;
  Side& old_side = staged ? sides->head : sides->index;
  Side& new_side = staged ? sides->index : sides->work;
  for (const Side* s : {&old_side, &new_side}) {
    if (auto why = unsuitable(*s)) return *why;
  }
  if (DiffBasis{blob_id(old_side), blob_id(new_side)} != req.basis) return PartialOutcome::Stale;
  // Equal bytes on both sides with a diff on screen: only the mode differs.
  if (old_side.exists && new_side.exists && old_side.bytes == new_side.bytes) { return PartialOutcome::WholeFileOnly; }
  // Content filters (line-ending conversion, clean/smudge) make the working file's bytes differ
  // from what the diff compared; such files are staged whole.
  if (!staged) {
    git_filter_list* filters = nullptr;
    int rc = git_filter_list_load(&filters, r, nullptr, req.path.c_str(), GIT_FILTER_TO_ODB, GIT_FILTER_DEFAULT);
    git_error_clear();
    if (filters) {
      git_filter_list_free(filters);
      return PartialOutcome::WholeFileOnly;
    }
    if (rc < 0) return PartialOutcome::WholeFileOnly;
  }

  const bool reverse = req.action != PartialAction::Stage;
  const Side& base = reverse ? new_side : old_side;
  const Side& other = reverse ? old_side : new_side;
  auto result = splice_picked(base.bytes, other.bytes, req.shown, req.lines, reverse);
  if (!result) return PartialOutcome::Stale;
  // The side the changes come from is absent (a deleted file, a file new in the index, an
  // untracked file) and nothing is left: the action takes the whole file's existence with it.
  const bool vanish = !other.exists && result->empty();

  if (req.action == PartialAction::Discard) {
    const char* wd = git_repository_workdir(r);
    if (!wd) return Error{"no workdir"};
    if (vanish) {
      if (worktree::stamp_at(wd, req.path, /*follow_leaf=*/false) != new_side.stamp) return PartialOutcome::Stale;
      auto removed = worktree::remove_file(wd, req.path);
      if (!removed) return removed.error();
      return PartialOutcome::Done;
    }
    const std::uint32_t mode = new_side.exists ? new_side.mode : old_side.mode;
    auto written = worktree::replace_file(wd, req.path, *result, new_side.exists ? new_side.stamp : std::nullopt,
                                          mode == GIT_FILEMODE_BLOB_EXECUTABLE);
    if (!written) return Error{utf8::replace_invalid(written.error().message)};
    return *written ? PartialOutcome::Done : PartialOutcome::Stale;
  }

  if (vanish) {
    if (int rc = git_index_remove_bypath(index->get(), req.path.c_str()); rc < 0) return last_error(rc);
  } else {
    // The index keeps its mode (a mode change stays unstaged, as a hunk carries none); a file
    // new to the index takes the mode of the side its lines come from.
    const std::uint32_t mode = sides->index.exists ? sides->index.mode
                               : other.exists      ? other.mode
                                                   : std::uint32_t{GIT_FILEMODE_BLOB};
    if (auto w = write_index_entry(index->get(), req.path, mode, *result); !w) return w.error();
  }
  if (auto w = write_index(r, index->get()); !w) return w.error();
  return PartialOutcome::Done;
}

}  // namespace quor::git
