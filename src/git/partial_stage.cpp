#include "git/partial_stage.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "core/utf8.h"
#include "git/libgit.h"
#include "git/repo.h"
#include "git/worktree_fs.h"

namespace quor::git {

namespace {

// One side of the file as it is now: its bytes (as git stores them) and mode, or nothing.
struct Side {
  bool exists = false;
  bool too_large = false;
  std::string bytes;
  std::uint32_t mode = 0;                    // git's file mode (0100644, 0100755, 0120000, 0160000)
  std::optional<worktree::FileStamp> stamp;  // the working file's, as it was read
};

// Why a side cannot take part, checked before anything else is looked at.
std::optional<PartialOutcome> unsuitable(const Side& s) {
  if (!s.exists) return std::nullopt;
  if (s.mode == GIT_FILEMODE_LINK || s.mode == GIT_FILEMODE_COMMIT) return PartialOutcome::WholeFileOnly;
  if (s.too_large) return PartialOutcome::TooLarge;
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
  if (s.too_large) return "too large";  // never equal to a real id, never read
  git_oid id;
  if (git_odb_hash(&id, s.bytes.data(), s.bytes.size(), GIT_OBJECT_BLOB) < 0) {
    git_error_clear();
    return {};
  }
  return hex(id);
}

// A blob's bytes into `side`, unless it is larger than the limit.
Result<void> read_blob(git_repository* repo, const git_oid& id, Side& side) {
  git_blob* raw = nullptr;
  if (int rc = git_blob_lookup(&raw, repo, &id); rc < 0) return last_error(rc);
  BlobPtr blob(raw);
  const auto size = static_cast<std::size_t>(git_blob_rawsize(blob.get()));
  if (size > kMaxDiffBytes) {
    side.too_large = true;
    return {};
  }
  side.bytes.assign(static_cast<const char*>(git_blob_rawcontent(blob.get())), size);
  return {};
}

Result<IndexPtr> current_index(git_repository* repo) {
  git_index* raw = nullptr;
  if (int rc = git_repository_index(&raw, repo); rc < 0) return last_error(rc);
  IndexPtr index(raw);
  if (int rc = git_index_read(index.get(), /*force=*/1); rc < 0) return last_error(rc);
  return index;
}

// `bytes` through the path's filters in `mode`'s direction, as libgit2's own working-tree diff
// loads them (unsafe line-ending conversions allowed, as a diff or a checkout allows them).
Result<void> filter_bytes(git_repository* repo, const std::string& path, git_filter_mode_t mode, std::string& bytes) {
  git_filter_options opts{};
  opts.version = GIT_FILTER_OPTIONS_VERSION;
  opts.flags = GIT_FILTER_ALLOW_UNSAFE;
  git_filter_list* raw = nullptr;
  if (int rc = git_filter_list_load_ext(&raw, repo, nullptr, path.c_str(), mode, &opts); rc < 0) {
    return last_error(rc);
  }
  if (!raw) return {};
  std::unique_ptr<git_filter_list, void (*)(git_filter_list*)> filters(raw, git_filter_list_free);
  git_buf out = GIT_BUF_INIT;
  int rc = 0;
  if (mode == GIT_FILTER_TO_WORKTREE && git_filter_list_contains(filters.get(), "ident")) {
    // $Id$ takes the blob's id on the way out, which only a blob has: the bytes become one (as
    // staging them would make it) and are filtered as such.
    git_oid id;
    if (rc = git_blob_create_from_buffer(&id, repo, bytes.data(), bytes.size()); rc < 0) return last_error(rc);
    git_blob* raw_blob = nullptr;
    if (rc = git_blob_lookup(&raw_blob, repo, &id); rc < 0) return last_error(rc);
    BlobPtr blob(raw_blob);
    rc = git_filter_list_apply_to_blob(&out, filters.get(), blob.get());
  } else {
    rc = git_filter_list_apply_to_buffer(&out, filters.get(), bytes.data(), bytes.size());
  }
  if (rc < 0) {
    git_buf_dispose(&out);
    return last_error(rc);
  }
  bytes.assign(out.ptr ? out.ptr : "", out.size);
  git_buf_dispose(&out);
  return {};
}

// Whether a filter driver that git would run is configured for `path`: its "filter" attribute
// names a driver with a clean, smudge or process command. libgit2 runs none of them, so its
// view of the file's bytes would not be git's.
bool has_filter_driver(git_repository* repo, const std::string& path) {
  const char* value = nullptr;
  if (git_attr_get(&value, repo, GIT_ATTR_CHECK_FILE_THEN_INDEX, path.c_str(), "filter") < 0 ||
      git_attr_value(value) != GIT_ATTR_VALUE_STRING) {
    git_error_clear();
    return false;
  }
  const std::string driver = value;
  git_config* raw = nullptr;
  if (git_repository_config_snapshot(&raw, repo) < 0) {
    git_error_clear();
    return true;  // cannot tell: leave it to git
  }
  std::unique_ptr<git_config, void (*)(git_config*)> config(raw, git_config_free);
  for (const char* key : {"clean", "smudge", "process"}) {
    git_config_entry* entry = nullptr;
    const std::string name = "filter." + driver + "." + key;
    if (git_config_get_entry(&entry, config.get(), name.c_str()) == 0) {
      git_config_entry_free(entry);
      return true;
    }
  }
  git_error_clear();
  return false;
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

// The sides an action needs: HEAD (at `head_path`) and index for a staged diff, index and
// working file else. The working file's bytes are its clean form, what `git add` would store.
Result<Sides> read_sides(git_repository* repo, git_index* index, const std::string& path, bool staged,
                         const std::string& head_path) {
  Sides s;
  if (const git_index_entry* e = git_index_get_bypath(index, path.c_str(), 0)) {
    s.index.exists = true;
    s.index.mode = e->mode;
    if (e->mode != GIT_FILEMODE_COMMIT) {
      if (auto r = read_blob(repo, e->id, s.index); !r) return r.error();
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
      if (git_tree_entry_bypath(&raw_entry, reinterpret_cast<git_tree*>(tree.get()), head_path.c_str()) == 0) {
        TreeEntryPtr entry(raw_entry);
        s.head.exists = true;
        s.head.mode = git_tree_entry_filemode(entry.get());
        if (s.head.mode != GIT_FILEMODE_COMMIT) {
          if (auto r = read_blob(repo, *git_tree_entry_id(entry.get()), s.head); !r) return r.error();
        }
      }
    }
    git_error_clear();
    return s;
  }
  const char* wd = git_repository_workdir(repo);
  if (!wd) return Error{"no workdir"};
  auto file = worktree::read_capped(wd, path, kMaxDiffBytes, /*follow_leaf=*/false);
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
      s.work.too_large = file->too_large;
      s.work.bytes = std::move(file->data);
      if (file->kind == worktree::Kind::File && !s.work.too_large) {
        if (auto r = filter_bytes(repo, path, GIT_FILTER_TO_ODB, s.work.bytes); !r) return r.error();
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
std::optional<HunkOutline> parse_header(std::string_view h) {
  HunkOutline r;
  r.old_count = r.new_count = 1;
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

char kind_char(LineKind k) { return k == LineKind::Added ? '+' : k == LineKind::Deleted ? '-' : ' '; }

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

bool has_ending(std::string_view line) { return !line.empty() && line.back() == '\n'; }

// Appends `line`, first giving the previous line an ending when it has none.
void push_line(std::string& out, std::string_view line, std::string_view& last_ending) {
  if (!out.empty() && out.back() != '\n') out += last_ending;
  out += line;
  if (has_ending(line)) {
    last_ending = line.size() >= 2 && line[line.size() - 2] == '\r' ? std::string_view("\r\n") : std::string_view("\n");
  }
}

// Whether the worker's own hunks are the ones the diff on screen showed: the same places, and
// the same kinds of line (only a prefix of the last hunk shown when the diff shown was cut).
bool same_as_shown(const std::vector<SpliceHunk>& mine, const PartialRequest& req) {
  if (req.cut ? mine.size() < req.shown.size() : mine.size() != req.shown.size()) return false;
  for (std::size_t h = 0; h < req.shown.size(); ++h) {
    const HunkOutline& a = mine[h].outline;
    const HunkOutline& b = req.shown[h];
    if (a.old_start != b.old_start || a.old_count != b.old_count || a.new_start != b.new_start ||
        a.new_count != b.new_count) {
      return false;
    }
    const bool last_cut = req.cut && h + 1 == req.shown.size();
    if (last_cut ? a.kinds.compare(0, b.kinds.size(), b.kinds) != 0 || a.kinds.size() < b.kinds.size()
                 : a.kinds != b.kinds) {
      return false;
    }
  }
  return true;
}

int collect_hunk(const git_diff_delta*, const git_diff_hunk* hunk, void* payload) {
  auto* out = static_cast<std::vector<SpliceHunk>*>(payload);
  SpliceHunk h;
  h.outline.old_start = static_cast<std::uint32_t>(std::max(hunk->old_start, 0));
  h.outline.old_count = static_cast<std::uint32_t>(std::max(hunk->old_lines, 0));
  h.outline.new_start = static_cast<std::uint32_t>(std::max(hunk->new_start, 0));
  h.outline.new_count = static_cast<std::uint32_t>(std::max(hunk->new_lines, 0));
  out->push_back(std::move(h));
  return 0;
}

int collect_line(const git_diff_delta*, const git_diff_hunk*, const git_diff_line* line, void* payload) {
  auto* out = static_cast<std::vector<SpliceHunk>*>(payload);
  if (out->empty()) return 0;
  LineKind kind = LineKind::Context;
  switch (line->origin) {
    case GIT_DIFF_LINE_CONTEXT: kind = LineKind::Context; break;
    case GIT_DIFF_LINE_ADDITION: kind = LineKind::Added; break;
    case GIT_DIFF_LINE_DELETION: kind = LineKind::Deleted; break;
    default: return 0;  // "\ No newline at end of file" and headers
  }
  SpliceHunk& h = out->back();
  h.lines.push_back(SpliceLine{kind, static_cast<std::uint32_t>(std::max(line->old_lineno, 0)),
                               static_cast<std::uint32_t>(std::max(line->new_lineno, 0))});
  h.outline.kinds += kind_char(kind);
  return 0;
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

std::optional<std::vector<HunkOutline>> outline_of(const DiffContent& diff) {
  std::vector<HunkOutline> out;
  out.reserve(diff.hunks.size());
  for (const DiffHunk& h : diff.hunks) {
    auto o = parse_header(h.header);
    if (!o) return std::nullopt;
    o->kinds.reserve(h.lines.size());
    for (const DiffLine& l : h.lines) o->kinds += kind_char(l.kind);
    out.push_back(std::move(*o));
  }
  return out;
}

PartialRequest partial_request(const std::string& path, PartialAction action, const DiffContent& shown, DiffBasis basis,
                               std::uint32_t context_lines, std::vector<std::uint32_t> hunks,
                               std::vector<LineRef> lines) {
  PartialRequest req;
  req.path = path;
  if (action == PartialAction::Unstage) req.old_path = shown.old_path;
  req.action = action;
  req.basis = std::move(basis);
  req.context_lines = context_lines;
  // A header that does not parse leaves the outline empty, which no diff of the file matches.
  req.shown = outline_of(shown).value_or(std::vector<HunkOutline>{});
  req.cut = shown.hidden_lines > 0;
  req.hunks = std::move(hunks);
  req.lines = std::move(lines);
  return req;
}

Result<std::vector<SpliceHunk>> diff_bytes(const std::string* old_bytes, const std::string* new_bytes,
                                           const std::string& path, std::uint32_t context_lines) {
  git_diff_options opts;
  git_diff_options_init(&opts, GIT_DIFF_OPTIONS_VERSION);
  opts.context_lines = context_lines;
  std::vector<SpliceHunk> hunks;
  int rc = git_diff_buffers(old_bytes ? old_bytes->data() : nullptr, old_bytes ? old_bytes->size() : 0, path.c_str(),
                            new_bytes ? new_bytes->data() : nullptr, new_bytes ? new_bytes->size() : 0, path.c_str(),
                            &opts, nullptr, nullptr, collect_hunk, collect_line, &hunks);
  if (rc < 0) return last_error(rc);
  return hunks;
}

std::optional<std::string> splice_picked(const std::string& base, const std::string& other,
                                         const std::vector<SpliceHunk>& hunks, const std::vector<LineRef>& lines,
                                         bool reverse) {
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
  auto base_no = [&](const SpliceLine& l) { return reverse ? l.new_lineno : l.old_lineno; };
  auto other_no = [&](const SpliceLine& l) { return reverse ? l.old_lineno : l.new_lineno; };

  std::string out;
  out.reserve(base.size() + 64);
  std::string_view ending = "\n";
  std::size_t cursor = 0;  // base lines copied so far
  for (std::uint32_t h = 0; h < hunks.size(); ++h) {
    const SpliceHunk& hunk = hunks[h];
    const std::uint32_t start = reverse ? hunk.outline.new_start : hunk.outline.old_start;
    const std::uint32_t count = reverse ? hunk.outline.new_count : hunk.outline.old_count;
    // A hunk with no base lines is inserted after line `start`; otherwise it begins at it.
    const std::size_t begin = count == 0 ? start : (start == 0 ? 0 : start - 1);
    if (begin < cursor || begin > base_lines.size()) return std::nullopt;
    while (cursor < begin) push_line(out, base_lines[cursor++], ending);
    for (std::uint32_t i = 0; i < hunk.lines.size(); ++i) {
      const SpliceLine& l = hunk.lines[i];
      if (l.kind == LineKind::Context || l.kind == own) {
        if (base_no(l) != cursor + 1 || cursor >= base_lines.size()) return std::nullopt;
        std::string_view raw = base_lines[cursor++];
        // A picked removal leaves the line out; anything else keeps it.
        if (l.kind == own && is_picked(h, i)) continue;
        push_line(out, raw, ending);
      } else if (l.kind == foreign) {
        const std::uint32_t no = other_no(l);
        if (no == 0 || no > other_lines.size()) return std::nullopt;
        if (is_picked(h, i)) push_line(out, other_lines[no - 1], ending);
      }
    }
  }
  while (cursor < base_lines.size()) push_line(out, base_lines[cursor++], ending);
  return out;
}

Result<DiffBasis> read_diff_basis(const GitRepo& repo, const std::string& path, bool staged,
                                  const std::string& old_path) {
  git_repository* r = repo.handle();
  auto index = current_index(r);
  if (!index) return index.error();
  auto sides = read_sides(r, index->get(), path, staged, old_path.empty() ? path : old_path);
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

// Whether the picks name an added or removed line of the diff shown.
bool any_change_picked(const PartialRequest& req) {
  auto changes = [](char k) { return k == '+' || k == '-'; };
  for (std::uint32_t h : req.hunks) {
    if (h < req.shown.size() && std::any_of(req.shown[h].kinds.begin(), req.shown[h].kinds.end(), changes)) {
      return true;
    }
  }
  for (const LineRef& r : req.lines) {
    if (r.hunk < req.shown.size() && r.line < req.shown[r.hunk].kinds.size() &&
        changes(req.shown[r.hunk].kinds[r.line])) {
      return true;
    }
  }
  return false;
}

// The picked lines, whole hunks expanded over the worker's own hunks (which a cut diff on
// screen may show only the beginning of).
std::vector<LineRef> expand_picks(const PartialRequest& req, const std::vector<SpliceHunk>& hunks) {
  std::vector<LineRef> out = req.lines;
  for (std::uint32_t h : req.hunks) {
    if (h >= hunks.size()) continue;
    for (std::uint32_t i = 0; i < hunks[h].lines.size(); ++i) out.push_back(LineRef{h, i});
  }
  return out;
}

}  // namespace

Result<PartialOutcome> apply_partial(GitRepo& repo, const PartialRequest& req) {
  if (!any_change_picked(req)) return PartialOutcome::NothingPicked;
  git_repository* r = repo.handle();
  const bool staged = req.action == PartialAction::Unstage;
  // The index and HEAD hold what git stored; only the working file is seen through filters.
  if (!staged && has_filter_driver(r, req.path)) return PartialOutcome::FilterDriver;
  auto index = current_index(r);
  if (!index) return index.error();
  const std::string& head_path = staged && !req.old_path.empty() ? req.old_path : req.path;
  auto sides = read_sides(r, index->get(), req.path, staged, head_path);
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

  auto hunks = diff_bytes(old_side.exists ? &old_side.bytes : nullptr, new_side.exists ? &new_side.bytes : nullptr,
                          req.path, req.context_lines);
  if (!hunks) return hunks.error();
  if (!same_as_shown(*hunks, req)) return PartialOutcome::Stale;

  const bool reverse = req.action != PartialAction::Stage;
  const Side& base = reverse ? new_side : old_side;
  const Side& other = reverse ? old_side : new_side;
  auto result = splice_picked(base.bytes, other.bytes, *hunks, expand_picks(req, *hunks), reverse);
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
    // Back out the way a checkout writes it: through the smudge filters.
    if (auto f = filter_bytes(r, req.path, GIT_FILTER_TO_WORKTREE, *result); !f) return f.error();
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
