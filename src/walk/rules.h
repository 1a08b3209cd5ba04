// The walker's ignore rules for one folder: chains of immutable layers, one layer per ignore
// file, each pointing at the layer of the nearest folder above that had a file of the same
// kind. A folder's children share its chains; a folder with its own ignore file puts one new
// layer in front. `decide` asks them in precedence order, and the first answer wins.
//
// Paths are relative to the walk root. A layer whose file sits in a folder above the root
// (a parent's ".ignore", the repository's ".gitignore" when the root is a sub-folder, the
// exclude and global files of such a repository) prefixes the path with the root's place
// below that folder, and only when one of its lines is anchored.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "walk/ignore.h"

namespace quor::walk {

struct RuleLayer {
  std::shared_ptr<const IgnoreFile> file;
  std::string base;    // the file's folder relative to the root ("" for the root itself)
  bool above = false;  // the folder is above the root; then `base` is the root relative to it
  std::shared_ptr<const RuleLayer> parent;

  Match match(std::string_view rel, bool is_dir, std::string& scratch) const;
};

// The rules of one repository that do not live in its working tree.
struct GitRules {
  std::shared_ptr<const RuleLayer> exclude;
  std::shared_ptr<const RuleLayer> global;
};

struct Rules {
  std::shared_ptr<const RuleLayer> dot_ignore;  // deepest ".ignore" first
  std::shared_ptr<const RuleLayer> gitignore;   // deepest ".gitignore" first
  std::shared_ptr<const GitRules> git;          // null outside a repository
};

// Ignore, Whitelist or None for `rel` (relative to the root): ".ignore" files, deepest first,
// then ".gitignore" files, deepest first, then the exclude file, then the global file.
Match decide(const Rules& rules, std::string_view rel, bool is_dir, std::string& scratch);

// A new layer in front of `parent` for a non-empty file; `parent` itself otherwise.
std::shared_ptr<const RuleLayer> push_layer(std::shared_ptr<const IgnoreFile> file, std::string base, bool above,
                                            std::shared_ptr<const RuleLayer> parent);

// The repository rules for a working tree whose top is `top`, placed like a layer.
std::shared_ptr<const GitRules> git_rules(const std::filesystem::path& top, std::string base, bool above,
                                          std::shared_ptr<const IgnoreFile> global_file);

struct RootRules {
  Rules rules;                                    // what applies to the root's entries
  std::shared_ptr<const IgnoreFile> global_file;  // reused for repositories met below
};

// The rules that come from outside the walked tree, for the canonical root `root`: the
// ".ignore" files of every parent folder, and when `root` is inside a repository the
// ".gitignore" files of the parents up to its top, its exclude file and the global file.
RootRules rules_for_root(const std::filesystem::path& root);

}  // namespace quor::walk
