/*
 * Builds and queries chains of ignore layers: each RuleLayer holds one shared IgnoreFile and the
 * layer of an outer folder. rules_for_root pushes the ".ignore" and ".gitignore" layers of folders
 * above the root, outermost first so the innermost ends up in front, and adds the repository's
 * exclude and global layers. decide then asks the chains and takes the first answer other than
 * None.
 */
#include "walk/rules.h"

#include <vector>

#include "walk/git_places.h"

namespace quor::walk {
namespace {

namespace fs = std::filesystem;

// Missing, unreadable or empty files give null, which push_layer skips.
std::shared_ptr<const IgnoreFile> load_shared(const fs::path& file) {
  auto f = IgnoreFile::load(file);
  if (!f || f->empty()) return nullptr;
  return std::make_shared<const IgnoreFile>(std::move(*f));
}

// `inner` is `outer` or a folder below it (both canonical).
bool is_within(const fs::path& inner, const fs::path& outer) {
  const std::string& i = inner.native();
  const std::string& o = outer.native();
  if (i.compare(0, o.size(), o) != 0) return false;
  // Boundary check after the prefix: "/a/b" is within "/a" but "/ab" is not; an outer ending in
  // "/" contains anything it prefixes.
  return i.size() == o.size() || o.back() == '/' || i[o.size()] == '/';
}

}  // namespace

Match RuleLayer::match(std::string_view rel, bool is_dir, std::string& scratch) const {
  if (above) {
    // Unanchored lines test only the last component, so the root-relative path serves as is;
    // otherwise base "sub" and rel "x/y" become "sub/x/y" in the caller's scratch buffer.
    if (!file->needs_full_path()) return file->match(rel, is_dir);
    scratch.assign(base);
    scratch += '/';
    scratch += rel;
    return file->match(scratch, is_dir);
  }
  // rel starts with base and "/": base "src" with rel "src/a.o" leaves "a.o".
  if (!base.empty()) rel.remove_prefix(base.size() + 1);
  return file->match(rel, is_dir);
}

Match decide(const Rules& rules, std::string_view rel, bool is_dir, std::string& scratch) {
  for (const RuleLayer* l = rules.dot_ignore.get(); l; l = l->parent.get()) {
    if (Match m = l->match(rel, is_dir, scratch); m != Match::None) return m;
  }
  for (const RuleLayer* l = rules.gitignore.get(); l; l = l->parent.get()) {
    if (Match m = l->match(rel, is_dir, scratch); m != Match::None) return m;
  }
  if (!rules.git) return Match::None;
  if (const RuleLayer* l = rules.git->exclude.get()) {
    if (Match m = l->match(rel, is_dir, scratch); m != Match::None) return m;
  }
  if (const RuleLayer* l = rules.git->global.get()) {
    if (Match m = l->match(rel, is_dir, scratch); m != Match::None) return m;
  }
  return Match::None;
}

std::shared_ptr<const RuleLayer> push_layer(std::shared_ptr<const IgnoreFile> file, std::string base, bool above,
                                            std::shared_ptr<const RuleLayer> parent) {
  if (!file || file->empty()) return parent;
  return std::make_shared<const RuleLayer>(RuleLayer{std::move(file), std::move(base), above, std::move(parent)});
}

std::shared_ptr<const GitRules> git_rules(const fs::path& top, std::string base, bool above,
                                          std::shared_ptr<const IgnoreFile> global_file) {
  auto g = std::make_shared<GitRules>();
  g->exclude = push_layer(load_shared(info_exclude_path(top)), base, above, nullptr);
  g->global = push_layer(std::move(global_file), std::move(base), above, nullptr);
  return g;
}

RootRules rules_for_root(const fs::path& root) {
  RootRules out;
  const std::optional<fs::path> top = find_repository_top(root);
  if (auto global = global_excludes_path(top ? *top : root)) out.global_file = load_shared(*global);

  std::vector<fs::path> parents;  // outermost first
  // Climbs to the filesystem root, where a path is its own parent.
  for (fs::path p = root.parent_path(); !p.empty(); p = p.parent_path()) {
    parents.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = parents.rbegin(); it != parents.rend(); ++it) {
    // The root relative to this folder: root "/h/p/sub" under "/h/p" gives "sub".
    const std::string below = root.lexically_relative(*it).native();
    out.rules.dot_ignore = push_layer(load_shared(*it / ".ignore"), below, true, std::move(out.rules.dot_ignore));
    // ".gitignore" files count only in folders inside the repository top.
    if (top && is_within(*it, *top)) {
      out.rules.gitignore = push_layer(load_shared(*it / ".gitignore"), below, true, std::move(out.rules.gitignore));
    }
  }
  if (top) {
    const bool above = *top != root;
    out.rules.git = git_rules(*top, above ? root.lexically_relative(*top).native() : "", above, out.global_file);
  }
  return out;
}

}  // namespace quor::walk
