// Where git keeps the ignore rules that do not live in the working tree: the repository that
// holds a folder, its exclude file, and the user's global excludes file.
//
// Only what the walker needs is read: the "[core] excludesFile" setting of the user's own
// configuration files ($XDG_CONFIG_HOME/git/config, else ~/.config/git/config, then
// ~/.gitconfig, the later file winning as in git). "[include]" sections, the system file and
// the repository's own configuration are not read. Without the setting the default
// $XDG_CONFIG_HOME/git/ignore (else ~/.config/git/ignore) is used.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quor::walk {

// The nearest folder at or above `dir` that holds an entry named ".git" (a folder, or a file
// as in worktrees and submodules). `dir` should be absolute and canonical.
std::optional<std::filesystem::path> find_repository_top(const std::filesystem::path& dir);

// The exclude file of the repository whose working tree starts at `top`: .git/info/exclude,
// or, when ".git" is a "gitdir:" file, the one of the repository it names (its common
// folder for a linked worktree).
std::filesystem::path info_exclude_path(const std::filesystem::path& top);

// The value of core.excludesFile in one configuration file's text (the last one wins), with
// git's quoting, escapes, comments and case rules; absent when it is not set.
std::optional<std::string> excludes_file_from_config(std::string_view config);

// The global excludes file as git would pick it for a repository at `top`, from HOME and
// XDG_CONFIG_HOME: core.excludesFile ("~/" expanded, a relative path taken from `top`), else
// the XDG default. Absent when neither can be named (no HOME and no XDG_CONFIG_HOME).
std::optional<std::filesystem::path> global_excludes_path(const std::filesystem::path& top);

}  // namespace quor::walk
